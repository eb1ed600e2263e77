/*
 * Tests the pieces a FAIR provenance manifest is built from, then the manifest itself. The pieces
 * are RFC 3339 time text, version 4 UUIDs, and percent-encoded file URIs for cached files. The
 * manifest tests cover its JSON-LD output with a fixed key order, rejection of text that is not
 * UTF-8, and combining per-file manifests into one run. They also check the fresh run identity,
 * timestamp and compiler stamp each new manifest gets.
 */
#include "engine/fair_manifest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

#include "engine/provenance_trail.h"
#include "base/rfc3339.h"
#include "base/uuid.h"

namespace zelnora {
namespace {

using namespace std::chrono_literals;

// Adds the sub-second part and casts to UtcTime's duration; the 123456789 ns case round-trips, so
// that duration must keep nanoseconds.
UtcTime At(std::chrono::sys_seconds seconds, std::chrono::nanoseconds fraction = 0ns) {
  return std::chrono::time_point_cast<UtcTime::duration>(seconds + fraction);
}

// A whole-second base instant, so each case's fraction alone decides the digits written.
constexpr std::chrono::sys_seconds kNoon = std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + 12h;

TEST(Rfc3339Test, WritesTheShortestExactFractionAndReadsItBack) {
  struct Case {
    std::chrono::nanoseconds fraction;
    std::string text;
  };
  // Fractions are written in groups of three digits, as milli-, micro- or nanoseconds, whichever
  // is exact: 120 ms gives ".120", not ".12", and 100 ns gives ".000000100". Whole seconds get no
  // fraction.
  for (const Case& c : {Case{0ns, "2024-03-09T12:00:00Z"}, Case{120ms, "2024-03-09T12:00:00.120Z"},
                        Case{7us, "2024-03-09T12:00:00.000007Z"}, Case{123456789ns, "2024-03-09T12:00:00.123456789Z"},
                        Case{100ns, "2024-03-09T12:00:00.000000100Z"}}) {
    EXPECT_EQ(FormatRfc3339(At(kNoon, c.fraction)), c.text);
    EXPECT_EQ(ParseRfc3339(c.text), At(kNoon, c.fraction)) << c.text;
  }
  // One second before the epoch plus 5 ms prints as 59.005, so the fraction counts forward from
  // the earlier whole second.
  EXPECT_EQ(FormatRfc3339(At(std::chrono::sys_days{std::chrono::year{1969} / 12 / 31} + 23h + 59min + 59s, 5ms)),
            "1969-12-31T23:59:59.005Z");
  // Parsing accepts a lower-case 't', a one-digit fraction and an offset: 09:00 at −03:00 is 12:00
  // UTC.
  EXPECT_EQ(ParseRfc3339("2024-03-09t09:00:00.5-03:00"), At(kNoon, 500ms));
  // Refused: no offset, a day past the month's end, a dot with no digits, a space for T, trailing
  // text, hour 24 and empty input.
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
    // Offset 14 holds the version digit; offset 19 holds the variant, which must be 8, 9, a or b.
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos) << text;
    EXPECT_EQ(ParseUuid(text), uuid);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
  // Parsing accepts upper-case hex, and formatting always writes lower case.
  EXPECT_EQ(ParseUuid("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0").transform(FormatUuid),
            "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0");
  // Refused: hyphens out of place, a non-hex digit and one digit short.
  for (const char* bad : {"0f1e2d3c4b5a-4978-8695-a4b3c2d1e0f0-", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0fg",
                          "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f"}) {
    EXPECT_FALSE(ParseUuid(bad).has_value()) << bad;
  }
}

TEST(FairManifestTest, WritesAJsonLdDocumentWithFixedKeyOrder) {
  // Run identity, time and compiler are then overwritten so the serialised text is fixed.
  FairManifest manifest = MakeFairManifest({}, {}).value();
  manifest.run_uuid = *ParseUuid("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0");
  manifest.timestamp_utc = At(kNoon, 250ms);
  manifest.compiler_version = "GNU 12.2.0";
  ProvenanceSource source;
  source.uri = "ftp://espelho.test/São Paulo/\"DO\".dbc";
  source.sha256_raw_payload = std::string(64, 'a');
  source.retrieved_at = At(kNoon);
  manifest.sources = {source};
  manifest.pipeline_steps = {{1, "download", {{"uri", source.uri}, {"bytes", 42}}, {source.uri}, At(kNoon)},
                             {2, "dbf_decode", {{"rows", 3}}, {source.uri}, std::nullopt}};
  manifest.request = {"datasus.sinan", std::nullopt, {2021, 2022}, 3, {{"disease", "ZIKA"}}};

  // The output ends without a newline.
  const std::string text = FairManifestToJson(manifest).value();
  EXPECT_FALSE(text.ends_with("\n"));
  const auto document = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : document.items()) keys.push_back(key);
  // Top-level keys come out in this fixed order, not sorted; the ordered parser keeps the
  // document's order, so the comparison sees it.
  EXPECT_EQ(keys, (std::vector<std::string>{"@context", "@id", "@type", "$schema", "engine", "execution_metadata",
                                            "sources", "pipeline_steps", "request"}));
  EXPECT_EQ(document["@context"]["prov"], "http://www.w3.org/ns/prov#");
  EXPECT_EQ(document["@id"], "urn:uuid:0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0");
  EXPECT_EQ(document["@type"], "prov:Entity");
  EXPECT_EQ(document["$schema"], "https://zelnora.dev/schemas/v1/fair-manifest.json");
  EXPECT_EQ(document["engine"].dump(),
            R"({"@type":"prov:SoftwareAgent","name":"zelnora-core","version":"0.1.0","compiler_version":"GNU 12.2.0"})");
  EXPECT_EQ(document["execution_metadata"].dump(),
            R"({"run_uuid":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0","timestamp_utc":"2024-03-09T12:00:00.250Z",)"
            R"("reproducibility_tier":"StrictDeterministic"})");
  // A whole-second time prints without a fraction, and the quotes inside the URI are escaped.
  EXPECT_EQ(document["sources"].dump(),
            R"([{"@type":"prov:Entity","source_name":"RawHealthDataPayload","scope":"IngestionPayload",)"
            R"("uri":"ftp://espelho.test/São Paulo/\"DO\".dbc","sha256_raw_payload":")" + std::string(64, 'a') +
                R"(","retrieved_at":"2024-03-09T12:00:00Z"}])");
  // The details object prints "bytes" before "uri" even though "uri" was given first, so its keys
  // come out sorted.
  EXPECT_EQ(document["pipeline_steps"][0].dump(),
            R"({"@type":"prov:Activity","step":1,"operator":"download",)"
            R"("details":{"bytes":42,"uri":"ftp://espelho.test/São Paulo/\"DO\".dbc"},)"
            R"("used":["ftp://espelho.test/São Paulo/\"DO\".dbc"],"ended_at":"2024-03-09T12:00:00Z"})");
  EXPECT_FALSE(document["pipeline_steps"][1].contains("ended_at"));
  // A missing jurisdiction is written as null rather than left out.
  EXPECT_EQ(document["request"].dump(),
            R"({"source_id":"datasus.sinan","jurisdiction":null,"years":[2021,2022],"month":3,)"
            R"("filters":{"disease":"ZIKA"}})");
  // Pretty-printed with two spaces, members one a line.
  EXPECT_TRUE(text.starts_with("{\n  \"@context\": {\n    \"@version\": 1.1,\n")) << text.substr(0, 80);

  // Bytes that are not valid UTF-8 make serialisation return a Validation error instead of text.
  manifest.sources[0].uri = "\xC3(";
  const auto invalid = FairManifestToJson(manifest);
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().kind(), ErrorKind::kValidation);
}

