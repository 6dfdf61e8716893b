#pragma once

#include "PgIndexBatchData.h"

#include <PgRecordStore/DocStoreRiverPgIndexMapping.h>

#include <qzSystem/qzVariant.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::proxy {

/// Walks decoded documents against a field-index mapping and writes the
/// values of their mapped fields as rows of the batch's field tables. Below
/// a dynamic root, members the mapping does not know get entries of their
/// own, added to the mapping given here. Problems never stop the walk: they
/// are kept as texts per document. Holds references to the mapping and the
/// tables, which must outlive it; one thread.
class PgIndexDocumentWalker {
public:
  using tMapping = DocStoreRiverPgIndexAdapter::IndexMapping;

  PgIndexDocumentWalker(tMapping& mapping, tPgIndexFieldTables& tables);

  /// Nested objects are numbered from 1 in every document.
  void walkDocument(std::int64_t docId, const qz::qzVariant::qzVariantMapImpl& document);
  /// The problems of the last document, in the order met.
  const std::vector<std::string>& getProblems() const { return mProblems; }

  static constexpr std::size_t kMaxTextBytes = 10240;
  /// Keyword values are whole btree keys, which hold at most 2704 bytes with
  /// their 12 bytes of headers; a longer value that does not compress would
  /// fail the batch's COPY.
  static constexpr std::size_t kMaxKeywordBytes = 2692;
  static constexpr std::uint32_t kMaxNestedGroups = 16384;

private:
  struct Level {
    std::uint16_t group = 0;
    bool dynamic = false;
  };

  void walkObject(const std::string& path, const qz::qzVariant::qzVariantMapImpl& map);
  void convert(const std::string& path, const tMapping::Entry& entry, const qz::qzVariant& value);
  /// The entry that dynamic mapping makes for `value`, or null when it makes none.
  const tMapping::Entry* addDynamicEntry(const std::string& path, const qz::qzVariant& value);
  void storeSingle(const std::string& path, const tMapping::Entry& entry, const qz::qzVariant& value);
  void storeIntegerRuns(const std::string& path, const tMapping::Entry& entry,
                        const qz::qzVariant::qzVariantListImpl& list);
  void storeRanges(const std::string& path, const tMapping::Entry& entry,
                   const qz::qzVariant::qzVariantListImpl& list);
  /// The field's table with its tuple begun; null when the slot belongs to another field.
  PgIndexFieldTable* table(const tMapping::Entry& entry);
  void writeNullRow(const tMapping::Entry& entry);
  void writeInterval(const tMapping::Entry& entry, std::int64_t low, std::int64_t high);
  void writeInterval(const tMapping::Entry& entry, double low, double high);
  void writeText(const tMapping::Entry& entry, const std::string& text);
  void writeBool(const tMapping::Entry& entry, bool value);
  void problem(std::string text) { mProblems.push_back(std::move(text)); }

  tMapping& mMapping;
  tPgIndexFieldTables& mTables;
  std::int64_t mDocId = 0;
  std::uint32_t mNextGroup = 1;
  std::vector<Level> mLevels;
  std::vector<std::string> mProblems;
};

} // namespace kv::proxy
