// A test-only extension module that exposes every argument converter, the
// call-shape checks and the error mapping of the zelnora frame, so that
// their exact Python behaviour is tested before any engine function uses
// them. It is never installed.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "callable.h"
#include "heap_types.h"

namespace zelnora::python {
namespace {

// Calls with a single required `value`, converts it to T and returns it, so a Python test sees
// what the converter for T accepts and how the result comes back; `display_name` is the name used
// in messages.
template <typename T>
PyObject* Echo(const char* display_name, PyObject* args, PyObject* kwargs) {
  // The `true` marks the parameter as required, matching the signatures in g_functions, where
  // optional ones show `=None`.
  static constexpr Parameter kParameters[] = {{"value", true}};
  return Invoke<T>({display_name, kParameters}, args, kwargs, [](T value) { return value; });
}

// Each Echo function fixes one C++ target type: text, unsigned integers of 8, 16 and 64 bits,
// double and bool.
PyObject* EchoText(PyObject*, PyObject* args, PyObject* kwargs) { return Echo<std::string>("text()", args, kwargs); }
PyObject* EchoU8(PyObject*, PyObject* args, PyObject* kwargs) { return Echo<std::uint8_t>("u8()", args, kwargs); }
PyObject* EchoU16(PyObject*, PyObject* args, PyObject* kwargs) { return Echo<std::uint16_t>("u16()", args, kwargs); }
PyObject* EchoU64(PyObject*, PyObject* args, PyObject* kwargs) { return Echo<std::uint64_t>("u64()", args, kwargs); }
PyObject* EchoF64(PyObject*, PyObject* args, PyObject* kwargs) { return Echo<double>("f64()", args, kwargs); }
PyObject* EchoFlag(PyObject*, PyObject* args, PyObject* kwargs) { return Echo<bool>("flag()", args, kwargs); }
PyObject* EchoTexts(PyObject*, PyObject* args, PyObject* kwargs) {
  return Echo<std::vector<std::string>>("texts()", args, kwargs);
}
// The only parameter is optional, as `years=None` shows, and converts to a list of 16-bit values
// or to nothing.
PyObject* EchoYears(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"years"}};
  return Invoke<std::optional<std::vector<std::uint16_t>>>({"years()", kParameters}, args, kwargs,
                                                           [](auto years) { return years; });
}
PyObject* EchoMapping(PyObject*, PyObject* args, PyObject* kwargs) {
  return Echo<TextMap>("mapping()", args, kwargs);
}

// Three parameters, two optional, to exercise every call-shape message.
PyObject* Shape(PyObject*, PyObject* args, PyObject* kwargs) {
  // One required and two optional parameters drive the messages for missing, extra and duplicate
  // arguments; the result is three texts, with "None" for an absent year or month, e.g. ["x",
  // "2022", "None"].
  static constexpr Parameter kParameters[] = {{"source_id", true}, {"year"}, {"month"}};
  return Invoke<std::string, std::optional<std::uint16_t>, std::optional<std::uint8_t>>(
      {"shape()", kParameters}, args, kwargs, [](std::string source, auto year, auto month) {
        // std::to_string receives the uint8_t month promoted to int, so 5 prints as "5", not as a
        // control character.
        return std::vector<std::string>{source, year ? std::to_string(*year) : "None",
                                        month ? std::to_string(*month) : "None"};
      });
}

// Three required texts with a constant true result, so only the argument checks can change what a
// call does.
PyObject* Required(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"a", true}, {"b", true}, {"c", true}};
  return Invoke<std::string, std::string, std::string>({"required()", kParameters}, args, kwargs,
                                                       [](auto, auto, auto) { return true; });
}

// The callback always returns a CoreError::NotFound carrying the caller's message, to test how
// core errors become Python exceptions.
PyObject* FailWith(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"message", true}};
  return Invoke<std::string>({"fail()", kParameters}, args, kwargs, [](std::string message) -> Result<bool> {
    return Fail(CoreError::NotFound(std::move(message)));
  });
}

// The callback throws a std::logic_error, to test what Invoke raises when a C++ exception escapes.
PyObject* BreakInvariant(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"message", true}};
  return Invoke<std::string>({"break_invariant()", kParameters}, args, kwargs,
                             [](std::string message) -> bool { throw std::logic_error(message); });
}

