#include "io/cache/snapshot_catalog.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <set>
#include <utility>

namespace zelnora {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

CoreError CatalogError(std::string_view detail) {
  return CoreError::Decoding(fmt::format("Erro ao desserializar catálogo: {}", detail));
}

// The JSON reader keeps the last of two equal keys; a catalog is refused
// instead, since one of the two values would be silently lost. Only the
// catalog's own objects are checked (the top-level object, and the records
// of its "snapshots" array): unknown members are ignored whatever they hold.
class DuplicateKeyWatch {
 public:
  bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects_.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        open_objects_.pop_back();
        break;
      case Json::parse_event_t::key: {
        const auto& key = parsed.get_ref<const std::string&>();
        if (depth == kTopLevelKeyDepth) top_level_key_ = key;
        const bool catalog_object =
            depth == kTopLevelKeyDepth || (depth == kRecordKeyDepth && top_level_key_ == "snapshots");
        if (catalog_object && !open_objects_.back().insert(key).second && !duplicate_) duplicate_ = key;
        break;
      }
      default:
        break;
    }
    return true;
  }

  const std::optional<std::string>& duplicate() const { return duplicate_; }

 private:
  // The reader's nesting depth of the keys of the top-level object and of
  // the objects inside its arrays.
  static constexpr int kTopLevelKeyDepth = 1;
  static constexpr int kRecordKeyDepth = 3;

  std::vector<std::set<std::string>> open_objects_;
  std::string top_level_key_;
  std::optional<std::string> duplicate_;
};

Result<const Json*> Field(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return Fail(CatalogError(fmt::format("campo obrigatório ausente: `{}`", key)));
  return &*found;
}

CoreError InvalidValue(std::string_view key) {
  return CatalogError(fmt::format("valor inválido no campo `{}`", key));
}

Result<std::string> TextField(const Json& object, std::string_view key) {
  Result<const Json*> value = Field(object, key);
  if (!value) return Fail(std::move(value.error()));
  if (!(*value)->is_string()) return Fail(InvalidValue(key));
  return (*value)->get<std::string>();
}

Result<SnapshotRecord> ParseRecord(const Json& object) {
  if (!object.is_object()) return Fail(CatalogError("cada snapshot deve ser um objeto JSON"));
  SnapshotRecord record;

  Result<std::string> snapshot_id = TextField(object, "snapshot_id");
  if (!snapshot_id) return Fail(std::move(snapshot_id.error()));
  const std::optional<Uuid> uuid = ParseUuid(*snapshot_id);
  if (!uuid) return Fail(InvalidValue("snapshot_id"));
  record.snapshot_id = *uuid;

  using TextMember = std::pair<std::string_view, std::string*>;
  for (const auto& [key, target] : {TextMember{"dataset_id", &record.dataset_id}, TextMember{"uf", &record.uf},
                                    TextMember{"file_path", &record.file_path},
                                    TextMember{"sha256_parquet", &record.sha256_parquet}}) {
    Result<std::string> text = TextField(object, key);
    if (!text) return Fail(std::move(text.error()));
    *target = std::move(*text);
  }

  Result<const Json*> year = Field(object, "year");
  if (!year) return Fail(std::move(year.error()));
  // The reader keeps non-negative integers unsigned and negative ones signed.
  const Json& year_value = **year;
  const bool year_fits = year_value.is_number_unsigned()
                             ? year_value.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
                             : year_value.is_number_integer() &&
                                   year_value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min();
  if (!year_fits) return Fail(InvalidValue("year"));
  record.year = year_value.get<std::int32_t>();

  Result<std::string> created_at = TextField(object, "created_at");
  if (!created_at) return Fail(std::move(created_at.error()));
  const std::optional<UtcTime> instant = ParseRfc3339(*created_at);
  if (!instant) return Fail(InvalidValue("created_at"));
  record.created_at = *instant;

  Result<const Json*> num_rows = Field(object, "num_rows");
  if (!num_rows) return Fail(std::move(num_rows.error()));
  if (!(*num_rows)->is_number_unsigned()) return Fail(InvalidValue("num_rows"));
  record.num_rows = (*num_rows)->get<std::uint64_t>();

  return record;
}

}  // namespace

std::string SerializeCatalog(const SnapshotCatalog& catalog) {
  OrderedJson records = OrderedJson::array();
  for (const SnapshotRecord& record : catalog.snapshots) {
    OrderedJson object = OrderedJson::object();
    object["snapshot_id"] = FormatUuid(record.snapshot_id);
    object["dataset_id"] = record.dataset_id;
    object["uf"] = record.uf;
    object["year"] = record.year;
    object["created_at"] = FormatRfc3339(record.created_at);
    object["num_rows"] = record.num_rows;
    object["file_path"] = record.file_path;
    object["sha256_parquet"] = record.sha256_parquet;
    records.push_back(std::move(object));
  }
  OrderedJson document = OrderedJson::object();
  document["snapshots"] = std::move(records);
  // Stored texts are valid UTF-8 (paths are made so before they are
  // recorded); the replacement handler keeps the writer from throwing if
  // one ever is not.
  return document.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<SnapshotCatalog> ParseCatalog(std::string_view text) {
  DuplicateKeyWatch watch;
  Json document;
  try {
    document = Json::parse(text.begin(), text.end(), std::ref(watch));
  } catch (const Json::exception& failure) {
    return Fail(CatalogError(failure.what()));
  }
  if (watch.duplicate()) return Fail(CatalogError(fmt::format("campo duplicado: `{}`", *watch.duplicate())));
  if (!document.is_object()) return Fail(CatalogError("o catálogo deve ser um objeto JSON"));
  Result<const Json*> records = Field(document, "snapshots");
  if (!records) return Fail(std::move(records.error()));
  if (!(*records)->is_array()) return Fail(InvalidValue("snapshots"));

  SnapshotCatalog catalog;
  catalog.snapshots.reserve((*records)->size());
  for (const Json& object : **records) {
    Result<SnapshotRecord> record = ParseRecord(object);
    if (!record) return Fail(std::move(record.error()));
    catalog.snapshots.push_back(std::move(*record));
  }
  return catalog;
}

}  // namespace zelnora
