#include <PgRecordStore/DocStoreRiverPgIndexCustomizer.h>
#include <PgRecordStore/DocStoreRiverPgIndexMapping.h>
#include <PgRecordStore/PgRecordStoreVersion.h>

#include <JsonKit/Json2Variant.h>

#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>

namespace kv::proxy {
namespace {

using tMap = qz::qzVariant::qzVariantMapImpl;
using tList = qz::qzVariant::qzVariantListImpl;
using Entry = DocStoreRiverPgIndexAdapter::IndexMapping::Entry;

qz::qzLogObject Warning() { return qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr()); }
qz::qzLogObject Critical() { return qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr()); }

constexpr const char* kPrefix = "DocStoreRiverPgIndexAdapter: IndexMapping ";

const char* TypeWord(const Entry& entry) {
  switch (entry.type) {
  case qz::qzVariant::INTEGER: return "Integer";
  case qz::qzVariant::REAL: return "Double";
  case qz::qzVariant::STRING: return entry.keyword ? "Keyword" : "Text";
  case qz::qzVariant::BOOL: return "Boolean";
  case qz::qzVariant::DATETIME: return "Date";
  default: return nullptr;
  }
}

std::string Qualified(const std::string& table) {
  return std::string("\"") + DocStoreRiverPgIndexAdapter::IndexMapping::kSchemaPlaceholder + "\".\"" + table +
         "\"";
}

const char* StoredTypeName(const Entry& entry) {
  switch (entry.type) {
  case qz::qzVariant::INTEGER: return "integer";
  case qz::qzVariant::REAL: return "real";
  case qz::qzVariant::STRING: return entry.keyword ? "keyword" : "text";
  case qz::qzVariant::BOOL: return "boolean";
  case qz::qzVariant::MAP: return entry.nested ? "nested" : "object";
  case qz::qzVariant::DATETIME: return "datetime";
  default: return "";
  }
}

bool BoolMember(const tMap& map, const char* key, bool defaultValue) {
  const auto found = map.find(key);
  return found == map.end() ? defaultValue : found->second.toBool();
}

struct LeafType {
  const char* name;
  std::int32_t type;
  bool keyword;
};
constexpr LeafType kLeafTypes[] = {
    {"integer", qz::qzVariant::INTEGER, false}, {"long", qz::qzVariant::INTEGER, false},
    {"short", qz::qzVariant::INTEGER, false},   {"byte", qz::qzVariant::INTEGER, false},
    {"double", qz::qzVariant::REAL, false},     {"float", qz::qzVariant::REAL, false},
    {"boolean", qz::qzVariant::BOOL, false},    {"keyword", qz::qzVariant::STRING, true},
    {"string", qz::qzVariant::STRING, false},   {"text", qz::qzVariant::STRING, false},
    {"date", qz::qzVariant::STRING, false}};

} // namespace

DocStoreRiverPgIndexAdapter::IndexationCustomizerInterface::~IndexationCustomizerInterface() = default;

std::string DocStoreRiverPgIndexAdapter::IndexMapping::ChildTableName(const Entry& entry) {
  const char* word = TypeWord(entry);
  if (!word) return std::string();
  return std::string("_") + word + "_" + std::to_string(entry.fieldId);
}

void DocStoreRiverPgIndexAdapter::IndexMapping::addEntry(Entry entry, const std::string& fullName) {
  if (entry.type != qz::qzVariant::MAP && entry.index) {
    // A type without a value table cannot be indexed at all: it takes no
    // identifier, so the statements never name a table that cannot exist.
    if (!TypeWord(entry)) {
      entry.index = false;
    } else if (mNextFieldId <= kMaxFieldCount) {
      entry.fieldId = static_cast<std::int16_t>(mNextFieldId++);
      const std::string child = ChildTableName(entry);
      const std::string master = Qualified(std::string("Field") + TypeWord(entry));
      const std::string table = Qualified(child);
      mPendingStatements += "CREATE TABLE " + table + " (LIKE " + master + " INCLUDING ALL) INHERITS(" + master +
                            ");\n";
      mPendingStatements += "ALTER TABLE " + table + " ADD CONSTRAINT \"" + child + "_fieldid_check\" CHECK(fieldid = " +
                            std::to_string(entry.fieldId) + ");\n";
      mPendingStatements += "COMMENT ON TABLE " + table + " IS " + qz::pg::ToQuottedAndEscapedString(fullName) + ";\n";
    } else {
      entry.index = false;
      if (mLimitWarning) {
        mLimitWarning = false;
        Critical() << "DocStoreRiverPgIndexAdapter: reach maximum indexable field count, all new fields on this "
                      "index will be ignored";
      }
    }
  }
  std::string key = entry.name;
  mEntries.emplace(std::move(key), std::move(entry));
}

