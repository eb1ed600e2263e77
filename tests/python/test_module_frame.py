import inspect
import subprocess
import sys

import pytest

import zelnora


def test_module_identity_and_version():
    assert zelnora.__name__ == "zelnora"
    assert zelnora.__doc__ == "Módulo Python do Zelnora."
    assert zelnora.__version__ == "0.1.0"
    assert zelnora.__file__.endswith("zelnora.abi3.so")


def test_reimport_after_removal_returns_same_object():
    first = sys.modules.pop("zelnora")
    import zelnora as again

    assert again is first


def test_attributes_registered_in_order():
    names = [name for name in vars(zelnora) if not name.startswith("__") or name == "__version__"]
    assert names[0] == "__version__"
    assert names[1:3] == ["calculate_ibge_dv", "harmonize_ibge_code"]
    assert names[20:22] == ["compute_roi", "read_file"]
    assert names[22:] == ["Engine", "RecordBatchWrapper", "RecordBatchStream", "HospitalMorbidityAccessor", "VitalStatisticsAccessor",
                          "NotificationsAccessor", "GlobalClimateAccessor", "ZelnoraWarning", "StaleDataWarning",
                          "CacheWarning", "MissingFilesWarning", "ZelnoraError", "NotFoundError", "IoError",
                          "DecompressionError", "DecodingError", "TransportError", "CacheError", "ValidationError",
                          "SchemaMismatchError", "TransformError", "SourceUnavailableError"]


def test_warning_classes_form_one_family_of_user_warnings():
    assert issubclass(zelnora.ZelnoraWarning, UserWarning)
    for warning in (zelnora.StaleDataWarning, zelnora.CacheWarning, zelnora.MissingFilesWarning):
        assert warning.__mro__[1] is zelnora.ZelnoraWarning
        assert warning.__module__ == "zelnora"


def test_text_signature_from_docstring():
    assert str(inspect.signature(zelnora.calculate_ibge_dv)) == "(code_6_digits)"
    assert zelnora.harmonize_ibge_code.__doc__.startswith("Harmoniza um código municipal")


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: zelnora.calculate_ibge_dv(),
         "calculate_ibge_dv() missing 1 required positional argument: 'code_6_digits'"),
        (lambda: zelnora.calculate_ibge_dv("355030", "x"),
         "calculate_ibge_dv() takes 1 positional argument but 2 were given"),
        (lambda: zelnora.calculate_ibge_dv(code="355030"),
         "calculate_ibge_dv() got an unexpected keyword argument 'code'"),
        (lambda: zelnora.calculate_ibge_dv("355030", code_6_digits="355030"),
         "calculate_ibge_dv() got multiple values for argument 'code_6_digits'"),
        # keyword problems are reported before the positional count, as CPython does
        (lambda: zelnora.calculate_ibge_dv("1", "2", code_6_digits="3"),
         "calculate_ibge_dv() got multiple values for argument 'code_6_digits'"),
    ],
)
def test_call_shape_errors_use_cpython_wording(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_keyword_call_works():
    assert zelnora.calculate_ibge_dv(code_6_digits="355030") == 8


def test_wrong_argument_type_is_chained_type_error():
    with pytest.raises(TypeError) as info:
        zelnora.calculate_ibge_dv(355030)
    message = str(info.value)
    assert message.startswith("argument 'code_6_digits': ")
    assert "'int'" in message and "'str'" in message
    assert isinstance(info.value.__cause__, TypeError)


def test_engine_error_is_value_error_without_chaining():
    try:
        raise KeyError("anterior")
    except KeyError:
        with pytest.raises(ValueError) as info:
            zelnora.harmonize_ibge_code("3550307")
    error = info.value
    assert str(error) == (
        "Erro de validação ou esquema: Código IBGE '3550307' possui DV inválido. Esperado: 8, encontrado: 7"
    )
    assert error.__cause__ is None
    assert error.__context__ is None


def test_sub_interpreter_import_is_refused():
    script = """
import zelnora
import _xxsubinterpreters as interpreters
interp = interpreters.create()
try:
    interpreters.run_string(interp, "import zelnora")
except Exception as error:
    print(type(error).__name__, error)
"""
    try:
        import _xxsubinterpreters  # noqa: F401
    except ImportError:
        pytest.skip("interpretador sem sub-interpretadores")
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert "ImportError" in result.stdout
    assert "sub-interpretadores" in result.stdout
