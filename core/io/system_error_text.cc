/*
 * Maps error numbers to Portuguese causes and keeps the symbolic name beside each one. Any other
 * code falls back to the system's own message and its number.
 */
#include "io/system_error_text.h"

#include <asio/error.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <string_view>

namespace zelnora {
namespace {

// One row per error number: value is matched against the code, name is shown in parentheses so the
// cause can be looked up, and text is the translated cause.
struct Translation {
  int value;
  std::string_view name;
  std::string_view text;
};

// The failures a cache directory actually meets (a full, read-only or
// foreign file system, permissions, files where folders should be) and
// those of a connection to a server.
constexpr Translation kTranslations[] = {
    {ENOSPC, "ENOSPC", "sem espaço livre no dispositivo"},
    {EDQUOT, "EDQUOT", "cota de disco excedida"},
    {EROFS, "EROFS", "sistema de arquivos somente leitura"},
    {EACCES, "EACCES", "permissão negada"},
    {EPERM, "EPERM", "operação não permitida"},
    {ENOTDIR, "ENOTDIR", "um arquivo ocupa o lugar de uma pasta no caminho"},
    {EISDIR, "EISDIR", "uma pasta ocupa o lugar de um arquivo"},
    {EEXIST, "EEXIST", "já existe um arquivo com esse nome"},
    {ENOENT, "ENOENT", "arquivo ou pasta inexistente"},
    {ENAMETOOLONG, "ENAMETOOLONG", "nome de arquivo longo demais"},
    {EIO, "EIO", "erro de entrada/saída no dispositivo"},
    {EMFILE, "EMFILE", "arquivos abertos demais neste processo"},
    {ENFILE, "ENFILE", "arquivos abertos demais no sistema"},
    {ELOOP, "ELOOP", "links simbólicos demais no caminho"},
    {EFBIG, "EFBIG", "arquivo grande demais"},
    {ECONNREFUSED, "ECONNREFUSED", "conexão recusada: nada atende nesse endereço e porta"},
    {ECONNRESET, "ECONNRESET", "conexão interrompida pelo servidor"},
    {ECONNABORTED, "ECONNABORTED", "conexão abortada"},
    {ETIMEDOUT, "ETIMEDOUT", "o servidor não respondeu a tempo"},
    {EHOSTUNREACH, "EHOSTUNREACH", "servidor inalcançável pela rede"},
    {ENETUNREACH, "ENETUNREACH", "rede inalcançável"},
    {ENETDOWN, "ENETDOWN", "rede fora do ar"},
    {EPIPE, "EPIPE", "conexão fechada pelo outro lado"},
};

}  // namespace

std::string DescribeSystemError(std::error_code code) {
  // Socket errors come in asio's own category, with the same errno values.
  if (code.category() == std::generic_category() || code.category() == std::system_category() ||
      code.category() == asio::error::get_system_category()) {
    // The table is scanned in order and the first matching number wins. The category check above
    // keeps a code from another category that happens to share a number from being read as, say,
    // EACCES.
    for (const Translation& translation : kTranslations) {
      if (translation.value == code.value()) return fmt::format("{} ({})", translation.text, translation.name);
    }
  }
  // Codes of other categories, and numbers missing from the table, fall back to the category's own
  // message followed by "(erro N do sistema)".
  return fmt::format("{} (erro {} do sistema)", code.message(), code.value());
}

}  // namespace zelnora
