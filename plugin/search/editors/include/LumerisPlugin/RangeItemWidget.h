#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSystem/qzTypes.h>

#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class QContextMenuEvent;

namespace kv::client {

struct RangeItemForm;

/// One range of a range filter: a summary button (one value, or the lower
/// and upper bound with an arrow) that expands into the two bound fields,
/// numbers or UTC dates with or without time of day. The object diagonal
/// is shown as lengths and written back squared. The item only proposes
/// changes: leaving its fields emits the new range record, which the range
/// editor applies; moving between its own fields proposes nothing.
///
/// The form is owned; the item belongs to the frame it is placed in. GUI
/// thread only.
class LUMERISPLUGIN_EXPORT RangeItemWidget : public QWidget {
  Q_OBJECT

public:
  explicit RangeItemWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~RangeItemWidget() override;

  /// Loads `range` (a stored range record, read by position: missing
  /// elements are null) at `index` of the filter's list, shown in `mode`
  /// (0 date, 1 number, 2 object diagonal), and collapses the item.
  void setRangeData(const QVariantList& range, int index, int mode);

  int getIndex() const { return mIndex; }
  int getRangeMode() const { return mRangeMode; }
  bool isExpanded() const { return mExpanded; }
  bool isDateTime() const { return mIsDateTime; }
  bool hasTwoBounds() const { return mTwoBounds; }

signals:
  void rangeItemDataChanged(qzUInt32 index, const QVariant& range);
  void removeRangeItem(qzUInt32 index);

public slots:
  void on_mainButton_clicked();
  void on_lowerBoundNumeric_editingFinished();
  void on_upperBoundNumeric_editingFinished();
  void on_lowerBoundDate_editingFinished();
  void on_upperBoundDate_editingFinished();
  /// Emits the record [lower, upper, true, true, isDateTime], squared for
  /// the object diagonal.
  void updateRangeData(const QVariant& lower, const QVariant& upper, bool isDateTime);
  void removeRangeItem();
  /// Switches dates between with and without time of day, then proposes
  /// the range unless a field of the item has the focus.
  void toggleIsDateTime();

protected:
  /// "Convert to date time" (or "Convert to date") for a date range, then
  /// "Remove range item".
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  LUMERISPLUGIN_NO_EXPORT void applyDateFormat(bool withTime);
  LUMERISPLUGIN_NO_EXPORT void updateSummary();
  LUMERISPLUGIN_NO_EXPORT void updateWidth();
  LUMERISPLUGIN_NO_EXPORT void showExpanded();
  /// Whether a bound field or the item itself has the focus.
  LUMERISPLUGIN_NO_EXPORT bool focusInside(const QWidget* lower, const QWidget* upper) const;
  LUMERISPLUGIN_NO_EXPORT void commitNumbers();
  LUMERISPLUGIN_NO_EXPORT void commitDates();

  std::unique_ptr<RangeItemForm> mForm;
  bool mExpanded = false;
  int mIndex = -1;
  int mRangeMode = 1;
  bool mIsDateTime = false;
  bool mTwoBounds = false;
  QString mDateFormat;
};

} // namespace kv::client
