#include "engine/fair_manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/provenance_trail.h"
#include "base/rfc3339.h"
#include "base/uuid.h"

namespace zelnora {
namespace {

using namespace std::chrono_literals;

UtcTime At(std::chrono::sys_seconds seconds, std::chrono::nanoseconds fraction = 0ns) {
  return std::chrono::time_point_cast<UtcTime::duration>(seconds + fraction);
}

constexpr std::chrono::sys_seconds kNoon = std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + 12h;

TEST(Rfc3339Test, WritesTheShortestExactFractionAndReadsItBack) {
  struct Case {
    std::chrono::nanoseconds fraction;
    std::string text;
  };
  for (const Case& c : {Case{0ns, "2024-03-09T12:00:00Z"}, Case{120ms, "2024-03-09T12:00:00.120Z"},
                        Case{7us, "2024-03-09T12:00:00.000007Z"}, Case{123456789ns, "2024-03-09T12:00:00.123456789Z"},
                        Case{100ns, "2024-03-09T12:00:00.000000100Z"}}) {
    EXPECT_EQ(FormatRfc3339(At(kNoon, c.fraction)), c.text);
    EXPECT_EQ(ParseRfc3339(c.text), At(kNoon, c.fraction)) << c.text;
  }
  EXPECT_EQ(FormatRfc3339(At(std::chrono::sys_days{std::chrono::year{1969} / 12 / 31} + 23h + 59min + 59s, 5ms)),
            "1969-12-31T23:59:59.005Z");
  EXPECT_EQ(ParseRfc3339("2024-03-09t09:00:00.5-03:00"), At(kNoon, 500ms));
  for (const char* bad : {"2024-03-09T12:00:00", "2024-02-30T12:00:00Z", "2024-03-09T12:00:00.Z", "2024-03-09 12:00:00Z",
                          "2024-03-09T12:00:00Z ", "2024-03-09T24:00:00Z", ""}) {
    EXPECT_FALSE(ParseRfc3339(bad).has_value()) << bad;
  }
}

TEST(UuidTest, DrawsVersion4UuidsInCanonicalForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const Uuid uuid = NewUuidV4().value();
    const std::string text = FormatUuid(uuid);
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos) << text;
    EXPECT_EQ(ParseUuid(text), uuid);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
  EXPECT_EQ(ParseUuid("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0").transform(FormatUuid),
            "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0");
  for (const char* bad : {"0f1e2d3c4b5a-4978-8695-a4b3c2d1e0f0-", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0fg",
                          "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f"}) {
    EXPECT_FALSE(ParseUuid(bad).has_value()) << bad;
  }
}

TEST(FairManifestTest, WritesTheDocumentWithFixedKeyOrder) {
  const std::string kHead = R"({
  "$schema": "https://zelnora.dev/schemas/v1/fair-manifest.json",
  "engine": {
    "name": "zelnora-core",
    "version": "0.1.0",
    "compiler_version": "GNU 12.2.0"
  },
  "execution_metadata": {
    "run_uuid": "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0",
    "timestamp_utc": "2024-03-09T12:00:00.250Z",
    "reproducibility_tier": "StrictDeterministic"
  },
)";
  FairManifest manifest = MakeFairManifest({}, {}).value();
  manifest.run_uuid = *ParseUuid("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0");
  manifest.timestamp_utc = At(kNoon, 250ms);
  manifest.compiler_version = "GNU 12.2.0";
  EXPECT_EQ(FairManifestToJson(manifest).value(), kHead + R"(  "sources": [],
  "pipeline_steps": []
})");

  ProvenanceSource source;
  source.uri = "ftp://espelho.test/São Paulo/\"DO\".dbc";
  source.sha256_raw_payload = std::string(64, 'a');
  source.retrieved_at = At(kNoon);
  manifest.sources = {source};
  manifest.pipeline_steps = {{1, "download", {{"uri", source.uri}, {"bytes", 42}}}};
  EXPECT_EQ(FairManifestToJson(manifest).value(), kHead + R"(  "sources": [
    {
      "source_name": "RawHealthDataPayload",
      "scope": "IngestionPayload",
      "uri": "ftp://espelho.test/São Paulo/\"DO\".dbc",
      "sha256_raw_payload": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "retrieved_at": "2024-03-09T12:00:00Z"
    }
  ],
  "pipeline_steps": [
    {
      "step": 1,
      "operator": "download",
      "details": {
        "bytes": 42,
        "uri": "ftp://espelho.test/São Paulo/\"DO\".dbc"
      }
    }
  ]
})");

  manifest.sources[0].uri = "\xC3(";
  const auto invalid = FairManifestToJson(manifest);
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().kind(), ErrorKind::kValidation);
}

TEST(FairManifestTest, NamesCachedFilesByPercentEncodedFileUris) {
  EXPECT_EQ(FileUri("/tmp/cache dir/uf=SP/año%1.parquet"), "file:///tmp/cache%20dir/uf=SP/a%C3%B1o%251.parquet");
  EXPECT_EQ(FileUri("relativo/x"), "file://" + (std::filesystem::current_path() / "relativo/x").string());
}

TEST(FairManifestTest, EachManifestGetsItsOwnRunAndTheBuildToolchain) {
  const auto before = std::chrono::system_clock::now();
  const FairManifest first = MakeFairManifest({}, {}).value();
  const FairManifest second = MakeFairManifest({}, {}).value();
  EXPECT_NE(first.run_uuid, second.run_uuid);
  EXPECT_GE(first.timestamp_utc, before);
  EXPECT_EQ(first.reproducibility_tier, "StrictDeterministic");
  EXPECT_EQ(first.compiler_version, CompilerIdentification());
  EXPECT_TRUE(first.compiler_version.starts_with("GNU 12.") || first.compiler_version.starts_with("Clang "))
      << first.compiler_version;
}

}  // namespace
}  // namespace zelnora
