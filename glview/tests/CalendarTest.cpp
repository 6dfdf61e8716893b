/*
 * Checks a month calendar widget whose idea of today is fixed by the test. Each test builds a
 * FixedCalendar for a given date, drives it through its buttons, cells and setters, and reads back
 * labels and cell states. Cells are addressed by index in a grid of 42, six weeks starting on
 * Monday, or by the day number they show. The selected date, the month shown and today are three
 * separate things, and the tests check that changing one does not disturb the others.
 */
#include <qzGlView/qzCalendarWidget.h>

#include <QLabel>
#include <QPushButton>
#include <QVariant>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The calendar takes today as a plain function pointer, which cannot carry a date, so the date
// lives in this global. It is shared: building another FixedCalendar changes today for the ones
// that already exist.
QDate gToday;
QDate fixedToday() { return gToday; }

// A calendar whose today is the test's.
class FixedCalendar : public qz::qzCalendarWidget {
public:
  // The comma expression stores the date before the base constructor receives the function, so
  // today is already right while the base is being built.
  explicit FixedCalendar(QDate today) : qz::qzCalendarWidget(nullptr, (gToday = today, &fixedToday)) {}
  using qz::qzCalendarWidget::configureForMonth;
  using qz::qzCalendarWidget::getDayItems;
  QString month() const { return findChild<QLabel*>("monthLabel")->text(); }
  QString year() const { return findChild<QLabel*>("selectedYearLabel")->text(); }
  QString day() const { return findChild<QLabel*>("selectedDayLabel")->text(); }
  // Returns null when the month shown lacks the day. Blank cells have no text and so cannot match.
  QPushButton* cellOf(int day) const {
    for (QPushButton* b : getDayItems())
      if (b->text() == QString::number(day)) return b;
    return nullptr;
  }
  void click(const char* name) { findChild<QPushButton*>(name)->click(); }
};

bool isCurrent(const QPushButton* button) {
  return button->property("class").toStringList().contains("dayCurrent");
}

