#pragma once

#include <PgRecordStore/DocStoreRiverPgIndexAdapter.h>

#include <cstdint>
#include <map>
#include <string>

namespace kv::proxy {

/// Which JSON fields of the documents a field index holds: one entry per
/// object level that declares itself and one per field, keyed by the dotted
/// path from the document root (the root is the empty name), in byte order.
/// Indexed fields get the identifiers 1 to 1024, never reused; each new one
/// also gets the statements that create its child table, pending until the
/// next save. Fields beyond the limit stay, not indexed, so that they are
/// recognised and ignored. One thread at a time.
class PGRECORDSTORE_EXPORT DocStoreRiverPgIndexAdapter::IndexMapping {
public:
  static constexpr int kMaxFieldCount = 1024;
  /// Stands for the schema name in the pending statements.
  static constexpr const char* kSchemaPlaceholder = "__SCHEMA_NAME__";

  struct Entry {
    std::string name;         ///< dotted path; empty for the root
    std::int16_t fieldId = 0; ///< 1 to 1024 for an indexed field, else 0
    std::int32_t type = 0;    ///< variant type code: 1, 2, 3, 4, 10 (object), 14, 0 unknown
    bool range = false;
    bool keyword = false;
    bool dynamic = false;
    bool nested = false;
    bool index = false;
    bool allowTypeMismatch = false;
  };
  using tEntries = std::map<std::string, Entry, std::less<>>;

  /// Gives an indexed leaf the next identifier and its child table's
  /// statements (the CRITICAL line once when the limit is reached), then
  /// inserts it. An entry of an existing name replaces nothing.
  void addEntry(Entry entry, const std::string& fullName);
  /// Null when no entry has that name. The pointer stays valid while entries
  /// are added.
  const Entry* findEntry(const std::string& name) const;

  const tEntries& getEntries() const { return mEntries; }
  const std::string& getPendingStatements() const { return mPendingStatements; }
  void clearPendingStatements() { mPendingStatements.clear(); }
  std::uint16_t getNextFieldId() const { return mNextFieldId; }

  /// Replaces the mapping by the stored "mapping" object; false after a
  /// CRITICAL line when an element is not an object or the names are not in
  /// strictly increasing order (the entries read before it are kept).
  bool readStored(const qz::qzVariant::qzVariantMapImpl& stored);
  /// The stored "mapping" object: {"entries": [...]}.
  void writeStored(qz::qzVariant::qzVariantMapImpl& stored) const;
  /// The whole stored document ("indexversion" 1) as compact JSON.
  std::string buildStoredDocument(const std::string& definitionVersion) const;
  /// The save text: the pending statements for `schema`, then the UPDATE of
  /// "IndexInfo" with the stored document and the three sequences.
  std::string buildSaveStatement(const std::string& schema, const std::string& definitionVersion,
                                 std::int64_t lastSeq, std::int64_t lastStatUpdateSeq,
                                 std::int64_t lastVacuumSeq) const;
  /// The pending statements with the schema name in place of the placeholder.
  std::string getPendingStatementsFor(const std::string& schema) const;

  /// The name of a field's child table ("_Keyword_12"); empty for a type without one.
  static std::string ChildTableName(const Entry& entry);

private:
  std::string mPendingStatements;
  tEntries mEntries;
  std::uint16_t mNextFieldId = 1;
  bool mLimitWarning = true;
};

} // namespace kv::proxy
