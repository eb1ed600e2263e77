import pytest

import zelnora

PREFIX = "Erro de validação ou esquema: "
FULL_WIDTH = "０３０５０１０１０７"


@pytest.mark.parametrize(
    "code, parts",
    [
        ("0305010107", (3, 5, 1, 10, 7)),
        ("03.05.01.010-7", (3, 5, 1, 10, 7)),
        ("0407040080", (4, 7, 4, 8, 0)),
        ("0305010100", (3, 5, 1, 10, 0)),
    ],
)
def test_parse(code, parts):
    result = zelnora.parse_sigtap_code(code)
    assert type(result) is tuple
    assert result == parts


@pytest.mark.parametrize(
    "code, message",
    [
        ("030501010", "Código SIGTAP '030501010' inválido: esperado 10 dígitos, encontrado 9"),
        ("03050101071", "Código SIGTAP '03050101071' inválido: mais de 10 dígitos encontrados"),
        ("", "Código SIGTAP '' inválido: esperado 10 dígitos, encontrado 0"),
        (FULL_WIDTH, f"Código SIGTAP '{FULL_WIDTH}' inválido: esperado 10 dígitos, encontrado 0"),
    ],
)
def test_parse_errors(code, message):
    with pytest.raises(ValueError) as info:
        zelnora.parse_sigtap_code(code)
    assert str(info.value) == PREFIX + message
    assert info.value.__cause__ is None


@pytest.mark.parametrize(
    "code, dialysis, amputation",
    [
        ("03.05.01.010-7", True, False),
        ("0305010115", True, False),
        ("0305010108", False, False),
        ("030501010", False, False),
        ("0407040101", False, True),
        ("0407040102", False, False),
        (FULL_WIDTH, False, False),
        ("", False, False),
    ],
)
def test_code_sets(code, dialysis, amputation):
    assert zelnora.is_dialysis_procedure(code) is dialysis
    assert zelnora.is_amputation_procedure(code=code) is amputation
