/*
 * A date picker that shows one month in a grid of 42 buttons under a header with the selected
 * date. CalendarForm builds the fixed widgets, initializeCalendar fills its seven columns with
 * buttons, and configureForMonth assigns days to them whenever the month or a limit changes. Each
 * day button carries its date as a property; a click reads it back in onDateSelected and goes on
 * to setSelectedDate. The selected date and the displayed month are separate, so paging through
 * months leaves the selection alone.
 */
#include <qzGlView/qzCalendarWidget.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace qz {

namespace {

// Every rule starts with the theme's class, so only the rules of the theme
// named by the calendar's own "class" apply.
const char kStyleSheet[] =
    ".darkTheme #calendarFrame { background-color: rgb(66,66,66); }\n"
    ".darkTheme #selectedDateFrame { background-color: rgb(85,85,85); }\n"
    ".darkTheme .dayCurrent { color: #6186c2; }\n"
    ".darkTheme .dayItem:disabled { color: rgba(255,255,255,96); }\n"
    ".darkTheme .dayItem { border: none; font-family: \"Roboto Medium\"; font-size: 12px; }\n"
    ".darkTheme .dayItem:checked { background-color: #6186c2; border: none; border-radius: 18px; color: "
    "rgb(66,66,66); }\n"
    "\n"
    ".lightTheme #calendarFrame { background-color: rgb(238,238,238); }\n"
    ".lightTheme #selectedDateFrame { background-color: #1226AA; }\n"
    ".lightTheme #selectedDateFrame QLabel { color: rgb(255,255,255); }\n"
    ".lightTheme .dayCurrent { color: #1226AA; }\n"
    ".lightTheme .dayItem:disabled { color: rgba(0,0,0,96); }\n"
    ".lightTheme .dayItem { border: none; font-family: \"Roboto Medium\"; font-size: 12px; }\n"
    ".lightTheme .dayItem:checked { background-color: #1226AA; border: none; border-radius: 18px; color: "
    "rgb(255,255,255); }";

// Qt style sheets match a selector such as ".dayItem" against this dynamic property, which may
// hold one string or a list.
const char kClass[] = "class";
const char kDate[] = "date";
// Has to stay equal to the ".dayCurrent" selector in the style sheet above, or today's cell loses
// its colour.
const QString kDayCurrent = QStringLiteral("dayCurrent");

QString tr(const char* text) { return QCoreApplication::translate("qzCalendarWidget", text); }

} // namespace

namespace impl {

// Holds plain pointers into the widget tree. The widgets belong to their Qt parents, so deleting
// this struct frees none of them.
struct CalendarForm {
  QVBoxLayout* verticalLayout_3;
  QWidget* selectedDateFrame;
  QVBoxLayout* verticalLayout;
  QLabel* selectedYearLabel;
  QLabel* selectedDayLabel;
  QWidget* calendarFrame;
  QVBoxLayout* verticalLayout_2;
  QWidget* monthFrame;
  QHBoxLayout* horizontalLayout;
  QPushButton* prevMonthButton;
  QLabel* monthLabel;
  QPushButton* nextMonthButton;
  QWidget* widget_11;
  QHBoxLayout* horizontalLayout_3;
  QWidget* columns[7];
  QVBoxLayout* columnLayouts[7];
  QLabel* dayNames[7];

  // The object name is more than a label: connectSlotsByName uses it to find slots such as
  // on_prevMonthButton_clicked.
  static QPushButton* monthButton(QWidget* parent, const char* name, const char* icon) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(28, 28);
    QIcon arrow;
    arrow.addFile(QString::fromLatin1(icon), QSize(), QIcon::Normal, QIcon::Off);
    button->setIcon(arrow);
    button->setIconSize(QSize(20, 20));
    button->setText(QString());
    button->setProperty(kClass, tr("iconButton"));
    return button;
  }

