/*
 * Turns snapshot records to and from single-line JSON, and splits a catalog text into records and
 * damage notes. SerializeRecord writes the fields in a fixed order. ParseRecord parses one line
 * while DuplicateKeyWatch refuses repeated keys, then RecordFromJson checks each field's presence
 * and type and stops at the first problem with a Decoding error. ParseCatalogLines runs
 * ParseRecord over each complete line, keeping the good records and a numbered note for each bad
 * line, so one damaged line does not hide the rest.
 */
#include "io/cache/snapshot_catalog.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <optional>
#include <set>
#include <utility>

namespace zelnora {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Top-level keys whose members are checked for duplicates at every depth; nested duplicates under
// any other key are not looked at.
constexpr std::array<std::string_view, 11> kRecordKeys = {
    "snapshot_id", "dataset_id", "uf",        "year",           "month",    "filters",
    "created_at",  "num_rows",   "file_path", "sha256_parquet", "downloads"};

// Every parse failure becomes a Decoding error with one common prefix, so damage notes read alike.
CoreError CatalogError(std::string_view detail) {
  return CoreError::Decoding(fmt::format("Erro ao desserializar catálogo: {}", detail));
}

CoreError InvalidValue(std::string_view key) {
  return CatalogError(fmt::format("valor inválido no campo `{}`", key));
}

bool IsRecordKey(std::string_view key) {
  for (std::string_view known : kRecordKeys) {
    if (key == known) return true;
  }
  return false;
}

// The JSON reader keeps the last of two equal keys; a record is refused
// instead, since one of the two values would be silently lost. Members the
// record does not know are ignored whatever they hold.
class DuplicateKeyWatch {
 public:
  // Always returns true, so the parser keeps every value; the callback only watches the keys.
  bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        // One set of seen keys per open object, so the same name in two sibling objects is not a
        // duplicate.
        open_objects_.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        open_objects_.pop_back();
        break;
      case Json::parse_event_t::key: {
        const auto& key = parsed.get_ref<const std::string&>();
        // A top-level key decides which member the nested keys after it belong to.
        if (depth == kRecordKeyDepth) top_level_key_ = key;
        const bool watched = depth == kRecordKeyDepth || IsRecordKey(top_level_key_);
        // Only the first duplicate found is kept for the message.
        if (watched && !open_objects_.back().insert(key).second && !duplicate_) duplicate_ = key;
        break;
      }
      default:
        break;
    }
    return true;
  }

  const std::optional<std::string>& duplicate() const { return duplicate_; }

 private:
  // The reader's nesting depth of the keys of the record object itself.
  static constexpr int kRecordKeyDepth = 1;

  std::vector<std::set<std::string>> open_objects_;
  std::string top_level_key_;
  std::optional<std::string> duplicate_;
};

// Returns a pointer into object, which is valid only while object lives; a missing key is reported
// by name.
Result<const Json*> Field(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return Fail(CatalogError(fmt::format("campo obrigatório ausente: `{}`", key)));
  return &*found;
}

Result<std::string> TextField(const Json& object, std::string_view key) {
  Result<const Json*> value = Field(object, key);
  if (!value) return Fail(std::move(value.error()));
  // The type is checked first because get<std::string> throws on a non-string.
  if (!(*value)->is_string()) return Fail(InvalidValue(key));
  return (*value)->get<std::string>();
}

Result<UtcTime> TimeField(const Json& object, std::string_view key) {
  Result<std::string> text = TextField(object, key);
  if (!text) return Fail(std::move(text.error()));
  const std::optional<UtcTime> instant = ParseRfc3339(*text);
  if (!instant) return Fail(InvalidValue(key));
  return *instant;
}

Result<std::uint64_t> CountField(const Json& object, std::string_view key) {
  Result<const Json*> value = Field(object, key);
  if (!value) return Fail(std::move(value.error()));
  // Only non-negative integers pass; a negative or fractional count is refused rather than
  // converted.
  if (!(*value)->is_number_unsigned()) return Fail(InvalidValue(key));
  return (*value)->get<std::uint64_t>();
}

