/*
 * Turns a decoded document into rows of binary COPY data, kept in one table per field identifier.
 * walkDocument starts at the root entry; walkObject and convert then call each other down the tree
 * until convert hands a leaf to a store method, which checks and converts the value and passes it
 * to a write method. Every write goes through table(), which begins the tuple with the current
 * document and group. The group and the dynamic flag travel on the mLevels stack, while entries
 * made by dynamic mapping stay in the shared mapping.
 */
#include "PgIndexDocumentWalker.h"

#include <qzSystem/qzStringUtils.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kv::proxy {
namespace {

using tMap = qz::qzVariant::qzVariantMapImpl;
using tList = qz::qzVariant::qzVariantListImpl;
using Type = qz::qzVariant::Type;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The index database holds UTF-8 text without NUL characters. A value or a
// field name that it refuses would fail the COPY, and so the whole batch
// each time the river retries it: such a value is left out of the index.
bool IsDatabaseText(const std::string& text) {
  return text.empty() ||
         (std::memchr(text.data(), '\0', text.size()) == nullptr && qz::qzStringUtils::IsUtf8String(text));
}

} // namespace

PgIndexDocumentWalker::PgIndexDocumentWalker(tMapping& mapping, tPgIndexFieldTables& tables)
    : mMapping(mapping), mTables(tables) {}

// The previous document's problems are cleared here, so the caller has to read them before the
// next walk. The field tables are not reset: rows of successive documents add up in them.
void PgIndexDocumentWalker::walkDocument(std::int64_t docId, const tMap& document) {
  mDocId = docId;
  mNextGroup = 1;
  mProblems.clear();
  mLevels.clear();
  // The root entry is stored under the empty path. Without it, or when it is not a MAP, walkObject
  // returns at once and the document gives neither rows nor problems.
  const tMapping::Entry* root = mMapping.findEntry(std::string());
  Level level;
  level.dynamic = root && root->dynamic;
  mLevels.push_back(level);
  walkObject(std::string(), document);
}

void PgIndexDocumentWalker::walkObject(const std::string& path, const tMap& map) {
  const tMapping::Entry* entry = mMapping.findEntry(path);
  if (!entry || entry->type != qz::qzVariant::MAP) return;
  // A copy of the parent's level, so a plain object inside a nested one keeps its group and the
  // dynamic flag passes down unchanged.
  Level level = mLevels.back();
  if (entry->nested) {
    // Group 0 means outside any nested object. A row has room for one group only, so a nested
    // object below another is skipped with its whole subtree.
    if (level.group != 0) {
      problem("Two level of nested " + Quoted(path));
      return;
    }
    // The counter is wider than the stored group, so counting past the limit does not wrap to a
    // used number. Groups 1 to 16383 are accepted and fit the signed short that table() writes;
    // later nested objects are dropped.
    const std::uint32_t group = mNextGroup++;
    if (group >= kMaxNestedGroups) {
      problem("Too many nested entries");
      return;
    }
    level.group = static_cast<std::uint16_t>(group);
  }
  mLevels.push_back(level);
  for (const auto& [key, value] : map) {
    const std::string child = path.empty() ? key : path + "." + key;
    const tMapping::Entry* field = mMapping.findEntry(child);
    if (!field && mLevels.back().dynamic) {
      if (!IsDatabaseText(key)) {
        problem("invalid field name " + Quoted(child) + " ignore it");
        continue;
      }
      field = addDynamicEntry(child, value);
    }
    if (field) convert(child, *field, value);
  }
  mLevels.pop_back();
}

const PgIndexDocumentWalker::tMapping::Entry* PgIndexDocumentWalker::addDynamicEntry(const std::string& path,
                                                                                     const qz::qzVariant& value) {
  Type type = value.getType();
  if (type == qz::qzVariant::UNKNOWN) {
    problem("Could not deduce type of null field from " + Quoted(path) + " ignore the value");
    return nullptr;
  }
  if (type == qz::qzVariant::LIST) {
    const tList& list = value.getList();
    // A list takes the type of its first non-null element: [null, 2.5, "a"] makes a REAL field. An
    // empty or all-null list makes no entry and records no problem, so a later document can still
    // decide the type.
    const auto first = std::find_if(list.begin(), list.end(), [](const qz::qzVariant& v) { return !v.isNull(); });
    if (first == list.end()) return nullptr;
    if (first->getType() == qz::qzVariant::LIST) {
      problem("List of List is not supported for field " + Quoted(path));
      return nullptr;
    }
    type = first->getType();
  }
  tMapping::Entry entry;
  entry.name = path;
  entry.type = type;
  entry.index = true;
  entry.allowTypeMismatch = true;
  mMapping.addEntry(std::move(entry), path);
  return mMapping.findEntry(path);
}

