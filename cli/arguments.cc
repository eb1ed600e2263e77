/*
 * Turns the zelnora-convert arguments into a Conversion or a help request. A single pass sorts
 * each argument into help, the "--" terminator, an output option or the one positional input.
 * TableFormatOf then picks the input format, a default output name is derived when none is given,
 * and the output extension picks CSV or Parquet. Every usage error carries the usage line.
 */
#include "arguments.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "remote_input.h"

namespace zelnora::cli {
namespace {

// Lowercases ASCII letters only, so ".CSV" becomes ".csv" and other bytes are left as they are.
// The extension keeps its leading dot.
std::string LowerCaseExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

CoreError UsageError(std::string_view problem) { return CoreError::Validation(fmt::format("{}\n{}", problem, kUsageLine)); }

}  // namespace

// Arguments are handled in order, so help is honoured only if no earlier argument has already
// failed. For "a b -h", the extra "b" is reported instead.
Result<std::variant<Conversion, HelpRequested>> ParseArguments(std::span<const std::string_view> arguments) {
  std::optional<std::string_view> input;
  std::optional<std::string_view> output;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    std::optional<std::string_view> output_value;
    // After "--", even "-h" and "-o" count as input names.
    if (!options_ended && (argument == "-h" || argument == "--help")) return HelpRequested{};
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && (argument == "-o" || argument == "--output")) {
      if (i + 1 == arguments.size()) return Fail(UsageError(fmt::format("a opção {} exige um arquivo", argument)));
      output_value = arguments[++i];
    } else if (!options_ended && argument.starts_with("--output=")) {
      // "--output=" is 9 characters long. An empty value is rejected below.
      output_value = argument.substr(9);
    } else if (!options_ended && argument.starts_with("-") && argument != "-") {
      return Fail(UsageError(fmt::format("opção desconhecida: {}", argument)));
    } else {
      if (input) return Fail(UsageError(fmt::format("argumento a mais: {}", argument)));
      input = argument;
      continue;
    }
    // Giving the output twice fails, whichever forms are combined.
    if (output) return Fail(UsageError("a saída foi indicada mais de uma vez"));
    if (output_value->empty()) return Fail(UsageError("o nome do arquivo de saída está vazio"));
    output = output_value;
  }
  if (!input) return Fail(UsageError("falta o arquivo de entrada"));

  Conversion conversion;
  conversion.input = std::filesystem::path(*input);
  Result<TableFormat> input_format = TableFormatOf(conversion.input);
  if (!input_format) return Fail(std::move(input_format.error()));
  conversion.input_format = *input_format;
  if (output) {
    conversion.output = std::filesystem::path(*output);
  } else {
    // A downloaded table lands in the working directory, named after the file.
    conversion.output = IsFtpUrl(*input) ? conversion.input.filename() : conversion.input;
    conversion.output.replace_extension(".parquet");
  }
  // Only a .csv extension, in any letter case, gives CSV. Any other extension, or none, gives
  // Parquet.
  conversion.output_format = LowerCaseExtension(conversion.output) == ".csv" ? OutputFormat::kCsv : OutputFormat::kParquet;
  return conversion;
}

}  // namespace zelnora::cli
