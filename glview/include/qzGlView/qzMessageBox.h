#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QDialog>
#include <QMessageBox>

#include <map>

class QSignalMapper;

namespace qz {

class qzMovableObject;

namespace impl {
struct MessageBoxForm;
}

/// The system's modal message box: a frameless dialog with a header (logo,
/// title, close button; the header also moves the box), a message that may
/// hold links, and at most three buttons filled from the right in a fixed
/// order, the last one placed holding the focus. Boxes are made only by
/// ShowMessage. Links open only when they are http, https or mailto ones:
/// messages carry texts from servers and other users. GUI thread only.
class QZGLVIEW_EXPORT qzMessageBox : public QDialog {
  Q_OBJECT
public:
  using tButtonTexts = std::map<QMessageBox::StandardButton, QString>;

  /// Runs the box modally; the clicked button, or NoButton when the box was
  /// closed otherwise. flash asks the parent's window for attention.
  static QMessageBox::StandardButton ShowMessage(const QString& title, const QString& message,
                                                 QMessageBox::StandardButtons buttons, QWidget* parent = nullptr,
                                                 const QString& defaultClass = QString(), bool flash = false,
                                                 const tButtonTexts& buttonTexts = tButtonTexts(),
                                                 const tButtonTexts& buttonClasses = tButtonTexts());

  ~qzMessageBox() override;

  /// Whether onLinkActivated hands this link to the desktop.
  static bool IsOpenableLink(const QUrl& url);

protected:
  void clearMessageBox();
  void setTitleLabel(const QString& title);
  void setContentLabel(const QString& message);
  void setButtons(QMessageBox::StandardButtons buttons);
  void insertNextButton(QMessageBox::StandardButton button);
  QString getTextForButton(QMessageBox::StandardButton button) const;
  QString getClassForButton(QMessageBox::StandardButton button) const;

protected slots:
  void onLinkActivated(QString pLink);
  void onButtonClicked(int value);
  void on_closeButton_clicked();

private:
  explicit qzMessageBox(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

  impl::MessageBoxForm* mUi;
  int mResult = QMessageBox::NoButton;
  std::map<QMessageBox::StandardButton, QString> mButtonTexts;
  std::map<QMessageBox::StandardButton, QString> mButtonClasses;
  QString mDefaultClass;
  QSignalMapper* mSignalMapper;
  qzMovableObject* mMovableObject;
};

} // namespace qz