const DocStoreRiverPgIndexAdapter::IndexMapping::Entry*
DocStoreRiverPgIndexAdapter::IndexMapping::findEntry(const std::string& name) const {
  const auto found = mEntries.find(name);
  return found == mEntries.end() ? nullptr : &found->second;
}

bool DocStoreRiverPgIndexAdapter::IndexMapping::readStored(const tMap& stored) {
  mPendingStatements.clear();
  mEntries.clear();
  mLimitWarning = true;
  std::int32_t largest = 0;
  const bool ok = [&] {
    const auto entries = stored.find("entries");
    if (entries == stored.end() || entries->second.getType() != qz::qzVariant::LIST) return true;
    for (const qz::qzVariant& element : entries->second.getList()) {
      if (element.getType() != qz::qzVariant::MAP) {
        Critical() << "DocStoreRiverPgIndexAdapter:  index mapping is corrupeted";
        return false;
      }
      const tMap& object = element.getMap();
      Entry entry;
      const qz::qzVariant name = object.getValue("name", qz::qzVariant());
      if (name.getType() == qz::qzVariant::STRING) entry.name = name.getString();
      entry.dynamic = BoolMember(object, "dynamic", false);
      entry.index = BoolMember(object, "index", false);
      entry.allowTypeMismatch = BoolMember(object, "allowtypemismatch", false);
      entry.range = BoolMember(object, "range", false);
      entry.fieldId = static_cast<std::int16_t>(object.getValue("fieldid", qz::qzVariant(0)).toInteger());
      const qz::qzVariant type = object.getValue("type", qz::qzVariant());
      const std::string typeName = type.getType() == qz::qzVariant::STRING ? type.getString() : std::string();
      if (typeName == "integer") entry.type = qz::qzVariant::INTEGER;
      else if (typeName == "real") entry.type = qz::qzVariant::REAL;
      else if (typeName == "text") entry.type = qz::qzVariant::STRING;
      else if (typeName == "keyword") entry.type = qz::qzVariant::STRING, entry.keyword = true;
      else if (typeName == "boolean") entry.type = qz::qzVariant::BOOL;
      else if (typeName == "object") entry.type = qz::qzVariant::MAP;
      else if (typeName == "nested") entry.type = qz::qzVariant::MAP, entry.nested = true;
      else if (typeName == "datetime") entry.type = qz::qzVariant::DATETIME;
      if (entry.fieldId > largest) largest = entry.fieldId;
      if (!mEntries.empty() && !(mEntries.rbegin()->first < entry.name)) {
        Critical() << "DocStoreRiverPgIndexAdapter: index mapping is corrupeted";
        return false;
      }
      std::string key = entry.name;
      mEntries.emplace_hint(mEntries.end(), std::move(key), std::move(entry));
    }
    return true;
  }();
  mNextFieldId = static_cast<std::uint16_t>(largest + 1);
  return ok;
}

void DocStoreRiverPgIndexAdapter::IndexMapping::writeStored(tMap& stored) const {
  tList entries;
  for (const auto& [name, entry] : mEntries) {
    tMap object;
    if (entry.type != qz::qzVariant::MAP) object["index"] = entry.index;
    object["fieldid"] = static_cast<std::int64_t>(entry.fieldId);
    object["allowtypemismatch"] = entry.allowTypeMismatch;
    object["name"] = entry.name;
    object["type"] = StoredTypeName(entry);
    if (entry.type == qz::qzVariant::INTEGER || entry.type == qz::qzVariant::REAL ||
        entry.type == qz::qzVariant::DATETIME)
      object["range"] = entry.range;
    if (entry.type == qz::qzVariant::MAP) object["dynamic"] = entry.dynamic;
    entries.push_back(qz::qzVariant(std::move(object)));
  }
  stored.clear();
  stored["entries"] = std::move(entries);
}

std::string DocStoreRiverPgIndexAdapter::IndexMapping::buildStoredDocument(
    const std::string& definitionVersion) const {
  tMap document;
  document["mappingdefinitionversion"] = definitionVersion;
  document["indexversion"] = static_cast<std::int64_t>(1);
  writeStored(document["mapping"].setType(qz::qzVariant::MAP).editMap());
  std::string text;
  qz::json::Json2Variant::Convert(document, text, false);
  return text;
}

std::string DocStoreRiverPgIndexAdapter::IndexMapping::getPendingStatementsFor(const std::string& schema) const {
  std::string text = mPendingStatements;
  qz::qzStringUtils::ReplaceAllOccurences(text, kSchemaPlaceholder, schema);
  return text;
}

