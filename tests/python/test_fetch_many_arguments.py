"""Engine.fetch_many refuses what it cannot fetch before any download."""

import pytest

import zelnora


@pytest.fixture(scope="module")
def engine():
    return zelnora.Engine()


@pytest.mark.parametrize("arguments, message", [
    (dict(jurisdictions="XX", years=2022), "jurisdição 'XX' inválida em jurisdictions"),
    (dict(jurisdictions=[], years=2022), "jurisdictions vazio"),
    (dict(jurisdictions=["SP", "sp"], years=2022), "SP aparece mais de uma vez"),
    (dict(jurisdictions="../etc", years=2022), "jurisdição '../etc' inválida"),
    (dict(jurisdictions="SP", years=[]), "years vazio"),
    (dict(jurisdictions="SP", years=[2021, 2021]), "2021 aparece mais de uma vez"),
    (dict(jurisdictions="SP", years=2022, months=[1]), "publica um arquivo por ano"),
    (dict(jurisdictions="SP", years=2022, parallel=0), "parallel=0 inválido"),
    (dict(jurisdictions="SP", years=2022, parallel=9), "parallel=9 inválido"),
    (dict(jurisdictions="SP", years=2022, on_missing="ignore"), "on_missing='ignore' inválido"),
])
def test_refused_arguments(engine, arguments, message):
    with pytest.raises(ValueError, match=message):
        engine.fetch_many("datasus.sim", **arguments)


@pytest.mark.parametrize("months, message", [([0], "mês 0 inválido"), ([13], "mês 13 inválido"),
                                              ([2, 2], "2 aparece mais de uma vez")])
def test_refused_months_of_a_monthly_source(engine, months, message):
    with pytest.raises(ValueError, match=message):
        engine.fetch_many("datasus.sih", "SP", 2022, months=months)


def test_a_str_is_no_list_of_years(engine):
    with pytest.raises(TypeError, match="argument 'years'"):
        engine.fetch_many("datasus.sim", "SP", "2022")
