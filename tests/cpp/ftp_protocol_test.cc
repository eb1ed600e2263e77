/*
 * Tests the FTP transport helpers: URL parsing into a host and a RETR path with a fallback host, a
 * byte-by-byte reply parser that joins multi-line replies and limits their size, and the PASV port
 * and SIZE reply parsers. They also test a transfer buffer that reserves the announced size and
 * enforces download limits. ReplyParser is driven through FeedAll, and TransferBuffer through
 * Receive, which repeats WritableSpace and Commit; each buffer ends with Finish.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/transport/ftp_reply.h"
#include "io/transport/ftp_url.h"
#include "io/transport/transfer_buffer.h"

namespace zelnora::transport {
namespace {

TEST(FtpUrlTest, SplitsHostAndPath) {
  const struct {
    std::string_view url;
    std::string_view host;
    std::string_view retr_path;
  } cases[] = {
      {"ftp://H/a/b.dbc", "H", "a/b.dbc"},
      {"ftp:///a/b.dbc", "padrao", "a/b.dbc"},
      {"ftp://H///a/b.dbc", "H", "a/b.dbc"},
      {"H/a", "H", "a"},
      {"arquivo.dbc", "padrao", "arquivo.dbc"},
      // A port is not recognised; the scheme's case does not matter.
      {"ftp://H:2121/a", "H:2121", "a"},
      {"FTP://H/a", "H", "a"},
  };
  for (const auto& test_case : cases) {
    const auto location = ParseFtpUrl(test_case.url, "padrao");
    ASSERT_TRUE(location) << test_case.url;
    EXPECT_EQ(location->host, test_case.host) << test_case.url;
    EXPECT_EQ(location->retr_path, test_case.retr_path) << test_case.url;
  }
}

// No FTP server can answer another scheme: refused, not sent to a host
// named "https:".
TEST(FtpUrlTest, RefusesOtherSchemes) {
  for (const std::string_view url : {"https://example.org/x", "http://H/a", "sftp://H/a"}) {
    const auto location = ParseFtpUrl(url, "padrao");
    ASSERT_FALSE(location) << url;
    EXPECT_EQ(location.error().kind(), ErrorKind::kTransport);
  }
}

TEST(FtpUrlTest, RefusesControlCharacters) {
  // The explicit length 12 keeps the embedded NUL in the string; built from the literal alone, the
  // string would stop before it.
  for (const std::string& url : {std::string("ftp://H/a\r\nDELE b"), std::string("ftp://H/a\nb"),
                                std::string("ftp://H/a\0b", 12), std::string("ftp://H\r/a")}) {
    const auto location = ParseFtpUrl(url, "padrao");
    ASSERT_FALSE(location);
    EXPECT_EQ(location.error().kind(), ErrorKind::kTransport);
    EXPECT_NE(location.error().message().find("caracteres de controle"), std::string::npos);
  }
}

// Feeds `bytes` and returns the first reply completed, if any.
Result<std::optional<FtpReply>> FeedAll(ReplyParser& parser, std::string_view bytes) {
  // Feeding stops at the first error or the first complete reply, so any later bytes are never
  // given to the parser.
  for (const char byte : bytes) {
    auto reply = parser.Feed(byte);
    // An error result and a completed reply both end the loop; an empty optional means the parser
    // needs more bytes.
    if (!reply || *reply) return reply;
  }
  // Every byte was fed without an error or a complete reply, so this is a success that carries no
  // reply.
  return std::nullopt;
}

// " 220 ainda continua" starts with a space, so it does not end the reply. Only "220 pronto" (the
// code followed by a space) does, and the reply text keeps all four lines with their line ends.
// The later "331" line is never read.
TEST(ReplyParserTest, MultiLineReplyEndsAtCodeAndSpace) {
  ReplyParser parser;
  const std::string_view text = "220-Bem-vindo\r\n220-ao servidor\r\n 220 ainda continua\r\n220 pronto\r\n";
  const auto reply = FeedAll(parser, std::string(text) + "331 seguinte\r\n");
  ASSERT_TRUE(reply && *reply);
  EXPECT_EQ((*reply)->code, 220);
  EXPECT_EQ((*reply)->text, text);
}

// A final line may end right after its three digits, with either CRLF or a bare LF.
TEST(ReplyParserTest, FinalLineMayEndRightAfterTheCode) {
  for (const std::string_view line : {"226\r\n", "226\n", "226 ok\n"}) {
    ReplyParser parser;
    const auto reply = FeedAll(parser, line);
    ASSERT_TRUE(reply && *reply) << line;
    EXPECT_EQ((*reply)->code, 226);
  }
}

TEST(ReplyParserTest, ClosedConnectionEndsTheReply) {
  ReplyParser nothing;
  // With no input at all, Finish gives code 0 and empty text.
  EXPECT_EQ(nothing.Finish().code, 0);
  EXPECT_EQ(nothing.Finish().text, "");

  ReplyParser partial_final;
  // This only checks that feeding raised no error; the line never ended, so Finish must close the
  // reply.
  ASSERT_TRUE(FeedAll(partial_final, "421 encerrando"));
  const FtpReply closed = partial_final.Finish();
  EXPECT_EQ(closed.code, 421);
  EXPECT_EQ(closed.text, "421 encerrando");

  // Without a final line the code comes from the start of the text.
  ReplyParser continuation;
  ASSERT_TRUE(FeedAll(continuation, "220-ola\r\nmais"));
  EXPECT_EQ(continuation.Finish().code, 220);

  ReplyParser garbage;
  // "x\r\n" has no leading code, so the reply is ended but its code is 0.
  ASSERT_TRUE(FeedAll(garbage, "x\r\n"));
  EXPECT_EQ(garbage.Finish().code, 0);
}

TEST(ReplyParserTest, DecodesEachLineLossily) {
  ReplyParser parser;
  // The byte 0xE3 is not valid UTF-8 here, so it becomes U+FFFD while the rest of the line is
  // kept.
  const auto reply = FeedAll(parser, "220 S\xE3o Paulo\r\n");
  ASSERT_TRUE(reply && *reply);
  EXPECT_EQ((*reply)->text, "220 S\uFFFDo Paulo\r\n");
}

TEST(ReplyParserTest, BoundsLineLengthAndLineCount) {
  ReplyParser long_line;
  // The line has no terminator and grows past 65536 bytes, so the error comes while it is still
  // being fed.
  const auto too_long = FeedAll(long_line, "220 " + std::string(kMaxReplyLineBytes, 'x'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().Display(),
            "Erro no cliente de transporte: Linha de resposta do servidor FTP excede o limite de 65536 bytes");

  ReplyParser longest_allowed;
  // 4 + 65530 + 2 = 65536 bytes. A line that is exactly at the limit, counting its CRLF, is
  // accepted.
  const auto fits = FeedAll(longest_allowed, "220 " + std::string(kMaxReplyLineBytes - 6, 'x') + "\r\n");
  ASSERT_TRUE(fits && *fits);

  std::string many_lines;
  // This builds 1000 continuation lines and no final line, which exceeds the 1000-line limit.
  for (std::size_t i = 0; i < kMaxReplyLines; ++i) many_lines += "220-linha\r\n";
  ReplyParser endless;
  const auto too_many = FeedAll(endless, many_lines);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().Display(),
            "Erro no cliente de transporte: Resposta do servidor FTP excede o limite de 1000 linhas");

  ReplyParser thousand;
  // Removing one 11-byte "220-linha\r\n" and adding a final line leaves 1000 lines whose last one
  // ends the reply, which passes.
  const auto last_allowed = FeedAll(thousand, many_lines.substr(0, many_lines.size() - 11) + "220 fim\r\n");
  ASSERT_TRUE(last_allowed && *last_allowed);
}

// The port is fifth * 256 + sixth. For example, 195 * 256 + 80 = 50000, and "+4" parses as 4,
// giving 1025. Dropping "h1" and "x" leaves 127,0,0,1,0,21, so the port is 21. With seven numbers,
// 5 * 256 + 6 = 1286. 65535 shifted in 16 bits keeps 65280, and adding 255 gives 65535.
TEST(PasvTest, PortFromFifthAndSixthNumbers) {
  const struct {
    std::string_view reply;
    std::uint16_t port;
  } cases[] = {
      {"227 Entering Passive Mode (10,0,0,5,195,80).\r\n", 50000},
      {"227 ( 127 , 0 , 0 , 1 , +4 , 1 )", 1025},
      // Pieces that are not numbers are dropped before counting.
      {"227 (h1,127,0,0,1,x,0,21)", 21},
      {"227 (1,2,3,4,5,6,7)", 1286},
      // The shift is done in 16 bits.
      {"227 (1,2,3,4,65535,255)", 65535},
  };
  for (const auto& test_case : cases) {
    const auto port = ParsePasvPort(test_case.reply);
    ASSERT_TRUE(port) << test_case.reply;
    EXPECT_EQ(*port, test_case.port) << test_case.reply;
  }
}

// Each error message is a fixed prefix followed by the whole reply. 70000 is not counted as a
// number, which leaves five. A ")" placed before "(" is reported as a missing closing parenthesis.
TEST(PasvTest, MalformedReplies) {
  const struct {
    std::string_view reply;
    std::string_view message;
  } cases[] = {
      {"227 Entering Passive Mode 10,0,0,5,195,80", "Resposta PASV malformada (sem parênteses): "},
      {"227 Entering Passive Mode (10,0,0,5,195,80", "Resposta PASV malformada (sem fecha parêntese): "},
      {"227 Entering Passive Mode (10,0,0,5,195)", "Resposta PASV contém menos de 6 números: "},
      {"227 (10,0,0,5,195,70000)", "Resposta PASV contém menos de 6 números: "},
      {"227 )10,0,0,5,195,80(", "Resposta PASV malformada (sem fecha parêntese): "},
  };
  for (const auto& test_case : cases) {
    const auto port = ParsePasvPort(test_case.reply);
    ASSERT_FALSE(port) << test_case.reply;
    EXPECT_EQ(port.error().kind(), ErrorKind::kTransport);
    EXPECT_EQ(port.error().message(), std::string(test_case.message) + std::string(test_case.reply));
  }
}

// Only code 213 followed by one unsigned decimal that fits in 64 bits gives a size. A sign,
// trailing words, no number, overflow, or any other code gives nullopt.
TEST(SizeReplyTest, OnlyA213WithADecimalGivesASize) {
  const struct {
    FtpReply reply;
    std::optional<std::uint64_t> size;
  } cases[] = {
      {{213, "213 185943\r\n"}, 185943},
      {{213, "213 0\r\n"}, 0},
      {{213, "213 18446744073709551615\r\n"}, UINT64_MAX},
      {{213, "213 18446744073709551616\r\n"}, std::nullopt},  // beyond 64 bits
      {{213, "213 -5\r\n"}, std::nullopt},
      {{213, "213 12 bytes\r\n"}, std::nullopt},
      {{213, "213\r\n"}, std::nullopt},
      {{550, "550 SIZE not allowed in ASCII mode.\r\n"}, std::nullopt},
      {{502, "502 Command not implemented.\r\n"}, std::nullopt},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(ParseSizeReply(test_case.reply), test_case.size) << test_case.reply.text;
  }
}

// Fills `buffer` through its writable spaces with `count` bytes of `byte`;
// returns the failure of the first commit that fails.
Status Receive(TransferBuffer& buffer, std::size_t count, std::uint8_t byte = 'x') {
  // A new space is requested on each pass because one space may be smaller than the remaining
  // count.
  while (count > 0) {
    auto space = buffer.WritableSpace();
    if (!space) return Fail(space.error());
    const std::size_t taken = std::min(count, space->size());
    std::fill_n(space->data(), taken, byte);
    // A failed commit is returned at once, before count is reduced.
    if (auto kept = buffer.Commit(taken); !kept) return kept;
    count -= taken;
  }
  return {};
}

// 10485763 bytes are filled in pieces of at most 300000. Each space starts at base + filled, so
// one allocation holds the whole payload, and Finish returns it at that same address.
TEST(TransferBufferTest, AnnouncedSizeIsReservedOnceAndNeverExceeded) {
  constexpr std::size_t kAnnounced = 10 * 1024 * 1024 + 3;
  auto buffer = TransferBuffer::Make(kAnnounced, kAnnounced);
  ASSERT_TRUE(buffer);
  // Every space lies in one allocation: the payload never moves.
  const std::uint8_t* base = nullptr;
  for (std::size_t filled = 0; filled < kAnnounced;) {
    auto space = buffer->WritableSpace();
    ASSERT_TRUE(space);
    if (base == nullptr) base = space->data();
    EXPECT_EQ(space->data(), base + filled);
    const std::size_t taken = std::min<std::size_t>(space->size(), 300'000);
    ASSERT_TRUE(buffer->Commit(taken));
    filled += taken;
  }
  // Past the announced size only a one-byte probe remains.
  auto probe = buffer->WritableSpace();
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->size(), 1u);
  EXPECT_TRUE(probe->data() < base || probe->data() >= base + kAnnounced);
  EXPECT_TRUE(buffer->Commit(0));
  const auto payload = std::move(*buffer).Finish();
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->size(), kAnnounced);
  EXPECT_EQ(payload->data(), base);
}

// Make takes the announced size and the download limit. 495 of 1000 bytes fails as incomplete.
// 1001 of 1000 fails as more than announced. An announcement of 4097 fails against the 4096 limit.
// With no announcement, 4097 bytes fails, but exactly 4096 passes.
TEST(TransferBufferTest, SizeRulesFailTheTransfer) {
  const std::string prefix = "Erro no cliente de transporte: ";
  // The lambda returns an empty string on success; otherwise it returns the Display text of the
  // first failure from Make, Receive or Finish.
  const auto failure_of = [](Result<TransferBuffer> buffer, std::size_t sent) -> std::string {
    if (!buffer) return buffer.error().Display();
    if (auto received = Receive(*buffer, sent); !received) return received.error().Display();
    auto payload = std::move(*buffer).Finish();
    return payload ? "" : payload.error().Display();
  };
  EXPECT_EQ(failure_of(TransferBuffer::Make(1000, 4096), 495),
            prefix + "Transferência FTP incompleta: o servidor anunciou 1000 bytes, mas a conexão de dados terminou "
                     "após 495");
  EXPECT_EQ(failure_of(TransferBuffer::Make(1000, 4096), 1001),
            prefix + "Transferência FTP maior que o anunciado: o servidor anunciou 1000 bytes e continuou enviando "
                     "dados");
  EXPECT_EQ(failure_of(TransferBuffer::Make(4097, 4096), 0),
            prefix + "O servidor FTP anunciou um arquivo de 4097 bytes, acima do limite de 4096 bytes de um download");
  EXPECT_EQ(failure_of(TransferBuffer::Make(std::nullopt, 4096), 4097),
            prefix + "Transferência FTP interrompida: o servidor não anunciou o tamanho do arquivo e enviou mais de "
                     "4096 bytes, o limite de um download");
  EXPECT_EQ(failure_of(TransferBuffer::Make(std::nullopt, 4096), 4096), "");
  EXPECT_EQ(failure_of(TransferBuffer::Make(4096, 4096), 4096), "");
  EXPECT_EQ(failure_of(TransferBuffer::Make(0, 4096), 0), "");
}

}  // namespace
}  // namespace zelnora::transport
