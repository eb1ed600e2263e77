# Third-party dependencies. Each block defines imported targets that the
# project's libraries link against; nothing is downloaded at configure time.

find_package(Python 3.11 REQUIRED COMPONENTS Interpreter Development.Module Development.SABIModule)

# {fmt}: message formatting (g++ 12's library has no <format>); used
# header-only so that the module needs no extra shared library.
find_package(fmt REQUIRED)

# Asio (standalone, header-only) and threads: the asynchronous runtime.
find_path(ZELNORA_ASIO_INCLUDE_DIR asio.hpp REQUIRED)
find_package(Threads REQUIRED)

# ICU: Unicode white space and full case mapping.
find_package(ICU REQUIRED COMPONENTS uc)

# nlohmann::json: the snapshot catalog and the provenance manifest.
find_package(nlohmann_json 3 REQUIRED)

# OpenSSL's libcrypto: SHA-256 digests and random bytes.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

# Apache Arrow and Parquet C++ come from the pyarrow wheel: its headers and
# shared libraries. The module finds them at run time through an RPATH
# relative to its own location (site-packages/pyarrow), so the major version
# used for building must be the one installed beside the module.
set(ZELNORA_PYARROW_MAJOR 26)
execute_process(
  COMMAND "${Python_EXECUTABLE}" -c
          "import pyarrow as pa; print(pa.__version__); print(pa.get_include()); print(pa.get_library_dirs()[0])"
  OUTPUT_VARIABLE _pyarrow_info
  RESULT_VARIABLE _pyarrow_status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _pyarrow_status EQUAL 0)
  message(FATAL_ERROR "pyarrow ${ZELNORA_PYARROW_MAJOR}.x must be installed for ${Python_EXECUTABLE}")
endif()
string(REPLACE "\n" ";" _pyarrow_info "${_pyarrow_info}")
list(GET _pyarrow_info 0 ZELNORA_PYARROW_VERSION)
list(GET _pyarrow_info 1 ZELNORA_PYARROW_INCLUDE_DIR)
list(GET _pyarrow_info 2 ZELNORA_PYARROW_LIBRARY_DIR)
string(REGEX MATCH "^[0-9]+" _pyarrow_major "${ZELNORA_PYARROW_VERSION}")
if(NOT _pyarrow_major EQUAL ZELNORA_PYARROW_MAJOR)
  message(FATAL_ERROR "pyarrow ${ZELNORA_PYARROW_MAJOR}.x required, found ${ZELNORA_PYARROW_VERSION}")
endif()
foreach(_lib arrow parquet)
  set(_path "${ZELNORA_PYARROW_LIBRARY_DIR}/lib${_lib}.so.${ZELNORA_PYARROW_MAJOR}00")
  if(NOT EXISTS "${_path}")
    message(FATAL_ERROR "pyarrow wheel lacks ${_path}")
  endif()
  add_library(Arrow::${_lib} SHARED IMPORTED)
  set_target_properties(Arrow::${_lib} PROPERTIES
    IMPORTED_LOCATION "${_path}"
    IMPORTED_NO_SONAME FALSE
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${ZELNORA_PYARROW_INCLUDE_DIR}"
    INTERFACE_INCLUDE_DIRECTORIES "${ZELNORA_PYARROW_INCLUDE_DIR}")
endforeach()
set_property(TARGET Arrow::parquet APPEND PROPERTY INTERFACE_LINK_LIBRARIES Arrow::arrow)

if(ZELNORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
