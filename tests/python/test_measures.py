import math

import pytest

import zelnora

VALIDATION = "Erro de validação ou esquema: "
TRANSFORM = "Erro durante transformação analítica de dados: "
INVESTMENT = "Investimento na Atenção Primária deve ser estritamente positivo para cálculo de ROI"
FRACTION = "A fração atribuível evitável (alpha) deve estar no intervalo fechado [0.0, 1.0]"
COST = "O custo hospitalar evitável não pode ser negativo"


@pytest.mark.parametrize(
    "args, expected",
    [
        (([30, 70, 80],), 40),
        (([30, 70, 80], 75), 50),
        (([30, 70, 80], None), 40),
        (([],), 0),
        (([0],), 70),
        (((10, 20),), 110),  # any sequence, not only lists
    ],
)
def test_apvp(args, expected):
    assert zelnora.compute_apvp(*args) == expected


def test_apvp_by_keyword():
    assert zelnora.compute_apvp(cutoff_age=75, ages=[30]) == 45


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"ages": "30"}, TypeError, "^argument 'ages': "),
        ({"ages": 30}, TypeError, "^argument 'ages': "),
        ({"ages": [30, "40"]}, TypeError, "^argument 'ages': "),
        ({"ages": [65536]}, OverflowError, "^out of range integral type conversion attempted$"),
        ({"ages": [-1]}, OverflowError, "^out of range integral type conversion attempted$"),
        ({"ages": [1], "cutoff_age": 65536}, OverflowError, "^out of range integral type conversion attempted$"),
    ],
)
def test_apvp_argument_errors(kwargs, error, message):
    with pytest.raises(error, match=message):
        zelnora.compute_apvp(**kwargs)


def test_apvp_rate():
    assert zelnora.compute_apvp_rate(250, 10000) == 2500.0
    assert zelnora.compute_apvp_rate(population=3, total_apvp=1) == 1 / 3 * 100000
    assert zelnora.compute_apvp_rate(2**64 - 1, 2**64 - 1) == 100000.0


def test_apvp_rate_errors():
    with pytest.raises(ValueError) as info:
        zelnora.compute_apvp_rate(250, 0)
    assert str(info.value) == (
        VALIDATION + "População de referência para cálculo da taxa de APVP não pode ser zero"
    )
    with pytest.raises(OverflowError):
        zelnora.compute_apvp_rate(2**64, 1)
    with pytest.raises(OverflowError):
        zelnora.compute_apvp_rate(1, -1)


@pytest.mark.parametrize(
    "cost, investment, fraction, expected",
    [(1000, 100, 0.5, 4.0), (1000, 100, 0, -1.0), (1000.0, 100.0, 1, 9.0)],
)
def test_roi(cost, investment, fraction, expected):
    assert zelnora.compute_roi(cost, investment, fraction) == expected


def test_roi_nan_cost_or_investment_passes_the_checks():
    assert math.isnan(zelnora.compute_roi(float("nan"), 100, 0.5))
    assert math.isnan(zelnora.compute_roi(1000, float("nan"), 0.5))


@pytest.mark.parametrize(
    "cost, investment, fraction, message",
    [
        (1000, 0, 0.5, INVESTMENT),
        (1000, -5, 0.5, INVESTMENT),
        (-1, -5, 2.0, INVESTMENT),
        (1000, 100, 1.5, FRACTION),
        (1000, 100, float("nan"), FRACTION),
        (-1, 100, 1.5, FRACTION),
        (-1, 100, 0.5, COST),
    ],
)
def test_roi_errors_in_check_order(cost, investment, fraction, message):
    with pytest.raises(ValueError) as info:
        zelnora.compute_roi(cost, investment, fraction)
    assert str(info.value) == TRANSFORM + message


def test_roi_refuses_non_numbers():
    with pytest.raises(TypeError, match="^argument 'investment': "):
        zelnora.compute_roi(1000, "100", 0.5)
