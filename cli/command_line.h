/*
 * Declares one struct per zelnora subcommand. ParseCommand fills and returns them as the Command
 * variant, which the main program dispatches on. kCommandHelp is the text printed for HelpCommand.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace zelnora::cli {

/// `zelnora fetch FONTE ...`: many files of one source into a dataset.
struct FetchCommand {
  std::string source_id;
  // The UF codes as typed and split on commas. They are not checked by the parser.
  std::vector<std::string> states;
  // Expanded from ranges in the order written, and may hold duplicates.
  std::vector<std::uint16_t> years;
  /// Empty: every month of a monthly source.
  std::vector<std::uint8_t> months;
  // A repeated key keeps its last value.
  std::map<std::string, std::string> filters;
  // The parser accepts only 1 to 8.
  std::size_t parallel = 3;
  // The dataset directory named by --saida. It is required by the parser.
  std::string output;
  // Set by --ignorar-ausentes.
  bool skip_missing = false;
};

/// `zelnora fontes`: the registered sources.
struct ListSourcesCommand {};

/// `zelnora descrever FONTE`: one source's description and columns.
struct DescribeCommand {
  std::string source_id;
};

// Produced for -h, --ajuda or --help.
struct HelpCommand {};

using Command = std::variant<FetchCommand, ListSourcesCommand, DescribeCommand, HelpCommand>;

// kCommandHelp is the text printed when the command is HelpCommand.
inline constexpr std::string_view kCommandHelp =
    "uso: zelnora fetch FONTE --uf UFS --anos ANOS --saida DIRETÓRIO [opções]\n"
    "     zelnora fontes\n"
    "     zelnora descrever FONTE\n"
    "\n"
    "fetch     busca os arquivos de FONTE (por exemplo datasus.sim) para cada UF e ano\n"
    "          (e mês, nas fontes mensais) e grava um dataset Parquet particionado\n"
    "          em DIRETÓRIO/FONTE/uf=SP/year=2022[/month=01]/, com um _manifest.json\n"
    "          por partição; partições já completas não são buscadas de novo.\n"
    "  --uf UFS            siglas separadas por vírgula (SP,RJ), BR para o país\n"
    "                      inteiro ou todas para as 27 UFs\n"
    "  --anos ANOS         anos ou intervalos separados por vírgula (2018-2022,2024)\n"
    "  --meses MESES       meses ou intervalos (1-6,12); padrão: todos, nas fontes mensais\n"
    "  --filtro CHAVE=VALOR\n"
    "                      filtro da fonte (por exemplo disease=DENG); repetível\n"
    "  --paralelo N        downloads simultâneos, de 1 a 8 (padrão: 3)\n"
    "  --saida DIRETÓRIO   onde gravar o dataset\n"
    "  --ignorar-ausentes  arquivos inexistentes viram um aviso, não um erro\n"
    "fontes    lista as fontes registradas\n"
    "descrever mostra a descrição e as colunas de FONTE\n"
    "  -h, --ajuda         mostra esta ajuda\n";

/// Reads the command line (without the program name).
Result<Command> ParseCommand(std::span<const std::string_view> arguments);

}  // namespace zelnora::cli
