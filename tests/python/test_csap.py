import inspect

import pytest

import zelnora


@pytest.mark.parametrize(
    "cid, group",
    [
        ("A09", 2), ("a09", 2), ("  A09\u3000", 2), ("A0.9", 2),
        ("J15.3", 6), ("J15", None), ("J15.0", None),
        ("A19", 1), ("A19.0", 1), ("A19.9", 1), ("A19.2", None),
        ("G00.0", 1), ("G00", None), ("G00.1", None), ("A17.0", 1), ("A17.1", None),
        ("K92.0", 18), ("K92", None), ("N39.0", 15), ("N39", None),
        ("O15", 19), ("O23.1", 19), ("O60.0", 19), ("A50.0", 19), ("A52", 19), ("P35.0", 19), ("P35", None),
        ("E86", 2), ("E47", None), ("E49", None), ("E11.9", 13),
        ("A09ZZZZZ", 2), ("A09123456", None), ("A0", None), ("ABC", None), ("", None), ("Á09", None),
    ],
)
def test_classify_and_is_csap(cid, group):
    assert zelnora.classify_cid10(cid) == group
    assert zelnora.is_csap(cid) is (group is not None)


def test_results_are_plain_int_and_bool():
    assert type(zelnora.classify_cid10("I10")) is int
    assert zelnora.classify_cid10(cid="I20") == 10
    assert zelnora.is_csap(cid="S72") is False


# The module's functions in registration order.
FUNCTION_ORDER = [
    "calculate_ibge_dv", "harmonize_ibge_code", "latlng_to_h3", "latlng_to_s2", "coord_to_s2_cell",
    "s2_cell_to_coord", "compute_apvp", "compute_apvp_rate", "classify_cid10", "is_csap", "map_icd9_to_icd10",
    "map_icd10_to_icd9", "map_icd10_to_icd11", "map_icd10_to_snomed", "is_amputation_procedure",
    "is_dialysis_procedure", "parse_sigtap_code", "lookup_atc", "map_atc_to_rxnorm", "compute_roi",
]


def test_registration_and_docstrings():
    registered = [name for name in vars(zelnora) if name in FUNCTION_ORDER]
    assert registered == [name for name in FUNCTION_ORDER if name in registered]
    assert {"classify_cid10", "is_csap"} <= set(registered)
    assert zelnora.classify_cid10.__doc__ == (
        "Classifica um código de diagnóstico CID-10 conforme os 19 grupos da Portaria MS/SAS nº 221/2008.")
    assert zelnora.is_csap.__doc__ == (
        "Verifica se um código CID-10 pertence à Lista Brasileira de CSAP (Portaria 221/2008).")
    assert str(inspect.signature(zelnora.classify_cid10)) == "(cid)"
    assert str(inspect.signature(zelnora.is_csap)) == "(cid)"


@pytest.mark.parametrize("function", [zelnora.classify_cid10, zelnora.is_csap])
def test_cid_must_be_str(function):
    with pytest.raises(TypeError) as info:
        function(10)
    assert str(info.value).startswith("argument 'cid': ")
    with pytest.raises(TypeError) as info:
        function()
    assert str(info.value) == f"{function.__name__}() missing 1 required positional argument: 'cid'"
