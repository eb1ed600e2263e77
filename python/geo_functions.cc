/*
 * Binds H3 and S2 cell helpers to Python. Each function declares its parameters, lets Invoke
 * convert positional or keyword arguments into the listed C++ types, and returns the helper's
 * result. latlng_to_s2 and coord_to_s2_cell share one implementation and differ only in the name
 * given to Invoke.
 */
#include "geo_functions.h"

#include <cstdint>
#include <optional>

#include "callable.h"
#include "health/h3_cell.h"
#include "health/s2_cell.h"

namespace zelnora::python {
namespace {

PyObject* LatlngToH3(PyObject*, PyObject* args, PyObject* kwargs) {
  // All three parameters are required. The resolution is converted to std::uint8_t and passed to
  // CellOfPoint ahead of the coordinates.
  static constexpr Parameter kParameters[] = {{"lat", true}, {"lng", true}, {"resolution", true}};
  return Invoke<double, double, std::uint8_t>(
      {"latlng_to_h3()", kParameters}, args, kwargs,
      [](double lat, double lng, std::uint8_t resolution) { return h3::CellOfPoint(resolution, lat, lng); });
}

// latlng_to_s2 and coord_to_s2_cell are two names of one operation.
PyObject* PointToS2(const char* name, PyObject* args, PyObject* kwargs) {
  // level carries no required flag, so it may be omitted and then reaches CellOfPoint as an empty
  // optional, matching the level=None shown in the docstrings.
  static constexpr Parameter kParameters[] = {{"lat", true}, {"lon", true}, {"level"}};
  return Invoke<double, double, std::optional<std::uint8_t>>(
      {name, kParameters}, args, kwargs,
      [](double lat, double lon, std::optional<std::uint8_t> level) { return s2::CellOfPoint(level, lat, lon); });
}

PyObject* LatlngToS2(PyObject*, PyObject* args, PyObject* kwargs) {
  // The name passed here is the only difference between the two S2 entry points.
  return PointToS2("latlng_to_s2()", args, kwargs);
}

PyObject* CoordToS2Cell(PyObject*, PyObject* args, PyObject* kwargs) {
  return PointToS2("coord_to_s2_cell()", args, kwargs);
}

PyObject* S2CellToCoord(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"cell_id", true}};
  // The 64-bit id goes to CentreOfCell, whose result is returned as the centre coordinates.
  return Invoke<std::uint64_t>({"s2_cell_to_coord()", kParameters}, args, kwargs,
                               [](std::uint64_t cell_id) { return s2::CentreOfCell(cell_id); });
}

}  // namespace

// The "\n--\n\n" after the first docstring line follows CPython's convention that marks that line
// as the text signature.
const PyMethodDef kLatlngToH3 = {
    "latlng_to_h3", WithKeywords(&LatlngToH3), METH_VARARGS | METH_KEYWORDS,
    "latlng_to_h3(lat, lng, resolution)\n--\n\n"
    "Converte coordenadas de latitude e longitude em um índice hexagonal Uber H3."};

const PyMethodDef kLatlngToS2 = {
    "latlng_to_s2", WithKeywords(&LatlngToS2), METH_VARARGS | METH_KEYWORDS,
    "latlng_to_s2(lat, lon, level=None)\n--\n\n"
    "Converte coordenadas de latitude e longitude em um identificador S2 CellId de 64 bits."};

const PyMethodDef kCoordToS2Cell = {
    "coord_to_s2_cell", WithKeywords(&CoordToS2Cell), METH_VARARGS | METH_KEYWORDS,
    "coord_to_s2_cell(lat, lon, level=None)\n--\n\n"
    "Converte coordenadas de latitude e longitude em um identificador S2 CellId de 64 bits."};

const PyMethodDef kS2CellToCoord = {
    "s2_cell_to_coord", WithKeywords(&S2CellToCoord), METH_VARARGS | METH_KEYWORDS,
    "s2_cell_to_coord(cell_id)\n--\n\n"
    "Converte um identificador S2 CellId de volta para latitude e longitude centrais."};

}  // namespace zelnora::python