  void setupUi(QWidget* calendar) {
    if (calendar->objectName().isEmpty()) calendar->setObjectName(QStringLiteral("qzCalendarWidget"));
    calendar->resize(320, 383);
    calendar->setMinimumSize(QSize(320, 0));
    calendar->setStyleSheet(QString::fromLatin1(kStyleSheet));
    verticalLayout_3 = new QVBoxLayout(calendar);
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    selectedDateFrame = new QWidget(calendar);
    selectedDateFrame->setObjectName(QStringLiteral("selectedDateFrame"));
    verticalLayout = new QVBoxLayout(selectedDateFrame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    selectedYearLabel = new QLabel(selectedDateFrame);
    selectedYearLabel->setObjectName(QStringLiteral("selectedYearLabel"));
    selectedYearLabel->setStyleSheet(QStringLiteral("font-size:14px;"));
    // Two classes at once, given as a list so that the rules for either one can match.
    selectedYearLabel->setProperty(kClass, QStringList{QStringLiteral("textSecondary"), QStringLiteral("textMedium")});
    verticalLayout->addWidget(selectedYearLabel);
    selectedDayLabel = new QLabel(selectedDateFrame);
    selectedDayLabel->setObjectName(QStringLiteral("selectedDayLabel"));
    selectedDayLabel->setStyleSheet(QStringLiteral("font-family: \"Roboto Medium\";\nfont-size: 22pt;"));
    verticalLayout->addWidget(selectedDayLabel);
    verticalLayout_3->addWidget(selectedDateFrame);

    calendarFrame = new QWidget(calendar);
    calendarFrame->setObjectName(QStringLiteral("calendarFrame"));
    calendarFrame->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
    verticalLayout_2 = new QVBoxLayout(calendarFrame);
    verticalLayout_2->setSpacing(9);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

    monthFrame = new QWidget(calendarFrame);
    monthFrame->setObjectName(QStringLiteral("monthFrame"));
    horizontalLayout = new QHBoxLayout(monthFrame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    prevMonthButton = monthButton(monthFrame, "prevMonthButton", ":/icons/icons/arrow_left.png");
    horizontalLayout->addWidget(prevMonthButton);
    monthLabel = new QLabel(monthFrame);
    monthLabel->setObjectName(QStringLiteral("monthLabel"));
    monthLabel->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    monthLabel->setStyleSheet(QStringLiteral("font-family: \"Roboto Medium\";\nfont-size: 14px;"));
    monthLabel->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(monthLabel);
    nextMonthButton = monthButton(monthFrame, "nextMonthButton", ":/icons/icons/arrow_right.png");
    horizontalLayout->addWidget(nextMonthButton);
    verticalLayout_2->addWidget(monthFrame);

    widget_11 = new QWidget(calendarFrame);
    widget_11->setObjectName(QStringLiteral("widget_11"));
    widget_11->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
    horizontalLayout_3 = new QHBoxLayout(widget_11);
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    static const char* const layoutNames[7] = {"verticalLayout_8", "verticalLayout_4", "verticalLayout_5",
                                               "verticalLayout_7", "verticalLayout_6", "verticalLayout_10",
                                               "verticalLayout_9"};
    // QT_TRANSLATE_NOOP only marks the letters for the translation tools; the lookup happens in tr
    // below, when the labels are filled. The order makes Monday the first column, which
    // configureForMonth relies on.
    static const char* const names[7] = {QT_TRANSLATE_NOOP("qzCalendarWidget", "M"),
                                         QT_TRANSLATE_NOOP("qzCalendarWidget", "T"),
                                         QT_TRANSLATE_NOOP("qzCalendarWidget", "W"),
                                         QT_TRANSLATE_NOOP("qzCalendarWidget", "T"),
                                         QT_TRANSLATE_NOOP("qzCalendarWidget", "F"),
                                         QT_TRANSLATE_NOOP("qzCalendarWidget", "S"),
                                         QT_TRANSLATE_NOOP("qzCalendarWidget", "S")};
    for (int c = 0; c < 7; ++c) {
      columns[c] = new QWidget(widget_11);
      columns[c]->setObjectName(QStringLiteral("column_%1").arg(c + 1));
      columnLayouts[c] = new QVBoxLayout(columns[c]);
      columnLayouts[c]->setSpacing(0);
      columnLayouts[c]->setObjectName(QString::fromLatin1(layoutNames[c]));
      columnLayouts[c]->setContentsMargins(0, 0, 0, 0);
      dayNames[c] = new QLabel(columns[c]);
      dayNames[c]->setObjectName(QStringLiteral("day_%1").arg(c + 1));
      // The same height as the 36 x 36 day buttons, so the letters form a row of the same grid.
      dayNames[c]->setMinimumSize(QSize(0, 36));
      dayNames[c]->setMaximumSize(QSize(16777215, 36));
      dayNames[c]->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
      dayNames[c]->setMargin(0);
      dayNames[c]->setIndent(12);
      dayNames[c]->setText(tr(names[c]));
      dayNames[c]->setProperty(kClass, tr("dayNameItem"));
      columnLayouts[c]->addWidget(dayNames[c]);
      horizontalLayout_3->addWidget(columns[c]);
    }
    verticalLayout_2->addWidget(widget_11);
    verticalLayout_3->addWidget(calendarFrame);

    calendar->setWindowTitle(tr("Form"));
    // The light theme is the default, since the rules in kStyleSheet look for this class on an
    // ancestor of the styled widget.
    calendar->setProperty(kClass, tr("lightTheme"));
    // Runs last because it connects only children that already exist and have their names. The day
    // buttons are created later and are connected by hand in initializeCalendar.
    QMetaObject::connectSlotsByName(calendar);
  }
};

} // namespace impl

qzCalendarWidget::qzCalendarWidget(QWidget* parent) : qzCalendarWidget(parent, &QDate::currentDate) {}

// The current date comes from a function, so a caller can supply a fixed day. It is called again
// at every redraw and must not be null.
qzCalendarWidget::qzCalendarWidget(QWidget* parent, QDate (*today)())
    : QWidget(parent), mUi(new impl::CalendarForm), mToday(today) {
  mUi->setupUi(this);
  // Order matters from here on: the buttons need the column layouts from setupUi, and
  // configureForMonth compares each day with the selected date and both limits, so these are set
  // before it runs. The limits are assigned directly because their setters would redraw a month
  // that is not yet known.
  initializeCalendar();
  mSelectedDate = mToday();
  mMinimumDate = QDate(1970, 1, 1);
  mMaximumDate = QDate(9999, 12, 31);
  configureForMonth(mSelectedDate);
  updateSelectedDate();
}

qzCalendarWidget::~qzCalendarWidget() {
  // A deleted button removes itself from its parent, so the base destructor does not delete it a
  // second time.
  for (QPushButton* item : mDayItems) delete item;
  mDayItems.clear();
  delete mUi;
}

// Six rows of seven are enough for the longest case: 31 days starting on a Sunday take 6 blank
// cells plus 31, which is 37.
void qzCalendarWidget::initializeCalendar() {
  for (int i = 0; i < 42; ++i) {
    auto* button = new QPushButton(this);
    button->setFixedSize(36, 36);
    button->setCheckable(true);
    // Stored as a list from the start, because markCurrent reads it as one and adds to it.
    button->setProperty(kClass, QStringList{QStringLiteral("dayItem")});
    connect(button, &QPushButton::clicked, this, &qzCalendarWidget::onDateSelected);
    // Each column is its own vertical layout, so filling them in turn builds the grid row by row:
    // button 9 lands in the third column, second row. mDayItems therefore runs in calendar order.
    mUi->columnLayouts[i % 7]->addWidget(button);
    mDayItems.push_back(button);
  }
}

// Accepts any day of the wanted month, since just its year and month are used for the grid.
void qzCalendarWidget::configureForMonth(const QDate& month) {
  mDisplayedMonth = month;
  const QLocale english(QLocale::English);
  mUi->monthLabel->setText(
      QStringLiteral("%1 %2").arg(english.monthName(month.month(), QLocale::LongFormat)).arg(month.year()));
  // Monday is 1 and Sunday is 7, so a month has offset - 1 blank cells in front. 1 February 2024
  // is a Thursday: the offset is 4, three cells stay blank, and day 1 falls in the fourth column.
  int offset = QDate(month.year(), month.month(), 1).dayOfWeek();
  int day = 1;
  // Read once, so that all cells of one redraw are compared with the same day.
  const QDate today = mToday();
  for (QPushButton* button : mDayItems) {
    // Covers the blanks before day 1 and those after the last day. A blank cell keeps the date of
    // an earlier month in its property; the empty text is what marks it as unused, and being
    // disabled it cannot be clicked.
    if (offset > 1 || day > month.daysInMonth()) {
      button->setEnabled(false);
      button->setText(QString());
      button->setChecked(false);
      markCurrent(button, false);
      --offset;
      continue;
    }
    const QDate date(month.year(), month.month(), day);
    // Both limits are inclusive. A day outside them keeps its number but is disabled, and it is
    // not marked as today.
    const bool inLimits = date >= mMinimumDate && date <= mMaximumDate;
    button->setEnabled(inLimits);
    button->setProperty(kDate, date);
    button->setText(QString::number(day));
    markCurrent(button, inLimits && date == today);
    button->setChecked(date == mSelectedDate);
    ++day;
  }
}

void qzCalendarWidget::markCurrent(QPushButton* button, bool current) {
  // The class is named once, and only on today's enabled cell: redraws of
  // the month would otherwise add it again and again, and a cell that turns
  // disabled or blank would keep today's colour.
  QStringList classes = button->property(kClass).toStringList();
  const bool marked = classes.removeAll(kDayCurrent) > 0;
  if (current) classes.append(kDayCurrent);
  // Leaves early when the cell was not marked and stays so, which spares most cells the cost of a
  // new style sheet.
  if (!marked && !current) return;
  button->setProperty(kClass, classes);
  // Changing a dynamic property does not make Qt evaluate the style rules again; setting the
  // calendar's sheet on the button does.
  button->setStyleSheet(styleSheet());
}

void qzCalendarWidget::updateSelectedDate() {
  const QLocale english(QLocale::English);
  mUi->selectedYearLabel->setText(QString::number(mSelectedDate.year()));
  // For 29 February 2024 this reads "Thu, Feb 29", in English whatever the system locale; the year
  // has its own label.
  mUi->selectedDayLabel->setText(QStringLiteral("%1, %2 %3")
                                     .arg(english.dayName(mSelectedDate.dayOfWeek(), QLocale::ShortFormat))
                                     .arg(english.monthName(mSelectedDate.month(), QLocale::ShortFormat))
                                     .arg(mSelectedDate.day()));
}

// Neither moves the grid to the month of the new date nor compares the date with the limits. If
// the date lies in another month, no cell ends up checked.
void qzCalendarWidget::setSelectedDate(const QDate& date) {
  mSelectedDate = date;
  updateSelectedDate();
  for (QPushButton* button : mDayItems) {
    const QVariant shown = button->property(kDate);
    // The text is tested first because a blank cell may still hold a date from a month shown
    // before.
    const bool inMonth = !button->text().isEmpty() && shown.isValid();
    // Clicking the cell that is already selected unchecks it, since the buttons are checkable;
    // this puts the mark back. setChecked does not emit clicked, so the slot is not entered again.
    button->setChecked(inMonth && shown.toDate() == date);
  }
}

void qzCalendarWidget::setMinimumDate(const QDate& date) {
  mMinimumDate = date;
  // Redraws the month on display so that its cells follow the new limit. The selected date stays,
  // even when it now lies outside.
  configureForMonth(mDisplayedMonth);
}

void qzCalendarWidget::setMaximumDate(const QDate& date) {
  mMaximumDate = date;
  configureForMonth(mDisplayedMonth);
}

void qzCalendarWidget::onDateSelected() {
  // All day buttons share this slot, and sender() tells which one was clicked. It is null when the
  // method is called directly, and nothing happens then.
  auto* button = qobject_cast<QPushButton*>(sender());
  if (button) setSelectedDate(button->property(kDate).toDate());
}

// addMonths shortens the day where needed, so 31 January leads to the end of February and no month
// is skipped.
void qzCalendarWidget::on_nextMonthButton_clicked() { configureForMonth(mDisplayedMonth.addMonths(1)); }

void qzCalendarWidget::on_prevMonthButton_clicked() { configureForMonth(mDisplayedMonth.addMonths(-1)); }

} // namespace qz
