#pragma once

// Where the list tools put a row of an ordered list: in the list frame's
// layout, before its closing spacer, and in the tool's row list at the
// same place. Internal to the library; GUI thread only.

#include <QBoxLayout>

#include <algorithm>
#include <iterator>
#include <list>

namespace kv::client::impl {

/// Inserts the row at the list position `order`; an unknown position
/// (`notFound`) puts it last.
template <class Row>
void PlaceRow(QBoxLayout* layout, std::list<Row*>& rows, Row* row, unsigned int order,
              unsigned int notFound) {
  const int last = layout->count() - 1;
  const int index = order == notFound ? last : std::min(static_cast<int>(order), last);
  layout->insertWidget(std::max(index, 0), row);
  auto position = rows.begin();
  std::advance(position,
               std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), rows.size()));
  rows.insert(position, row);
}

/// Moves the first row bound to `id` to the list position `order`; false
/// when no row shows the id or the position is unknown.
template <class Row, class Id>
bool MoveRow(QBoxLayout* layout, std::list<Row*>& rows, const Id& id, unsigned int order,
             unsigned int notFound) {
  if (order == notFound) return false;
  const auto found = std::find_if(rows.begin(), rows.end(),
                                  [&id](const Row* row) { return row->getObjectGroupId() == id; });
  if (found == rows.end()) return false;
  Row* row = *found;
  rows.erase(found);
  layout->removeWidget(row);
  PlaceRow(layout, rows, row, order, notFound);
  return true;
}

} // namespace kv::client::impl
