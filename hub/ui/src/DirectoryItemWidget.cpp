#include <LumerisHubTray/DirectoryItemWidget.h>

#include "ui_DirectoryItemWidget.h"

#include <LumerisHubTray/ConnectionHandler.h>

#include <qzGlView/qzMessageBox.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace kv {

namespace {

QString translated(const char* text) { return QCoreApplication::translate("", text); }

/// A style-class change is drawn once the style sheet is set again.
void setStyleClass(QWidget* widget, const QString& classes) {
  widget->setProperty("class", classes);
  widget->setStyleSheet(widget->styleSheet());
}

} // namespace

DirectoryItemWidget::DirectoryItemWidget(ConnectionHandler* handler, QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::DirectoryItemWidget>()), mHandler(handler),
      mItem(false) {
  mUi->setupUi(this);
  mUi->picture->installEventFilter(this);
}

DirectoryItemWidget::~DirectoryItemWidget() = default;

QString DirectoryItemWidget::MissingExtensionMessage() {
  return translated("\nThe local VAZ manager extension, necessary to manage standalone VAZ, has "
                    "not been installed on "
                    "your computer.\n\nTo do so, please process as follows:\n\t(1) stop the "
                    "Hub,\n\t(2) install the "
                    "extension through its installer,\n\t(3) restart the Hub,\n\t(4) select the "
                    "local user again.");
}

QString DirectoryItemWidget::OutdatedExtensionMessage() {
  return translated(
      "\nThe local VAZ manager extension, necessary to manage standalone VAZ, is out of date on "
      "your "
      "computer.\n\nPlease process as follows:\n\t(1) stop the Hub,\n\t(2) install the extension "
      "update "
      "through its installer,\n\t(3) restart the Hub,\n\t(4) select the local user again.");
}

void DirectoryItemWidget::setDirectoryItem(const DirectoryItem& item) {
  mItem = item;
  if (mItem.isLocal()) {
    mUi->loginLabel->setText(QStringLiteral("Local"));
    mUi->directoryLabel->hide();
    setStyleClass(mUi->loginLabel, QStringLiteral("textMedium textItalic"));
    bool current = false;
    const bool installed = mHandler->readLocalServerSettings(current);
    setPicture(QPixmap(installed && current ? QStringLiteral(":/icons/icons/local.png")
                                            : QStringLiteral(":/icons/icons/local_off.png")));
    return;
  }
  const QString address =
      QStringLiteral("%1:%2").arg(mItem.directoryHost()).arg(mItem.directoryPort());
  if (mItem.name().isEmpty()) {
    mUi->loginLabel->setText(address);
    mUi->directoryLabel->clear();
  } else {
    mUi->loginLabel->setText(mItem.name());
    mUi->directoryLabel->setText(address);
  }
  setStyleClass(mUi->loginLabel, QStringLiteral("textMedium"));
  mUi->directoryLabel->setVisible(!mUi->directoryLabel->text().isEmpty());
  setPicture(mItem.icon());
}

void DirectoryItemWidget::setPicture(const QPixmap& pixmap) {
  // The picture is painted at its own size (paintPicture): a larger one, such
  // as the local account's, is brought down to the label's size first.
  const QSize side = mUi->picture->size();
  if (pixmap.width() <= side.width() && pixmap.height() <= side.height()) {
    mUi->picture->setPixmap(pixmap);
    return;
  }
  mUi->picture->setPixmap(pixmap.scaled(side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void DirectoryItemWidget::setDeleteMode(bool on) {
  if (mItem.isLocal()) {
    setEnabled(!on);
    return;
  }
  mDeleteMode = on;
  mUi->picture->update();
}

bool DirectoryItemWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != mUi->picture || event->type() != QEvent::Paint)
    return QWidget::eventFilter(watched, event);
  paintPicture();
  return true;
}

void DirectoryItemWidget::paintPicture() {
  QLabel* label = mUi->picture;
  QPainter painter(label);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
  painter.drawPixmap(0, 0, pixmap);
  if (!isEnabled()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawEllipse(label->rect());
  }
  if (!mItem.isLocal() && mDeleteMode) {
    const QPixmap badge(QStringLiteral(":/icons/icons/delete_account.png"));
    painter.drawPixmap(label->width() - badge.width() - 2, 2, badge);
  }
}

void DirectoryItemWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (mItem.isLocal()) {
    bool current = false;
    const bool installed = mHandler->readLocalServerSettings(current);
    if (!installed || !current) {
      qz::qzMessageBox::ShowMessage(translated("3DAvavi Lumeris"),
                                    installed ? OutdatedExtensionMessage()
                                              : MissingExtensionMessage(),
                                    QMessageBox::Ok, window(), QStringLiteral("textButton"));
      return;
    }
  }
  Q_EMIT clicked(this);
}

} // namespace kv