std::string DocStoreRiverPgIndexAdapter::IndexMapping::buildSaveStatement(const std::string& schema,
                                                                          const std::string& definitionVersion,
                                                                          std::int64_t lastSeq,
                                                                          std::int64_t lastStatUpdateSeq,
                                                                          std::int64_t lastVacuumSeq) const {
  return getPendingStatementsFor(schema) + "UPDATE \"" + schema + "\".\"IndexInfo\" SET mapping=" +
         qz::pg::ToQuottedAndEscapedString(buildStoredDocument(definitionVersion)) +
         "::json, lastseq=" + std::to_string(lastSeq) + ", laststatupdateseq=" + std::to_string(lastStatUpdateSeq) +
         ", lastvacuumseq=" + std::to_string(lastVacuumSeq);
}

void DocStoreRiverPgIndexAdapter::retrieveIndexMappingDefinition(tMap& definition, std::string& version) const {
  definition.clear();
  version.clear();
  if (mCustomizer && mCustomizer->getIndexMappingDefinition(definition, version)) return;
  definition.clear();
  definition["dynamic"] = false;
  version = std::string("__default__") + PgRecordStore::Version::GetDescStringMajorMinorReleaseRevision();
}

void DocStoreRiverPgIndexAdapter::BuildIndexMappingRecurse(IndexMapping& mapping, const std::string& path,
                                                           const tMap& definition, bool insideNested) {
  const qz::qzVariant* properties = nullptr;
  bool dynamic = false;
  bool nested = false;
  bool ownEntry = false;
  for (const auto& [member, value] : definition) {
    if (member == "properties") {
      properties = &value;
    } else if (member == "dynamic") {
      if (value.getType() == qz::qzVariant::BOOL) {
        dynamic = value.toBool();
        ownEntry = true;
      } else {
        Warning() << kPrefix << "invalid 'dynamic' field in '" << path << "'";
      }
    } else if (member == "type") {
      if (value.getType() == qz::qzVariant::STRING) {
        if (value.getString() == "nested") {
          if (insideNested) {
            Warning() << kPrefix << "found 'nested' field in a nested sub tree in '" << path << "'";
          } else {
            const qz::qzVariant flag = definition.getValue("nested", qz::qzVariant(false));
            nested = flag.getType() == qz::qzVariant::BOOL && flag.toBool();
            ownEntry = true;
          }
        } else if (value.getString() != "object") {
          Warning() << kPrefix << "invalid valud for 'type' field type in '" << path << "'";
        }
      } else {
        Warning() << kPrefix << "invalid 'type' field type in '" << path << "'";
        const qz::qzVariant flag = definition.getValue("nested", qz::qzVariant(false));
        if (value.getType() == qz::qzVariant::BOOL && !(flag.getType() == qz::qzVariant::BOOL && flag.toBool()))
          Warning() << kPrefix << "invalid 'nested' field value in '" << path << "'";
      }
    } else {
      Warning() << kPrefix << "unexpected field '" << member << "' in '" << path << "'";
    }
  }
  if (ownEntry) {
    IndexMapping::Entry entry;
    entry.name = path;
    entry.type = qz::qzVariant::MAP;
    entry.dynamic = dynamic;
    entry.nested = nested;
    mapping.addEntry(std::move(entry), path);
  }
  if (!properties) return;
  if (properties->getType() != qz::qzVariant::MAP) {
    Warning() << kPrefix << "invalid field 'properties' in '" << path << "'";
    return;
  }
  for (const auto& [name, field] : properties->getMap()) {
    const std::string child = path.empty() ? name : path + "." + name;
    if (name.empty() || name.find('.') != std::string::npos || field.getType() != qz::qzVariant::MAP) {
      Warning() << kPrefix << "invalid field name '" << child << "' in '" << path << "'";
      continue;
    }
    const tMap& fieldDefinition = field.getMap();
    const auto typeMember = fieldDefinition.find("type");
    const std::string type = typeMember == fieldDefinition.end() ? "object" : typeMember->second.toString();
    if (type == "object" || type == "nested") {
      BuildIndexMappingRecurse(mapping, child, fieldDefinition, insideNested || nested);
      continue;
    }
    const LeafType* leaf = nullptr;
    for (const LeafType& candidate : kLeafTypes)
      if (type == candidate.name) leaf = &candidate;
    if (!leaf) {
      Warning() << kPrefix << "unexpected 'type' value '" << type << "' in '" << child << "'";
      continue;
    }
    IndexMapping::Entry entry;
    entry.name = child;
    entry.type = leaf->type;
    entry.keyword = leaf->keyword;
    entry.index = BoolMember(fieldDefinition, "index", true);
    entry.allowTypeMismatch = BoolMember(fieldDefinition, "allowtypemismatch", true);
    entry.range = BoolMember(fieldDefinition, "range", false);
    mapping.addEntry(std::move(entry), child);
  }
}

} // namespace kv::proxy