TEST(FairManifestTest, CombinedManifestListsEveryPartInOrderUnderANewRun) {
  // Each part is one file's manifest with a download step and a decode step, both numbered from 1.
  const auto part = [](std::string uri) {
    ProvenanceSource source;
    source.uri = uri;
    return MakeFairManifest({source}, {{1, "download", {}, {uri}, std::nullopt}, {2, "dbf_decode", {}, {uri}, {}}},
                            {"datasus.sih", "SP", {2021}, 1, {}})
        .value();
  };
  const std::vector<FairManifest> parts = {part("ftp://a/RDSP2101.dbc"), part("ftp://a/RDSP2201.dbc")};
  // Sources are concatenated in part order, and steps are renumbered 1 to 4 across parts. The
  // third step is the second part's download and still names its own file. The combined manifest
  // takes the request passed here and a run UUID distinct from both parts.
  const FairManifest combined = CombineManifests(parts, {"datasus.sih", "SP", {2021, 2022}, 1, {}}).value();
  ASSERT_EQ(combined.sources.size(), 2u);
  EXPECT_EQ(combined.sources[1].uri, "ftp://a/RDSP2201.dbc");
  ASSERT_EQ(combined.pipeline_steps.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(combined.pipeline_steps[i].step, i + 1);
  EXPECT_EQ(combined.pipeline_steps[2].used, std::vector<std::string>{"ftp://a/RDSP2201.dbc"});
  EXPECT_EQ(combined.request.years, (std::vector<std::uint16_t>{2021, 2022}));
  EXPECT_NE(combined.run_uuid, parts[0].run_uuid);
  EXPECT_NE(combined.run_uuid, parts[1].run_uuid);
}

TEST(FairManifestTest, NamesCachedFilesByPercentEncodedFileUris) {
  // A space becomes %20, the two UTF-8 bytes of ñ become %C3%B1 and a literal % becomes %25, while
  // '/' and '=' are kept.
  EXPECT_EQ(FileUri("/tmp/cache dir/uf=SP/año%1.parquet"), "file:///tmp/cache%20dir/uf=SP/a%C3%B1o%251.parquet");
  // A relative path is first made absolute against the current directory.
  EXPECT_EQ(FileUri("relativo/x"), "file://" + (std::filesystem::current_path() / "relativo/x").string());
}

TEST(FairManifestTest, EachManifestGetsItsOwnRunAndTheBuildToolchain) {
  const auto before = std::chrono::system_clock::now();
  const FairManifest first = MakeFairManifest({}, {}).value();
  const FairManifest second = MakeFairManifest({}, {}).value();
  EXPECT_NE(first.run_uuid, second.run_uuid);
  // The timestamp is taken when the manifest is made, so it is not earlier than the instant read
  // just before.
  EXPECT_GE(first.timestamp_utc, before);
  EXPECT_EQ(first.reproducibility_tier, "StrictDeterministic");
  EXPECT_EQ(first.compiler_version, CompilerIdentification());
  EXPECT_TRUE(first.compiler_version.starts_with("GNU 12.") || first.compiler_version.starts_with("Clang "))
      << first.compiler_version;
}

}  // namespace
}  // namespace zelnora