void PgIndexDocumentWalker::convert(const std::string& path, const tMapping::Entry& entry,
                                    const qz::qzVariant& value) {
  if (entry.type == qz::qzVariant::MAP) {
    switch (value.getType()) {
    case qz::qzVariant::UNKNOWN: return;
    case qz::qzVariant::MAP: walkObject(path, value.getMap()); return;
    case qz::qzVariant::LIST:
      // Each object of the list is walked under the same path. If that path is nested, three
      // objects take three groups, for example 1, 2 and 3, which keeps the members of one apart
      // from those of another.
      for (const qz::qzVariant& element : value.getList()) {
        if (element.getType() == qz::qzVariant::MAP) walkObject(path, element.getMap());
        else if (!element.isNull()) problem("unexpected list entry for " + Quoted(path));
      }
      return;
    default: problem("object or object list expected for " + Quoted(path)); return;
    }
  }
  // A stored mapping is outside input: an identifier beyond the slots has no table.
  if (!entry.index || entry.type == qz::qzVariant::UNKNOWN || entry.fieldId <= 0 ||
      entry.fieldId > tMapping::kMaxFieldCount)
    return;
  if (value.getType() != qz::qzVariant::LIST) {
    storeSingle(path, entry, value);
    return;
  }
  const tList& list = value.getList();
  if (list.empty()) return;
  // Tested before the type: an INTEGER range field needs its list read as pairs, and
  // storeIntegerRuns would sort the bounds.
  if (entry.range) {
    storeRanges(path, entry, list);
  } else if (entry.type == qz::qzVariant::INTEGER) {
    storeIntegerRuns(path, entry, list);
  } else {
    for (const qz::qzVariant& element : list) {
      if (element.getType() == qz::qzVariant::LIST) problem("List of List is not supported for field " + Quoted(path));
      else storeSingle(path, entry, element);
    }
  }
}

void PgIndexDocumentWalker::storeSingle(const std::string& path, const tMapping::Entry& entry,
                                        const qz::qzVariant& value) {
  if (value.isNull()) {
    writeNullRow(entry);
    return;
  }
  const qz::qzVariant* stored = &value;
  qz::qzVariant converted;
  if (value.getType() != entry.type) {
    if (!entry.allowTypeMismatch) {
      problem("Invalid type for field " + Quoted(path) + " ignore it");
      return;
    }
    if (!value.convertLosslessTo(static_cast<Type>(entry.type), converted)) {
      problem("Could not convert data of field " + Quoted(path));
      return;
    }
    stored = &converted;
  }
  switch (entry.type) {
  // A single number is stored as an interval with equal ends, 7 as (7, 7), so it shares the
  // columns of runs and ranges.
  case qz::qzVariant::INTEGER: writeInterval(entry, stored->toInteger(), stored->toInteger()); return;
  case qz::qzVariant::REAL: writeInterval(entry, stored->toReal(), stored->toReal()); return;
  case qz::qzVariant::STRING: {
    const std::string& text = stored->getString();
    // The limits count bytes, not characters, and are inclusive: a keyword of 2692 bytes passes,
    // one of 2693 is reported and left out.
    if (text.size() > (entry.keyword ? kMaxKeywordBytes : kMaxTextBytes))
      problem("string too long for field " + Quoted(path) + " ignore it");
    else if (!IsDatabaseText(text))
      problem("Could not convert data of field " + Quoted(path));
    else
      writeText(entry, text);
    return;
  }
  case qz::qzVariant::BOOL: writeBool(entry, stored->toBool()); return;
  default: problem("Unhandle type for field " + Quoted(path) + " ignore it"); return;
  }
}

// Packs the list into fewer rows by sorting it and joining neighbours and duplicates: [3, 1, 2, 2,
// 7] becomes (1, 3) and (7, 7). A run is written when a value does not extend it, when an element
// fails, and after the loop for the last one.
void PgIndexDocumentWalker::storeIntegerRuns(const std::string& path, const tMapping::Entry& entry,
                                             const tList& list) {
  std::vector<qz::qzVariant> sorted(list.begin(), list.end());
  std::sort(sorted.begin(), sorted.end());
  bool open = false;
  std::int64_t first = 0;
  std::int64_t last = 0;
  const auto close = [&] {
    if (open) writeInterval(entry, first, last);
    open = false;
  };
  for (const qz::qzVariant& element : sorted) {
    std::int64_t v = 0;
    if (element.getType() == qz::qzVariant::INTEGER) {
      v = element.toInteger();
    } else {
      qz::qzVariant converted;
      if (!entry.allowTypeMismatch) {
        problem("Invalid type for field " + Quoted(path) + " ignore it");
        close();
        continue;
      }
      if (!element.convertLosslessTo(qz::qzVariant::INTEGER, converted)) {
        problem("Could not convert data of field " + Quoted(path));
        close();
        continue;
      }
      v = converted.toInteger();
    }
    // Sorted integers only grow; converted elements sort apart from them
    // and may step back, which starts a run of their own.
    const bool extends = open && (v == last || (last != std::numeric_limits<std::int64_t>::max() && v == last + 1));
    if (!extends) {
      close();
      open = true;
      first = v;
    }
    // This may be the largest int64, which is why the test above compares before adding 1: the sum
    // would overflow.
    last = v;
  }
  close();
}

