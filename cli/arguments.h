#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <variant>

#include "domain/application/error.h"

namespace zelnora::cli {

enum class InputFormat { kDbc, kDbf };
enum class OutputFormat { kParquet, kCsv };

struct Conversion {
  std::filesystem::path input;
  InputFormat input_format;
  std::filesystem::path output;
  OutputFormat output_format;
};

struct HelpRequested {};

inline constexpr std::string_view kUsageLine = "uso: zelnora-convert ENTRADA [-o SAÍDA]";

inline constexpr std::string_view kHelp =
    "uso: zelnora-convert ENTRADA [-o SAÍDA]\n"
    "\n"
    "Converte um arquivo local .dbc (DATASUS) ou .dbf em Parquet ou CSV.\n"
    "\n"
    "  ENTRADA           arquivo .dbc ou .dbf\n"
    "  -o, --output SAÍDA\n"
    "                    arquivo de saída; CSV quando termina em .csv, senão Parquet\n"
    "                    (padrão: ENTRADA com a extensão .parquet)\n"
    "  -h, --help        mostra esta ajuda\n";

/// Reads the command line (without the program name). Formats follow the
/// file extensions, compared without regard to letter case.
Result<std::variant<Conversion, HelpRequested>> ParseArguments(std::span<const std::string_view> arguments);

}  // namespace zelnora::cli
