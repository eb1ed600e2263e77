// zelnora-convert: a DATASUS .dbc or a .dbf file to Parquet or CSV.

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "arguments.h"
#include "convert.h"

namespace {

int Fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

int Run(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = zelnora::cli::ParseArguments(arguments);
  if (!parsed) return Fail(parsed.error().Display());
  if (std::holds_alternative<zelnora::cli::HelpRequested>(*parsed)) {
    std::fputs(zelnora::cli::kHelp.data(), stdout);
    return 0;
  }
  const auto converted = zelnora::cli::Convert(std::get<zelnora::cli::Conversion>(*parsed));
  if (!converted) return Fail(converted.error().Display());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The engine reports failures as values; this guard only keeps a library
  // exception (such as an allocation failure) from aborting the process.
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    return Fail(std::string("Erro inesperado: ") + error.what());
  } catch (...) {
    return Fail("Erro inesperado");
  }
}
