#pragma once

#include <LumerisPlugin/CommonEditorWidget.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/Filter.h>

#include <QList>
#include <QMetaObject>

#include <memory>

class QResizeEvent;

namespace kv::client {

class FilterItem;
struct MetaBlockEditorForm;

/// The editor of one compound filter (a meta-block set): one row per
/// sub-filter, in the compound's order, each a filter chip through which
/// the user changes, edits or removes that sub-filter, and an add button
/// that opens the create-filter menu for a new sub-filter of the compound.
/// The rows and the menu make every change as an undoable command; the
/// editor only mirrors the compound's sub-filters and asks the object
/// group's solver to recompute.
///
/// Rows are owned by the editor. A row whose sub-filter was removed, or
/// that a rebuild let go, is deleted on the next turn of the event loop,
/// never inside the call that removed it (often the row's own button). A change of the active
/// object group or task hides the editor; the removal of the compound
/// empties it and hides it. GUI thread only.
class LUMERISPLUGIN_EXPORT MetaBlockEditorWidget : public CommonEditorWidget {
  Q_OBJECT

public:
  MetaBlockEditorWidget(FilterEditorEnvironment environment, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
  ~MetaBlockEditorWidget() override;

  /// Leaves the compound edited so far, then opens the new context.
  void setEditedFilter(kv::asset::Session* session, const QByteArray& containerId,
                       const QByteArray& groupId, Filter::FilterId filterId,
                       Filter::FilterId parentId) override;

  /// The rows, in the order they were added.
  const QList<FilterItem*>& getFilterItems() const { return mFilterItems; }

protected:
  /// Rebuilds the rows from the compound and follows its changes; no rows
  /// when the edited filter is gone or is no compound.
  void initializeEditor() override;
  /// Every row as wide as the scroll area less 18 pixels.
  void resizeEvent(QResizeEvent* event) override;

protected slots:
  void startUpdateFilterSolver();
  void on_addButton_clicked();
  void onBulkChanged();
  /// A row for a new direct sub-filter, always last (the position and flag
  /// are not used).
  void onFilterAdded(Filter::FilterId id, int position, bool flag, Filter::FilterId setId);
  /// Queued: deletes the rows of the removed sub-filter.
  void onSubFilterRemoved(Filter::FilterId id);

private:
  LUMERISPLUGIN_NO_EXPORT void addRows();
  LUMERISPLUGIN_NO_EXPORT void clearRows();
  LUMERISPLUGIN_NO_EXPORT void updateRowWidths();
  LUMERISPLUGIN_NO_EXPORT void disconnectCompound();

  std::unique_ptr<MetaBlockEditorForm> mForm;
  QList<FilterItem*> mFilterItems;
  /// The edited compound's signals, for the context that set them up.
  QMetaObject::Connection mAddedWatch;
  QMetaObject::Connection mRemovedWatch;
  QMetaObject::Connection mBulkWatch;
};

} // namespace kv::client
