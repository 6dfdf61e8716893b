#pragma once

#include <LumerisPlugin/CommonEditorWidget.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSystem/qzTypes.h>

#include <QMetaObject>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kv::client {

class RangeItemWidget;
struct RangeEditorForm;

/// The pop-up editor of a range filter (type 8): one item per range of the
/// filter's list, numbers, UTC dates or the object diagonal. Every change
/// of an item, every added and every removed range is applied at once as
/// one undoable "Update filter" step; cancel puts back, as one more step,
/// the data and inverted flag the filter had when the editor was opened;
/// valid only closes.
///
/// The items are made on demand, kept for later openings (hidden when not
/// needed) and owned by the frame that shows them; the form is owned. The
/// filter is looked up by id on each use. A change of the active object
/// group or task hides the editor. GUI thread only.
class LUMERISPLUGIN_EXPORT RangeEditorWidget : public CommonEditorWidget {
  Q_OBJECT

public:
  /// Milliseconds since 1970-01-01 00:00 UTC.
  using tClock = std::function<std::int64_t()>;

  explicit RangeEditorWidget(FilterEditorEnvironment environment, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());
  ~RangeEditorWidget() override;

  /// The editor keeps no layer mode.
  void setLayerMode(int layerMode) override;
  /// The clock of a new date range (the system's wall clock by default).
  void setClock(tClock clock);

  /// The items made so far, shown or not.
  const std::vector<RangeItemWidget*>& getRangeItems() const { return mRangeItems; }

public slots:
  void updateRangeFilterUi();
  void on_addButton_clicked();
  void on_cancelButton_clicked();
  void onRangeItemDataChanged(qzUInt32 index, const QVariant& range);
  void onRemoveRangeItem(qzUInt32 index);

protected:
  void initializeEditor() override;

private:
  /// The edited filter when it is a range filter; null otherwise.
  LUMERISPLUGIN_NO_EXPORT Filter* rangeFilter() const;
  /// Applies `ranges` as the filter's list of ranges, keeping its
  /// inverted flag; nothing for data without its three elements.
  LUMERISPLUGIN_NO_EXPORT void commitRanges(const QVariantList& ranges);

  std::unique_ptr<RangeEditorForm> mForm;
  std::vector<RangeItemWidget*> mRangeItems;
  tClock mClock;
  /// The edited filter's data changes.
  QMetaObject::Connection mDataWatch;
};

} // namespace kv::client
