"""The calling convention, argument conversion and error mapping shared by
every zelnora callable, exercised through the test-only probe module."""

import inspect

import pytest

import zelnora_probe as probe

OVERFLOW = "out of range integral type conversion attempted"


class Index:
    """Any object usable as an index converts to the integer types."""

    def __index__(self):
        return 7


@pytest.mark.parametrize(
    "function, value, expected",
    [
        (probe.text, "ação", "ação"),
        (probe.u8, 0, 0),
        (probe.u8, 255, 255),
        (probe.u8, 13, 13),
        (probe.u8, Index(), 7),
        (probe.u16, 65535, 65535),
        (probe.u64, 2**64 - 1, 2**64 - 1),
        (probe.f64, 1, 1.0),
        (probe.f64, -2.5, -2.5),
        (probe.flag, True, True),
        (probe.flag, False, False),
        (probe.texts, ("a", "b"), ["a", "b"]),
        (probe.texts, [], []),
        (probe.years, [2020, 2021], [2020, 2021]),
        (probe.years, None, None),
        (probe.mapping, {"UF": "SP"}, {"UF": "SP"}),
    ],
)
def test_accepted_values_round_trip(function, value, expected):
    assert function(value) == expected


@pytest.mark.parametrize(
    "function, value",
    [(probe.u8, 256), (probe.u8, -1), (probe.u16, 65536), (probe.u16, -1), (probe.u8, 2**80)],
)
def test_small_integers_out_of_range_overflow(function, value):
    with pytest.raises(OverflowError) as info:
        function(value)
    assert str(info.value) == OVERFLOW
    assert info.value.__cause__ is None


@pytest.mark.parametrize("value", [-1, 2**64])
def test_u64_out_of_range_uses_interpreter_overflow(value):
    with pytest.raises(OverflowError):
        probe.u64(value)


@pytest.mark.parametrize(
    "function, value, expected_type",
    [
        (probe.text, 1, "str"),
        (probe.text, b"SP", "str"),
        (probe.u8, 1.5, None),
        (probe.u8, "1", None),
        (probe.u64, 1.0, None),
        (probe.f64, "1.0", None),
        (probe.flag, 1, "bool"),
        (probe.flag, None, "bool"),
        (probe.texts, 5, "list"),
        (probe.texts, ["a", 1], "str"),
        (probe.mapping, [("a", "b")], "dict"),
        (probe.mapping, {"a": 1}, "str"),
        (probe.mapping, {1: "a"}, "str"),
    ],
)
def test_wrong_types_are_chained_argument_errors(function, value, expected_type):
    with pytest.raises(TypeError) as info:
        function(value)
    message = str(info.value)
    assert message.startswith("argument 'value': ")
    assert isinstance(info.value.__cause__, TypeError)
    assert message == f"argument 'value': {info.value.__cause__}"
    if expected_type is not None:
        assert f"'{expected_type}'" in message


def test_str_is_not_taken_as_a_list():
    with pytest.raises(TypeError) as info:
        probe.years("2020")
    assert str(info.value).startswith("argument 'years': ")
    assert "'str' cannot be taken as a list" in str(info.value)


def test_numpy_boolean_is_accepted():
    numpy = pytest.importorskip("numpy")
    assert probe.flag(numpy.bool_(True)) is True
    assert probe.flag(numpy.True_) is True
    assert probe.flag(numpy.bool_(False)) is False
    with pytest.raises(TypeError):
        probe.flag(numpy.int8(1))


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: probe.shape(), "shape() missing 1 required positional argument: 'source_id'"),
        (lambda: probe.required(), "required() missing 3 required positional arguments: 'a', 'b', and 'c'"),
        (lambda: probe.required("x"), "required() missing 2 required positional arguments: 'b' and 'c'"),
        (lambda: probe.required("x", c="z"), "required() missing 1 required positional argument: 'b'"),
        (lambda: probe.required(1, 2, 3, 4), "required() takes 3 positional arguments but 4 were given"),
        (lambda: probe.shape("a", 1, 2, 3), "shape() takes from 1 to 3 positional arguments but 4 were given"),
        (lambda: probe.shape("a", day=1), "shape() got an unexpected keyword argument 'day'"),
        (lambda: probe.shape("a", source_id="b"), "shape() got multiple values for argument 'source_id'"),
        (lambda: probe.text(), "text() missing 1 required positional argument: 'value'"),
        (lambda: probe.text("a", "b"), "text() takes 1 positional argument but 2 were given"),
    ],
)
def test_call_shape_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_positional_keyword_and_defaults():
    assert probe.shape("datasus.sim") == ["datasus.sim", "None", "None"]
    assert probe.shape("datasus.sim", 2022, month=13) == ["datasus.sim", "2022", "13"]
    assert probe.shape(month=1, source_id="x", year=None) == ["x", "None", "1"]
    assert str(inspect.signature(probe.shape)) == "(source_id, year=None, month=None)"


def test_conversion_errors_follow_binding_order():
    # The call shape is checked before any value is converted.
    with pytest.raises(TypeError, match="unexpected keyword"):
        probe.shape(1, day=2)
    with pytest.raises(TypeError, match="^argument 'year': "):
        probe.shape("x", "2022")


def test_engine_error_is_unchained_value_error():
    try:
        raise RuntimeError("em tratamento")
    except RuntimeError:
        with pytest.raises(ValueError) as info:
            probe.fail("Fonte 'xyz' não registrada")
    assert str(info.value) == "Recurso não encontrado: Fonte 'xyz' não registrada"
    assert info.value.__cause__ is None and info.value.__context__ is None


def test_invariant_violation_escapes_exception_handlers():
    with pytest.raises(BaseException) as info:
        try:
            probe.break_invariant("estado impossível")
        except Exception:  # must not catch it
            pytest.fail("an invariant violation was caught as an ordinary Exception")
    error_type = type(info.value)
    assert error_type.__bases__ == (BaseException,)
    assert "estado impossível" in str(info.value)
    # The process survives and the module keeps working.
    assert probe.text("ok") == "ok"


def test_non_constructible_class_and_receiver_check():
    with pytest.raises(TypeError) as info:
        probe.Sealed()
    assert str(info.value) == "No constructor defined for Sealed"
    with pytest.raises(TypeError) as info:
        probe.check_sealed_receiver(42)
    assert str(info.value) == "'int' object cannot be converted to 'Sealed'"
