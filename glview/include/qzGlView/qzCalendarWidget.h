#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QDate>
#include <QWidget>

#include <vector>

class QPushButton;

namespace qz {

namespace impl {
struct CalendarForm;
}

/// A styled month calendar for picking one date: a header with the
/// selected date, a month bar with previous and next buttons, and a grid of
/// six weeks from Monday. Days outside the minimum and maximum dates are
/// disabled, today carries the class "dayCurrent", the selected day is the
/// checked button. The look comes from the embedded style sheet, light
/// theme by default (class "lightTheme"; "darkTheme" for the dark one).
/// Emits nothing: the owner reads getSelectedDate. The arrow icons
/// ":/icons/icons/arrow_left.png" and "arrow_right.png" come from the host
/// application's resources. GUI thread only.
class QZGLVIEW_EXPORT qzCalendarWidget : public QWidget {
  Q_OBJECT
public:
  explicit qzCalendarWidget(QWidget* parent = nullptr);
  ~qzCalendarWidget() override;

  const QDate& getSelectedDate() const { return mSelectedDate; }
  /// Neither changes the month shown nor checks the limits.
  void setSelectedDate(const QDate& date);
  void setMinimumDate(const QDate& date);
  void setMaximumDate(const QDate& date);

protected:
  /// today gives the current date: the clock seam.
  qzCalendarWidget(QWidget* parent, QDate (*today)());

  void initializeCalendar();
  void configureForMonth(const QDate& month);
  void updateSelectedDate();

  /// The 42 day buttons, week rows from Monday.
  const std::vector<QPushButton*>& getDayItems() const { return mDayItems; }

protected slots:
  void onDateSelected();
  void on_nextMonthButton_clicked();
  void on_prevMonthButton_clicked();

private:
  /// Gives the cell the class "dayCurrent" once, or takes it away.
  QZGLVIEW_NO_EXPORT void markCurrent(QPushButton* button, bool current);

  impl::CalendarForm* mUi;
  std::vector<QPushButton*> mDayItems;
  QDate mSelectedDate;
  QDate mDisplayedMonth;
  QDate mMinimumDate;
  QDate mMaximumDate;
  QDate (*mToday)();
};

} // namespace qz
