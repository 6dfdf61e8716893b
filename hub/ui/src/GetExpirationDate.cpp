#include <LumerisHubTray/GetExpirationDate.h>

#include "ui_GetExpirationDate.h"

#include "PageErrorLine.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace kv {

GetExpirationDate::GetExpirationDate(QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::GetExpirationDate>()) {
  mUi->setupUi(this);
  mUi->dropShadowWidget->setElevationLevel(2);
  mUi->calendarWidget->setProperty("class", QStringLiteral("darkTheme"));
  mUi->calendarWidget->setStyleSheet(mUi->calendarWidget->styleSheet());
  SetPageError(mUi->errorLabel, QString());
}

GetExpirationDate::~GetExpirationDate() = default;

void GetExpirationDate::setMaxRentDuration(std::int64_t seconds) {
  mMaxRentDuration = std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<std::int32_t>::max());
  mUi->calendarWidget->setMinimumDate(QDate::currentDate());
  mUi->calendarWidget->setMaximumDate(QDateTime::currentDateTime().addSecs(mMaxRentDuration).date());
}

void GetExpirationDate::setSelectedDate(const QDate& date) { mUi->calendarWidget->setSelectedDate(date); }

QDate GetExpirationDate::selectedDate() const { return mUi->calendarWidget->getSelectedDate(); }

void GetExpirationDate::setPairing(const QMetaObject::Connection& connection) {
  disconnect(mPairing);
  mPairing = connection;
}

void GetExpirationDate::on_validButton_clicked() {
  Q_EMIT dateSelected(mUi->calendarWidget->getSelectedDate());
  disconnect(mPairing);
  reset();
}

void GetExpirationDate::on_closeButton_clicked() {
  reset();
  disconnect(mPairing);
}

void GetExpirationDate::reset() {
  mUi->calendarWidget->setSelectedDate(QDate::currentDate());
  SetPageError(mUi->errorLabel, QString());
  hide();
}

} // namespace kv
