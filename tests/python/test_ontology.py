import pytest

import zelnora


@pytest.mark.parametrize(
    "function, code, expected",
    [
        (zelnora.map_icd10_to_icd9, "I10", "401"),
        (zelnora.map_icd10_to_icd9, "i10", "401"),
        (zelnora.map_icd10_to_icd9, "  I10\u3000", "401"),
        (zelnora.map_icd10_to_icd9, "I10.9", "401"),
        (zelnora.map_icd10_to_icd9, "E12", None),
        (zelnora.map_icd10_to_icd9, "E10", "250"),
        (zelnora.map_icd10_to_icd9, "E11", "250"),
        (zelnora.map_icd10_to_icd9, "E14", "250"),
        (zelnora.map_icd10_to_icd9, "V89", "E819"),
        (zelnora.map_icd9_to_icd10, "250", "E14"),
        (zelnora.map_icd9_to_icd10, "250.01", "E14"),
        (zelnora.map_icd9_to_icd10, "E819.0", "V89"),
        (zelnora.map_icd9_to_icd10, "e950", "X60"),
        (zelnora.map_icd9_to_icd10, "E8", None),
        (zelnora.map_icd10_to_icd11, "I64.9", "8B20"),
        (zelnora.map_icd10_to_icd11, "C61", "2C82"),
        (zelnora.map_icd10_to_snomed, "I64", "230690007"),
        (zelnora.map_icd10_to_snomed, "I20", None),
        (zelnora.lookup_atc, "a10ba02", "Metformina"),
        (zelnora.lookup_atc, "C09CA01", "Losartana Potássica"),
        (zelnora.lookup_atc, "A10BA", None),
        (zelnora.map_atc_to_rxnorm, "J01FA10", "18631"),
        (zelnora.map_atc_to_rxnorm, "XYZ", None),
        # cut inside the two bytes of "ç": cannot match an ASCII key
        (zelnora.map_icd10_to_icd9, "I1ç", None),
    ],
)
def test_lookup(function, code, expected):
    assert function(code) == expected


@pytest.mark.parametrize(
    "function",
    [zelnora.map_icd9_to_icd10, zelnora.map_icd10_to_icd9, zelnora.map_icd10_to_icd11,
     zelnora.map_icd10_to_snomed, zelnora.lookup_atc, zelnora.map_atc_to_rxnorm],
)
def test_empty_string_has_no_translation(function):
    assert function("") is None
