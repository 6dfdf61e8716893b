#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QSortFilterProxyModel>

namespace kv::client {

/// Sorts the change log by the raw keys its cells keep under Qt::UserRole,
/// not by the texts shown: integers (signed, 32- or 64-bit unsigned)
/// numerically, strings by UTF-16 code units (case-sensitive), byte arrays
/// byte by byte (unsigned); the left key's type decides, and keys of any
/// other type are never less. GUI thread only.
class LUMERISPLUGIN_EXPORT SortRevisionHistoryProxyModel : public QSortFilterProxyModel {
  Q_OBJECT

public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

} // namespace kv::client