// The column of the 1st decides the first cell. January 2017 begins on a Sunday, so its 31 days
// fill cells 6 to 36 and need the sixth row.
TEST(CalendarWidget, MonthsStartOnTheirWeekdayAndLeaveOtherCellsBlank) {
  FixedCalendar calendar(QDate(2016, 4, 20));
  struct Case {
    QDate month;
    const char* label;
    int firstCell; // 0-based
  } cases[] = {
      {QDate(2016, 2, 10), "February 2016", 0}, // a Monday the 1st, 29 days
      {QDate(2017, 1, 1), "January 2017", 6},   // a Sunday the 1st, 31 days
      {QDate(2016, 4, 1), "April 2016", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    calendar.configureForMonth(c.month);
    EXPECT_EQ(calendar.month(), c.label);
    const int days = c.month.daysInMonth();
    const auto& cells = calendar.getDayItems();
    ASSERT_EQ(cells.size(), 42u);
    for (int i = 0; i < 42; ++i) {
      const bool used = i >= c.firstCell && i < c.firstCell + days;
      EXPECT_EQ(cells[i]->isEnabled(), used) << i;
      EXPECT_EQ(cells[i]->text(), used ? QString::number(i - c.firstCell + 1) : QString()) << i;
      if (!used) {
        EXPECT_FALSE(cells[i]->isChecked()) << i;
      }
    }
  }
}

TEST(CalendarWidget, StartsOnTodayAndPicksADay) {
  FixedCalendar calendar(QDate(2016, 4, 20));
  EXPECT_EQ(calendar.getSelectedDate(), QDate(2016, 4, 20));
  EXPECT_EQ(calendar.month(), "April 2016");
  EXPECT_EQ(calendar.day(), "Wed, Apr 20");
  for (QPushButton* b : calendar.getDayItems()) {
    if (b->text().isEmpty()) continue;
    EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    EXPECT_EQ(b->isChecked(), b->text() == "20");
    EXPECT_EQ(isCurrent(b), b->text() == "20");
  }
  EXPECT_EQ(calendar.property("class").toString(), "lightTheme");
  EXPECT_FALSE(calendar.findChild<QPushButton*>("prevMonthButton")->icon().pixmap(20, 20).isNull());

  // Picking a day moves the check mark and the header; today stays the 20th.
  calendar.cellOf(6)->click();
  EXPECT_EQ(calendar.getSelectedDate(), QDate(2016, 4, 6));
  EXPECT_EQ(calendar.year(), "2016");
  EXPECT_EQ(calendar.day(), "Wed, Apr 6");
  for (QPushButton* b : calendar.getDayItems()) EXPECT_EQ(b->isChecked(), b->text() == "6");

  // A date of another month: the header follows, no cell stays checked.
  calendar.setSelectedDate(QDate(2017, 1, 2));
  EXPECT_EQ(calendar.day(), "Mon, Jan 2");
  for (QPushButton* b : calendar.getDayItems()) EXPECT_FALSE(b->isChecked());
  EXPECT_EQ(calendar.month(), "April 2016");

  // Today's cell loses its class in the next month.
  QPushButton* todayCell = calendar.cellOf(20);
  // The buttons are reused from month to month. Today's cell is 4 + 19 = 23, and since May 2016
  // starts in cell 6, the same button then shows the 18th.
  calendar.click("nextMonthButton");
  EXPECT_EQ(calendar.month(), "May 2016");
  EXPECT_FALSE(isCurrent(todayCell));
  calendar.click("prevMonthButton");
  EXPECT_TRUE(isCurrent(calendar.cellOf(20)));
}

// A step from the 31st must not spill over: 31 January plus a month has to stop in February and
// not run on into March.
TEST(CalendarWidget, MonthStepsKeepToTheLastDay) {
  FixedCalendar fromJanuary(QDate(2016, 1, 31));
  fromJanuary.click("nextMonthButton");
  EXPECT_EQ(fromJanuary.month(), "February 2016");
  FixedCalendar fromMarch(QDate(2016, 3, 31));
  fromMarch.click("prevMonthButton");
  EXPECT_EQ(fromMarch.month(), "February 2016");
  fromMarch.click("prevMonthButton");
  EXPECT_EQ(fromMarch.month(), "January 2016");
}

TEST(CalendarWidget, OnlyTodaysEnabledCellCarriesTheCurrentClassAndOnlyOnce) {
  FixedCalendar calendar(QDate(2016, 4, 20)); // cell 4 + 19 = 23
  const auto currentCells = [&] {
    std::vector<std::pair<int, qsizetype>> cells;
    const auto& items = calendar.getDayItems();
    for (int i = 0; i < int(items.size()); ++i) {
      // Counting the name, not just looking for it, catches a redraw that adds the class a second
      // time.
      const qsizetype n = items[std::size_t(i)]->property("class").toStringList().count("dayCurrent");
      if (n != 0) cells.emplace_back(i, n);
    }
    return cells;
  };
  using Cells = std::vector<std::pair<int, qsizetype>>;
  for (int redraw = 0; redraw < 3; ++redraw) calendar.configureForMonth(QDate(2016, 4, 1));
  EXPECT_EQ(currentCells(), (Cells{{23, 1}})) << "redrawn, the cell still names the class once";
  // Today outside the limits: its cell is disabled and loses the class.
  calendar.setMaximumDate(QDate(2016, 4, 19));
  EXPECT_EQ(currentCells(), Cells{});
  calendar.setMaximumDate(QDate(2100, 1, 1));
  EXPECT_EQ(currentCells(), (Cells{{23, 1}}));
  // A month whose cell 23 is another day.
  calendar.configureForMonth(QDate(2016, 6, 1));
  EXPECT_EQ(currentCells(), Cells{});
  // A month whose cell of today is blank: 2016-05-31 is cell 36, June 2016
  // fills cells 2 to 31.
  FixedCalendar lastDay(QDate(2016, 5, 31));
  ASSERT_TRUE(isCurrent(lastDay.getDayItems()[36]));
  lastDay.configureForMonth(QDate(2016, 6, 1));
  EXPECT_FALSE(isCurrent(lastDay.getDayItems()[36]));
}

// Both limits are inclusive. They disable days but do not blank them, and the month buttons can
// still move past the limits.
TEST(CalendarWidget, DaysOutsideTheLimitsAreDisabledButShown) {
  FixedCalendar calendar(QDate(2016, 4, 20));
  calendar.setMinimumDate(QDate(2016, 4, 20));
  calendar.setMaximumDate(QDate(2016, 4, 25));
  for (int day = 1; day <= 30; ++day) {
    QPushButton* cell = calendar.cellOf(day);
    ASSERT_NE(cell, nullptr) << day;
    EXPECT_EQ(cell->isEnabled(), day >= 20 && day <= 25) << day;
  }
  calendar.click("nextMonthButton");
  EXPECT_FALSE(calendar.cellOf(1)->isEnabled());
}

} // namespace