Result<std::int32_t> YearField(const Json& object) {
  Result<const Json*> year = Field(object, "year");
  if (!year) return Fail(std::move(year.error()));
  // The reader keeps non-negative integers unsigned and negative ones signed.
  const Json& value = **year;
  // Example: 2024 is unsigned and fits; -5 is signed and above the int32 minimum, so it fits;
  // 3000000000 is unsigned and too large; 1.5 is neither, so it fails.
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
                        : value.is_number_integer() &&
                              value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min();
  if (!fits) return Fail(InvalidValue("year"));
  return value.get<std::int32_t>();
}

Result<std::optional<std::uint8_t>> MonthField(const Json& object) {
  Result<const Json*> month = Field(object, "month");
  if (!month) return Fail(std::move(month.error()));
  // An explicit null means no month, but the key itself must still be present.
  if ((*month)->is_null()) return std::optional<std::uint8_t>();
  // The range checked here is that of a uint8_t, 0 to 255.
  if (!(*month)->is_number_unsigned() || (*month)->get<std::uint64_t>() > std::numeric_limits<std::uint8_t>::max()) {
    return Fail(InvalidValue("month"));
  }
  return std::optional<std::uint8_t>((*month)->get<std::uint8_t>());
}

Result<std::map<std::string, std::string>> FiltersField(const Json& object) {
  Result<const Json*> filters = Field(object, "filters");
  if (!filters) return Fail(std::move(filters.error()));
  if (!(*filters)->is_object()) return Fail(InvalidValue("filters"));
  std::map<std::string, std::string> values;
  // Every filter value must be a string; repeated names inside filters were already refused by
  // DuplicateKeyWatch.
  for (const auto& [name, value] : (*filters)->items()) {
    if (!value.is_string()) return Fail(InvalidValue("filters"));
    values.emplace(name, value.get<std::string>());
  }
  return values;
}

Result<SnapshotDownload> ParseDownload(const Json& object) {
  // Each element of downloads must be an object with uri, sha256, retrieved_at and bytes.
  if (!object.is_object()) return Fail(InvalidValue("downloads"));
  SnapshotDownload download;
  Result<std::string> uri = TextField(object, "uri");
  if (!uri) return Fail(std::move(uri.error()));
  download.uri = std::move(*uri);
  Result<std::string> sha256 = TextField(object, "sha256");
  if (!sha256) return Fail(std::move(sha256.error()));
  download.sha256 = std::move(*sha256);
  Result<UtcTime> retrieved_at = TimeField(object, "retrieved_at");
  if (!retrieved_at) return Fail(std::move(retrieved_at.error()));
  download.retrieved_at = *retrieved_at;
  Result<std::uint64_t> bytes = CountField(object, "bytes");
  if (!bytes) return Fail(std::move(bytes.error()));
  download.bytes = *bytes;
  return download;
}

Result<std::vector<SnapshotDownload>> DownloadsField(const Json& object) {
  Result<const Json*> downloads = Field(object, "downloads");
  if (!downloads) return Fail(std::move(downloads.error()));
  if (!(*downloads)->is_array()) return Fail(InvalidValue("downloads"));
  std::vector<SnapshotDownload> parsed;
  // One bad element fails the whole record, not just that download.
  for (const Json& element : **downloads) {
    Result<SnapshotDownload> download = ParseDownload(element);
    if (!download) return Fail(std::move(download.error()));
    parsed.push_back(std::move(*download));
  }
  return parsed;
}

