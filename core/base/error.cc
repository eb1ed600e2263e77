/*
 * Builds the engine's error values and their user-facing text. An std::error_code becomes an Io
 * error, DisplayPrefix maps each kind to its Portuguese prefix, and Display joins that prefix to
 * the stored message.
 */
#include "base/error.h"

#include <fmt/format.h>

namespace zelnora {

CoreError CoreError::Io(std::error_code code) {
  // Operating-system failures name their error number, so that a user can
  // tell ECONNREFUSED from ENOENT even when the text is localised.
  if (code.category() == std::system_category() || code.category() == std::generic_category()) {
    // The text is the localised message followed by "(os error N)", where N is the raw value of
    // the code.
    return {ErrorKind::kIo, fmt::format("{} (os error {})", code.message(), code.value())};
  }
  // Codes of any other category carry no operating-system error number, so only their message is
  // kept.
  return {ErrorKind::kIo, code.message()};
}

std::string_view DisplayPrefix(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::kNotFound: return "Recurso não encontrado: ";
    case ErrorKind::kIo: return "Erro de entrada e saída: ";
    case ErrorKind::kDecompression: return "Erro de descompressão: ";
    case ErrorKind::kDecoding: return "Erro de decodificação tabular: ";
    case ErrorKind::kTransport: return "Erro no cliente de transporte: ";
    case ErrorKind::kCache: return "Erro no armazenamento de cache: ";
    case ErrorKind::kValidation: return "Erro de validação ou esquema: ";
    case ErrorKind::kSchemaMismatch: return "Incompatibilidade de esquema de dados: ";
    case ErrorKind::kTransform: return "Erro durante transformação analítica de dados: ";
    case ErrorKind::kDegraded: return "Fonte indisponível: ";
  }
  // Reached only by a value outside the named kinds, such as a cast integer; such an error then
  // displays with no prefix.
  return {};
}

std::string CoreError::Display() const {
  const std::string_view prefix = DisplayPrefix(kind_);
  std::string text;
  text.reserve(prefix.size() + message_.size());
  text.append(prefix).append(message_);
  return text;
}

}  // namespace zelnora
