#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QDate>
#include <QMetaObject>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class GetExpirationDate;
}

namespace kv {

/// The expiry date dialog: a translucent overlay over the main window with
/// a month calendar from today to the end of the longest rental, an OK and
/// a close button. It serves one request at a time: the widget that opens
/// it pairs its `dateSelected` with itself (`setPairing`), and OK or close
/// ends that pairing, so that a later choice reaches only the widget that
/// opens the dialog next. Created once by the main window as its child and
/// owned by it; GUI thread only.
class LUMERISHUBTRAY_EXPORT GetExpirationDate : public QWidget {
  Q_OBJECT
public:
  explicit GetExpirationDate(QWidget* parent);
  ~GetExpirationDate() override;

  /// The calendar runs from today to the date of now plus seconds. The
  /// rental is clamped to 0 .. 2^31 - 1 seconds (about 68 years), so that
  /// a directory's huge value cannot turn into a latest day before today.
  void setMaxRentDuration(std::int64_t seconds);
  std::int64_t maxRentDuration() const { return mMaxRentDuration; }
  void setSelectedDate(const QDate& date);
  QDate selectedDate() const;
  /// Ends the previous pairing, if any, and keeps this connection of
  /// `dateSelected` until a date is chosen or the dialog is closed.
  void setPairing(const QMetaObject::Connection& connection);

Q_SIGNALS:
  void dateSelected(const QDate& date);

public Q_SLOTS:
  void on_validButton_clicked();
  void on_closeButton_clicked();

private:
  /// Today selected, the error line cleared, the dialog hidden.
  void reset();

  std::unique_ptr<Ui::GetExpirationDate> mUi;
  std::int64_t mMaxRentDuration = 0;
  QMetaObject::Connection mPairing;
};

} // namespace kv
