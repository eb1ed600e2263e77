/*
 * Checks how CoreError renders itself. Each factory's Display is a fixed Portuguese prefix for its
 * kind, then the message. Kinds convert to codes counting from 0 in the table's order. The tests
 * also cover an empty message, an I/O error built from an operating-system error code, and one
 * error's text nested inside another's.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

namespace zelnora {
namespace {

TEST(CoreErrorTest, DisplayPrefixesEveryKind) {
  const struct {
    CoreError error;
    const char* display;
  } cases[] = {
      {CoreError::NotFound("Fonte 'xyz' não registrada"), "Recurso não encontrado: Fonte 'xyz' não registrada"},
      {CoreError::Io(std::string("disco cheio")), "Erro de entrada e saída: disco cheio"},
      {CoreError::Decompression("x"), "Erro de descompressão: x"},
      {CoreError::Decoding("x"), "Erro de decodificação tabular: x"},
      {CoreError::Transport("x"), "Erro no cliente de transporte: x"},
      {CoreError::Cache("x"), "Erro no armazenamento de cache: x"},
      {CoreError::Validation("x"), "Erro de validação ou esquema: x"},
      {CoreError::SchemaMismatch("x"), "Incompatibilidade de esquema de dados: x"},
      {CoreError::Transform("x"), "Erro durante transformação analítica de dados: x"},
      {CoreError::Degraded("x"), "Fonte indisponível: x"},
  };
  // Codes must run 0, 1, 2… in table order, so adding a kind or reordering the enum means updating
  // these cases to match.
  int expected_code = 0;
  for (const auto& test_case : cases) {
    EXPECT_EQ(test_case.error.Display(), test_case.display);
    EXPECT_EQ(static_cast<int>(test_case.error.kind()), expected_code++);
  }
}

TEST(CoreErrorTest, EmptyMessageKeepsPrefix) {
  EXPECT_EQ(CoreError::Cache("").Display(), "Erro no armazenamento de cache: ");
}

TEST(CoreErrorTest, IoCarriesOperatingSystemErrorNumber) {
  const CoreError error = CoreError::Io(std::error_code(ENOENT, std::system_category()));
  EXPECT_EQ(error.kind(), ErrorKind::kIo);
  // The system category's message for ENOENT is followed by its number, written as "(os error 2)".
  EXPECT_EQ(error.Display(), "Erro de entrada e saída: No such file or directory (os error 2)");
}

TEST(CoreErrorTest, EmbeddedErrorShowsBothPrefixes) {
  const CoreError primary = CoreError::Transport("Conexão recusada");
  // The inner Display, prefix included, is pasted into the Degraded message, so the outer prefix
  // leads and the inner one follows the details label.
  const CoreError degraded = CoreError::Degraded("A fonte oficial 'datasus.sim' está temporariamente inacessível.\n"
                                                 "Detalhes técnicos: " +
                                                 primary.Display());
  EXPECT_TRUE(degraded.Display().starts_with("Fonte indisponível: "));
  EXPECT_NE(degraded.Display().find("Detalhes técnicos: Erro no cliente de transporte: Conexão recusada"),
            std::string::npos);
}

}  // namespace
}  // namespace zelnora
