import inspect

import pytest

import zelnora

# name, text signature, description after the signature
DOCUMENTED = [
    ("compute_apvp", "(ages, cutoff_age=None)",
     "Calcula Anos Potenciais de Vida Perdidos (APVP / YLL) para um conjunto de idades de óbito."),
    ("compute_apvp_rate", "(total_apvp, population)", "Calcula a taxa padronizada de APVP por habitante."),
    ("map_icd9_to_icd10", "(icd9)", "Mapeia código histórico CID-9 para o equivalente canônico na CID-10."),
    ("map_icd10_to_icd9", "(icd10)", "Mapeia código canônico CID-10 para o equivalente histórico na CID-9."),
    ("map_icd10_to_icd11", "(icd10)", "Mapeia um código de mortalidade ou morbidade da CID-10 para a CID-11."),
    ("map_icd10_to_snomed", "(icd10)", "Mapeia um código da CID-10 para o código de conceito SNOMED-CT (SCTID)."),
    ("is_amputation_procedure", "(code)",
     "Verifica se um código do procedimento SIGTAP/SUS é uma amputação de membro."),
    ("is_dialysis_procedure", "(code)",
     "Verifica se um código do procedimento SIGTAP/SUS é terapia renal substitutiva (diálise)."),
    ("parse_sigtap_code", "(code)",
     "Faz parsing e validação estrutural de um código de procedimento SIGTAP de 10 dígitos."),
    ("lookup_atc", "(atc_code)", "Consulta a descrição e classe de um código ATC da OMS."),
    ("map_atc_to_rxnorm", "(atc_code)", "Mapeia um código ATC da OMS para o conceito RxNorm internacional."),
    ("compute_roi", "(avoidable_cost, investment, attributable_fraction)",
     "Calcula o Retorno sobre Investimento (ROI) em Saúde Coletiva na Atenção Primária."),
]


@pytest.mark.parametrize("name, signature, description", DOCUMENTED)
def test_docstring_and_signature(name, signature, description):
    function = getattr(zelnora, name)
    assert str(inspect.signature(function)) == signature
    assert function.__doc__ == description
    assert function.__text_signature__ == signature


def test_registered_in_relative_order():
    names = [name for name in vars(zelnora) if callable(getattr(zelnora, name))]
    documented = [name for name, _, _ in DOCUMENTED]
    assert [name for name in names if name in documented] == documented
    assert names.index("harmonize_ibge_code") < names.index("compute_apvp")


@pytest.mark.parametrize(
    "name, parameter",
    [("map_icd9_to_icd10", "icd9"), ("map_icd10_to_icd9", "icd10"), ("map_icd10_to_icd11", "icd10"),
     ("map_icd10_to_snomed", "icd10"), ("lookup_atc", "atc_code"), ("map_atc_to_rxnorm", "atc_code"),
     ("parse_sigtap_code", "code"), ("is_dialysis_procedure", "code"), ("is_amputation_procedure", "code")],
)
def test_text_functions_refuse_non_str_naming_the_argument(name, parameter):
    function = getattr(zelnora, name)
    with pytest.raises(TypeError, match=f"^argument '{parameter}': ") as info:
        function(401)
    assert isinstance(info.value.__cause__, TypeError)
    # the same argument is accepted by keyword
    function(**{parameter: "0305010107"})
