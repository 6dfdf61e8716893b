/*
 * Sorts the attribute records first and only then stores their addresses in the index, because
 * sorting moves records and would leave earlier pointers on the wrong ones.
 */
#include "AttributeNameIndex.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>

namespace kv::kvimpl {

void AttributeNameIndex::Build(std::vector<tAttributeInfo>& records, tIndex& index) {
  index.clear();
  for (tAttributeInfo& record : records)
    if (record.mLabel.isEmpty()) record.mLabel = record.mName;
  std::stable_sort(records.begin(), records.end(), &tAttributeInfo::OrderOperator);
  for (const tAttributeInfo& record : records) {
    if (!index.emplace(record.mName, &record).second)
      qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr())
          << "Two attributes have the same db name '" << record.mName.toStdString() << "'";
  }
  // Labels wait until every db name is indexed, so a db name wins whatever the sort order: with
  // records A (label B) and B (label B), "B" finds record B and A's label becomes "A".
  for (tAttributeInfo& record : records) {
    if (record.mLabel == record.mName) continue;
    const auto [holder, inserted] = index.emplace(record.mLabel, &record);
    if (inserted) continue;
    qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr())
        << "Display name '" << record.mLabel.toStdString() << "' of attributes '" << record.mName.toStdString()
        << "' is already used by '" << holder->second->mName.toStdString() << "' fallback to dbname";
    record.mLabel = record.mName;
  }
}

} // namespace kv::kvimpl
