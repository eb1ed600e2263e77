import pytest

import zelnora

PREFIX = "Erro de validação ou esquema: "


@pytest.mark.parametrize(
    "code, digit",
    [("355030", 8), ("330455", 7), (" 355030 ", 8), ("\u3000355030\u00a0", 8), ("000000", 0)],
)
def test_check_digit(code, digit):
    assert zelnora.calculate_ibge_dv(code) == digit


@pytest.mark.parametrize(
    "code, message",
    [
        ("35503", "Código IBGE deve conter exatamente 6 dígitos para cálculo de DV, recebido: '35503'"),
        ("3550308", "Código IBGE deve conter exatamente 6 dígitos para cálculo de DV, recebido: '3550308'"),
        ("35A030", "Caractere inválido no código IBGE: 'A'"),
        ("355é0", "Caractere inválido no código IBGE: 'Ã'"),
    ],
)
def test_check_digit_errors(code, message):
    with pytest.raises(ValueError) as info:
        zelnora.calculate_ibge_dv(code)
    assert str(info.value) == PREFIX + message


@pytest.mark.parametrize(
    "code, canonical",
    [("355030", "3550308"), ("3550308", "3550308"), ("\t3550308\n", "3550308"), ("000000", "0000000")],
)
def test_harmonize(code, canonical):
    assert zelnora.harmonize_ibge_code(code) == canonical


@pytest.mark.parametrize(
    "code, message",
    [
        ("3550307", "Código IBGE '3550307' possui DV inválido. Esperado: 8, encontrado: 7"),
        ("355030A", "7º dígito do código IBGE não é numérico"),
        ("", "Código IBGE possui tamanho inválido (0), esperado 6 ou 7 dígitos"),
        ("35503080", "Código IBGE possui tamanho inválido (8), esperado 6 ou 7 dígitos"),
    ],
)
def test_harmonize_errors(code, message):
    with pytest.raises(ValueError) as info:
        zelnora.harmonize_ibge_code(code)
    assert str(info.value) == PREFIX + message


def test_integer_code_is_a_type_error_not_a_value_error():
    with pytest.raises(TypeError, match="^argument 'raw_code': "):
        zelnora.harmonize_ibge_code(3550308)
