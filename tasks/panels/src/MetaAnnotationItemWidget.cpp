/*
 * Displays one key and value pair as a row, with the value either as a plain label or, when it
 * holds an HTML link, as a button. setData splits the value into shown text and link target, then
 * updateTexts fits both texts to the row's width, and does so again at each resize. A click on the
 * button opens the target if its scheme is accepted and otherwise tells the user.
 */
#include <LumerisTasks/MetaAnnotationItemWidget.h>

#include <AppWidgetKit/PlainText.h>
#include <qzGlView/qzMessageBox.h>

#include "TaskLog.h"
#include "ui_MetaAnnotationItemWidget.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QResizeEvent>

namespace kv::client {

MetaAnnotationItemWidget::MetaAnnotationItemWidget(QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::MetaAnnotationItemWidget>()) {
  mUi->setupUi(this);
  mUi->valueLabel->setOpenExternalLinks(false);
  // The texts are elided to the row: their full width must not become the
  // row's minimum.
  for (QWidget* widget : {static_cast<QWidget*>(mUi->keyLabel),
                          static_cast<QWidget*>(mUi->valueLabel),
                          static_cast<QWidget*>(mUi->urlButton)})
    widget->setMinimumWidth(1);
}

MetaAnnotationItemWidget::~MetaAnnotationItemWidget() = default;

void MetaAnnotationItemWidget::setData(const QString& key, const QString& value) {
  // The first capture is the target and the second the shown text. The pattern is not anchored, so
  // text around the link does not prevent a match, but only the captured text is displayed.
  static const QRegularExpression cLink(QStringLiteral("<a href=\"(.*)\">(.*)</a>"));
  mKey = key;
  mValue = value;
  mLink = QUrl();
  mLinkTarget.clear();
  const QRegularExpressionMatch match = cLink.match(value);
  if (match.hasMatch()) {
    mLinkTarget = match.captured(1);
    mLink = QUrl(mLinkTarget);
    mValue = match.captured(2);
  }
  const bool linked = match.hasMatch();
  // Visibility has to be settled before updateTexts, which uses it to pick the widget that gets
  // the value's tool tip.
  mUi->valueLabel->setVisible(!linked);
  mUi->urlButton->setVisible(linked);
  updateTexts(width());
}

void MetaAnnotationItemWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateTexts(event->size().width());
}

void MetaAnnotationItemWidget::updateTexts(int newWidth) {
  // isVisibleTo reports whether the button would show with the row, so the choice is right even
  // while the row itself is still hidden.
  QWidget* valueWidget = mUi->urlButton->isVisibleTo(this) ? static_cast<QWidget*>(mUi->urlButton)
                                                           : static_cast<QWidget*>(mUi->valueLabel);
  // Keys and values come from scripts and shared documents: shown as they
  // stand, in the labels and in their tool tips.
  const auto setValueText = [this](const QString& text) {
    plaintext::setLabelText(*mUi->valueLabel, text);
    mUi->urlButton->setText(text);
  };
  const QFontMetrics metrics(mUi->keyLabel->font());
  const int available = newWidth - 26;
  const int keyWidth = metrics.horizontalAdvance(mKey);
  if (available < keyWidth + metrics.horizontalAdvance(mValue)) {
    // The key may take up to 60 percent when the two do not fit. With 200 pixels available, a key
    // of 150 is elided to 120 and the value gets the remaining 80 or slightly more; a key of 50
    // stays whole and leaves 150.
    const int keyRoom = static_cast<int>(available * 0.6);
    const QString shownKey =
        keyWidth >= available * 0.6 ? metrics.elidedText(mKey, Qt::ElideRight, keyRoom) : mKey;
    plaintext::setLabelText(*mUi->keyLabel, shownKey);
    mUi->keyLabel->setToolTip(plaintext::forAutoFormat(mKey));
    setValueText(metrics.elidedText(mValue, Qt::ElideRight,
                                    available - metrics.horizontalAdvance(shownKey)));
    // Both tips are cleared first, so the hidden widget keeps none from an earlier value.
    mUi->valueLabel->setToolTip(QString());
    mUi->urlButton->setToolTip(QString());
    valueWidget->setToolTip(plaintext::forAutoFormat(mValue));
  } else {
    plaintext::setLabelText(*mUi->keyLabel, mKey);
    setValueText(mValue);
    mUi->keyLabel->setToolTip(QString());
    mUi->valueLabel->setToolTip(QString());
    mUi->urlButton->setToolTip(QString());
  }
}

void MetaAnnotationItemWidget::on_urlButton_clicked() {
  // A target Qt cannot read (a leading space, say) is refused like any
  // other scheme than http, https and mailto.
  const bool openable = qz::qzMessageBox::IsOpenableLink(mLink);
  // The message below covers two cases: a refused scheme, which is also logged, and an accepted
  // link that the desktop failed to open.
  if (openable && QDesktopServices::openUrl(mLink)) return;
  if (!openable) {
    tasklog::Line(qz::WARNING) << "Refused to open the link " << mLinkTarget.toStdString()
                               << ": only http, https and mailto links are opened";
  }
  qz::qzMessageBox::ShowMessage(
      QCoreApplication::translate("MetaAnnotationItemWidget", "Link"),
      QCoreApplication::translate("MetaAnnotationItemWidget", "Unable to open the link ") +
          mLinkTarget,
      QMessageBox::Ok, this);
}

} // namespace kv::client