// Reads the list as low and high pairs: [1, 5, 10, 20] becomes (1, 5) and (10, 20). With an odd
// size the pairing is unclear, so the entire list is dropped, while a bad pair costs only itself.
void PgIndexDocumentWalker::storeRanges(const std::string& path, const tMapping::Entry& entry, const tList& list) {
  if (list.size() % 2 != 0) {
    problem("List of range values should have an even size for field " + Quoted(path));
    return;
  }
  const auto target = static_cast<Type>(entry.type);
  for (std::size_t i = 0; i < list.size(); i += 2) {
    qz::qzVariant bounds[2] = {list[i], list[i + 1]};
    bool dropped = false;
    for (qz::qzVariant& bound : bounds) {
      // Null bounds skip conversion. A pair with one null therefore has two different types and is
      // refused below, while two nulls give a null row for INTEGER and REAL.
      if (bound.isNull() || bound.getType() == target) continue;
      if (!entry.allowTypeMismatch) {
        problem("Invalid type for field " + Quoted(path) + " ignore it");
        dropped = true;
        break;
      }
      qz::qzVariant converted;
      if (bound.convertLosslessTo(target, converted)) bound.swap(converted);
      else problem("Could not convert data of field " + Quoted(path));
    }
    if (dropped) continue;
    if (bounds[0].getType() != bounds[1].getType()) {
      problem("type mismatch for range values for field " + Quoted(path));
      continue;
    }
    // Bounds that kept another type after a failed conversion have no value
    // to store (their problem is already recorded).
    if (!bounds[0].isNull() && bounds[0].getType() != target) continue;
    if (bounds[0].isNull() && (target == qz::qzVariant::INTEGER || target == qz::qzVariant::REAL)) {
      writeNullRow(entry);
    } else if (target == qz::qzVariant::INTEGER) {
      writeInterval(entry, bounds[0].toInteger(), bounds[1].toInteger());
    } else if (target == qz::qzVariant::REAL) {
      writeInterval(entry, bounds[0].toReal(), bounds[1].toReal());
    } else {
      problem("Unhandle type for field " + Quoted(path) + " ignore it");
    }
  }
}

// The begun tuple already holds document, group and field identifier; the caller has to add the
// value columns and the tuple end. The identifier can index the array because convert lets through
// only 1 to kMaxFieldCount.
PgIndexFieldTable* PgIndexDocumentWalker::table(const tMapping::Entry& entry) {
  std::unique_ptr<PgIndexFieldTable>& slot = mTables[static_cast<std::size_t>(entry.fieldId)];
  if (!slot) slot = std::make_unique<PgIndexFieldTable>(entry);
  // Two fields of one identifier (a corrupted stored mapping) would mix
  // their rows in one table: the first field met keeps it.
  if (slot->entry.name != entry.name) return nullptr;
  ++slot->rows;
  *slot->buffer.writer << qz::pg::pgStreamTupleBegin{} << static_cast<long long>(mDocId)
                       << static_cast<short>(mLevels.back().group) << static_cast<short>(entry.fieldId);
  return slot.get();
}

void PgIndexDocumentWalker::writeNullRow(const tMapping::Entry& entry) {
  PgIndexFieldTable* t = table(entry);
  if (!t) return;
  // Has to agree with the test in PgIndexFieldTable, which announces 5 columns for these types and
  // 4 for the others: table() writes three, leaving two or one to fill here.
  const bool interval = entry.type == qz::qzVariant::INTEGER || entry.type == qz::qzVariant::REAL ||
                        entry.type == qz::qzVariant::DATETIME;
  *t->buffer.writer << qz::pg::pgStreamNull{};
  if (interval) *t->buffer.writer << qz::pg::pgStreamNull{};
  *t->buffer.writer << qz::pg::pgStreamTupleEnd{};
}

void PgIndexDocumentWalker::writeInterval(const tMapping::Entry& entry, std::int64_t low, std::int64_t high) {
  if (PgIndexFieldTable* t = table(entry))
    *t->buffer.writer << static_cast<long long>(low) << static_cast<long long>(high) << qz::pg::pgStreamTupleEnd{};
}

void PgIndexDocumentWalker::writeInterval(const tMapping::Entry& entry, double low, double high) {
  if (PgIndexFieldTable* t = table(entry)) *t->buffer.writer << low << high << qz::pg::pgStreamTupleEnd{};
}

void PgIndexDocumentWalker::writeText(const tMapping::Entry& entry, const std::string& text) {
  if (PgIndexFieldTable* t = table(entry)) *t->buffer.writer << text << qz::pg::pgStreamTupleEnd{};
}

void PgIndexDocumentWalker::writeBool(const tMapping::Entry& entry, bool value) {
  if (PgIndexFieldTable* t = table(entry)) *t->buffer.writer << value << qz::pg::pgStreamTupleEnd{};
}

} // namespace kv::proxy