// Null until module init registers the Sealed type; CheckSealedReceiver reads it afterwards.
PyTypeObject* g_sealed_type = nullptr;

// Runs the receiver check of methods against the non-constructible class.
PyObject* CheckSealedReceiver(PyObject*, PyObject* receiver) {
  // Returning null hands on the error that CheckReceiver reported for a wrong receiver.
  if (!CheckReceiver(receiver, g_sealed_type)) return nullptr;
  Py_RETURN_TRUE;
}

// Py_tp_new points at RefuseConstruction, so calling the class from Python goes through that
// refusal; the zero slot ends the list.
PyType_Slot g_sealed_slots[] = {
    {Py_tp_doc, const_cast<char*>("Classe que só o motor cria.")},
    {Py_tp_new, reinterpret_cast<void*>(&RefuseConstruction)},
    {0, nullptr},
};

// The basic size is a bare PyObject, so instances hold no data; the flags lack
// Py_TPFLAGS_BASETYPE, so Python cannot subclass the type.
PyType_Spec g_sealed_spec = {"zelnora_probe.Sealed", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT, g_sealed_slots};

// Each docstring starts with "name(signature)\n--\n\n", which CPython turns into
// __text_signature__, so inspect.signature shows the parameters. Every entry except
// check_sealed_receiver is wrapped by WithKeywords and takes positional and keyword arguments.
PyMethodDef g_functions[] = {
    {"text", WithKeywords(&EchoText), METH_VARARGS | METH_KEYWORDS, "text(value)\n--\n\n"},
    {"u8", WithKeywords(&EchoU8), METH_VARARGS | METH_KEYWORDS, "u8(value)\n--\n\n"},
    {"u16", WithKeywords(&EchoU16), METH_VARARGS | METH_KEYWORDS, "u16(value)\n--\n\n"},
    {"u64", WithKeywords(&EchoU64), METH_VARARGS | METH_KEYWORDS, "u64(value)\n--\n\n"},
    {"f64", WithKeywords(&EchoF64), METH_VARARGS | METH_KEYWORDS, "f64(value)\n--\n\n"},
    {"flag", WithKeywords(&EchoFlag), METH_VARARGS | METH_KEYWORDS, "flag(value)\n--\n\n"},
    {"texts", WithKeywords(&EchoTexts), METH_VARARGS | METH_KEYWORDS, "texts(value)\n--\n\n"},
    {"years", WithKeywords(&EchoYears), METH_VARARGS | METH_KEYWORDS, "years(years=None)\n--\n\n"},
    {"mapping", WithKeywords(&EchoMapping), METH_VARARGS | METH_KEYWORDS, "mapping(value)\n--\n\n"},
    {"shape", WithKeywords(&Shape), METH_VARARGS | METH_KEYWORDS, "shape(source_id, year=None, month=None)\n--\n\n"},
    {"required", WithKeywords(&Required), METH_VARARGS | METH_KEYWORDS, "required(a, b, c)\n--\n\n"},
    {"fail", WithKeywords(&FailWith), METH_VARARGS | METH_KEYWORDS, "fail(message)\n--\n\n"},
    {"break_invariant", WithKeywords(&BreakInvariant), METH_VARARGS | METH_KEYWORDS, "break_invariant(message)\n--\n\n"},
    {"check_sealed_receiver", &CheckSealedReceiver, METH_O, "check_sealed_receiver(receiver)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// m_methods is null, so the functions are added after creation by PyModule_AddFunctions; m_size 0
// means no per-module state.
PyModuleDef g_probe_definition = {
    PyModuleDef_HEAD_INIT, "zelnora_probe", nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace zelnora::python

PyMODINIT_FUNC PyInit_zelnora_probe(void) {
  using namespace zelnora::python;
  // The invariant-violation type is set up before anything that could raise it.
  if (!InitInvariantViolationType()) return nullptr;
  PyObject* module = PyModule_Create(&g_probe_definition);
  if (module == nullptr) return nullptr;
  // The Sealed type is added only after the functions succeed, and its pointer is stored in the
  // same step; on either failure the new module is released and init returns null.
  if (PyModule_AddFunctions(module, g_functions) < 0 ||
      (g_sealed_type = AddHeapType(module, &g_sealed_spec)) == nullptr) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
