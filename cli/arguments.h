/*
 * Declares what ParseArguments yields for zelnora-convert, which is either a Conversion for
 * Convert to run or a HelpRequested marker. It also holds the usage line that the parser appends
 * to every usage error, and the full help text.
 */
#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "codecs/table_stream.h"

namespace zelnora::cli {

enum class OutputFormat { kParquet, kCsv };

// ParseArguments fills every field. output is always set, derived from the input when no -o is
// given.
struct Conversion {
  std::filesystem::path input;
  TableFormat input_format;
  std::filesystem::path output;
  OutputFormat output_format;
};

// Carries no data. It only tells the caller to print kHelp and exit.
struct HelpRequested {};

// Repeats the first line of kHelp and is appended below each usage error.
inline constexpr std::string_view kUsageLine = "uso: zelnora-convert ENTRADA [-o SAÍDA]";

inline constexpr std::string_view kHelp =
    "uso: zelnora-convert ENTRADA [-o SAÍDA]\n"
    "\n"
    "Converte um arquivo .dbc (DATASUS) ou .dbf, local ou num servidor FTP,\n"
    "em Parquet ou CSV.\n"
    "\n"
    "  ENTRADA           arquivo .dbc ou .dbf, ou uma URL ftp://SERVIDOR[:PORTA]/CAMINHO\n"
    "                    (acesso anônimo; a porta padrão é 21)\n"
    "  -o, --output SAÍDA\n"
    "                    arquivo de saída; CSV quando termina em .csv, senão Parquet\n"
    "                    (padrão: ENTRADA com a extensão .parquet; para uma URL, o\n"
    "                    nome do arquivo no diretório atual)\n"
    "  -h, --help        mostra esta ajuda\n";

/// Reads the command line (without the program name). Formats follow the
/// file extensions, compared without regard to letter case.
Result<std::variant<Conversion, HelpRequested>> ParseArguments(std::span<const std::string_view> arguments);

}  // namespace zelnora::cli