// Fields are read in a fixed order and the first failure ends the parse, so a message names only
// one problem.
Result<SnapshotRecord> RecordFromJson(const Json& object) {
  if (!object.is_object()) return Fail(CatalogError("cada snapshot deve ser um objeto JSON"));
  SnapshotRecord record;

  Result<std::string> snapshot_id = TextField(object, "snapshot_id");
  if (!snapshot_id) return Fail(std::move(snapshot_id.error()));
  // The id must be text in UUID form; a bad form is reported as an invalid value, not as a missing
  // one.
  const std::optional<Uuid> uuid = ParseUuid(*snapshot_id);
  if (!uuid) return Fail(InvalidValue("snapshot_id"));
  record.snapshot_id = *uuid;

  using TextMember = std::pair<std::string_view, std::string*>;
  // The four plain text members are read in a loop, through pointers into the record.
  for (const auto& [key, target] :
       {TextMember{"dataset_id", &record.key.dataset_id}, TextMember{"uf", &record.key.uf},
        TextMember{"file_path", &record.file_path}, TextMember{"sha256_parquet", &record.sha256_parquet}}) {
    Result<std::string> text = TextField(object, key);
    if (!text) return Fail(std::move(text.error()));
    *target = std::move(*text);
  }

  Result<std::int32_t> year = YearField(object);
  if (!year) return Fail(std::move(year.error()));
  record.key.year = *year;
  Result<std::optional<std::uint8_t>> month = MonthField(object);
  if (!month) return Fail(std::move(month.error()));
  record.key.month = *month;
  Result<std::map<std::string, std::string>> filters = FiltersField(object);
  if (!filters) return Fail(std::move(filters.error()));
  record.key.filters = std::move(*filters);

  Result<UtcTime> created_at = TimeField(object, "created_at");
  if (!created_at) return Fail(std::move(created_at.error()));
  record.created_at = *created_at;
  Result<std::uint64_t> num_rows = CountField(object, "num_rows");
  if (!num_rows) return Fail(std::move(num_rows.error()));
  record.num_rows = *num_rows;
  Result<std::vector<SnapshotDownload>> downloads = DownloadsField(object);
  if (!downloads) return Fail(std::move(downloads.error()));
  record.downloads = std::move(*downloads);
  return record;
}

}  // namespace

std::string SerializeRecord(const SnapshotRecord& record) {
  // ordered_json keeps insertion order, so each line lists the keys in the order written here.
  OrderedJson object = OrderedJson::object();
  object["snapshot_id"] = FormatUuid(record.snapshot_id);
  object["dataset_id"] = record.key.dataset_id;
  object["uf"] = record.key.uf;
  object["year"] = record.key.year;
  // A missing month is written as null, which MonthField reads back as no month.
  object["month"] = record.key.month ? OrderedJson(unsigned{*record.key.month}) : OrderedJson(nullptr);
  object["filters"] = OrderedJson::object();
  // Filters come out in the map's key order, so equal keys always produce identical lines.
  for (const auto& [name, value] : record.key.filters) object["filters"][name] = value;
  object["created_at"] = FormatRfc3339(record.created_at);
  object["num_rows"] = record.num_rows;
  object["file_path"] = record.file_path;
  object["sha256_parquet"] = record.sha256_parquet;
  OrderedJson& downloads = object["downloads"] = OrderedJson::array();
  for (const SnapshotDownload& download : record.downloads) {
    OrderedJson entry = OrderedJson::object();
    entry["uri"] = download.uri;
    entry["sha256"] = download.sha256;
    entry["retrieved_at"] = FormatRfc3339(download.retrieved_at);
    entry["bytes"] = download.bytes;
    downloads.push_back(std::move(entry));
  }
  // Texts are valid UTF-8 (paths are made so before they are recorded);
  // the replacement handler keeps the writer from throwing if one is not.
  return object.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<SnapshotRecord> ParseRecord(std::string_view text) {
  DuplicateKeyWatch watch;
  Json document;
  try {
    // The watch is passed through std::ref so that the state it gathers during the parse can still
    // be read afterwards.
    document = Json::parse(text.begin(), text.end(), std::ref(watch));
  } catch (const Json::exception& failure) {
    // Syntax errors, trailing text included, become catalog errors carrying the library's message.
    return Fail(CatalogError(failure.what()));
  }
  // Checked only after a successful parse and before any field is read.
  if (watch.duplicate()) return Fail(CatalogError(fmt::format("campo duplicado: `{}`", *watch.duplicate())));
  return RecordFromJson(document);
}

CatalogContents ParseCatalogLines(std::string_view text) {
  CatalogContents contents;
  std::size_t line_number = 0;
  // line_number counts every complete line, blank ones included, so each note matches the line's
  // position in the file.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // the torn end of an interrupted append
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++line_number;
    // Lines holding only spaces, tabs or carriage returns are skipped without a note.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    Result<SnapshotRecord> record = ParseRecord(line);
    if (record) {
      contents.records.push_back(std::move(*record));
    } else {
      contents.damage.push_back(fmt::format("linha {}: {}", line_number, record.error().message()));
    }
  }
  return contents;
}

}  // namespace zelnora
