/*
 * Shows a frameless tool window whose fields are generated from the form description that the
 * customizer gives for an annotation type. setMetaAnnotationType rebuilds the fields with their
 * starting values, and the getters read type and values back from the live widgets. Closing by any
 * button only hides the window, so its contents stay readable until the next rebuild.
 */
#include <LumerisTasks/MetaAnnotationFormWidget.h>

#include <LumerisTasks/FormItemWidget.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>

#include <AppWidgetKit/PlainText.h>
#include <qzGlView/qzMovableObject.h>

#include "ui_MetaAnnotationFormWidget.h"

namespace kv::client {

MetaAnnotationFormWidget::MetaAnnotationFormWidget(QSettings& settings,
                                                   MetaAnnotationCustomizer* customizer,
                                                   QWidget* parent, Qt::WindowFlags flags)
    : qz::qzResizableWidget(parent, flags | Qt::Tool | Qt::FramelessWindowHint),
      mUi(std::make_unique<Ui::MetaAnnotationFormWidget>()), mCustomizer(customizer),
      mMovable(nullptr), mSettings(settings) {
  QWidget* central = getCentralWidget();
  mUi->setupUi(central);
  // The form's buttons are children of the central widget; the slots are
  // this window's.
  QMetaObject::connectSlotsByName(this);
  setWindowTitle(central->windowTitle());
  setResizableWidget(this);
  setProperty("class", QStringLiteral("defaultBack"));
  mMovable = new qz::qzMovableObject(this);
  mMovable->setAnchorObject(mUi->headerFrame, this);
  mMovable->setExpandOnDlbClick(false);
  resize(512, 650);
}

MetaAnnotationFormWidget::~MetaAnnotationFormWidget() { clearFormWidgets(); }

void MetaAnnotationFormWidget::setMetaAnnotationType(const QString& type,
                                                     const QMap<QString, QVariant>& values) {
  plaintext::setLabelText(*mUi->metaAnnotationType, type);
  // Old fields go before the customizer is checked, so without a customizer the form shows the new
  // type and no fields.
  clearFormWidgets();
  if (!mCustomizer) return;
  for (const QVariant& element : mCustomizer->getMetaAnnotationFormEditor(type)) {
    auto* item = new FormItemWidget(&mSettings, element.toMap(), values, mCustomizer, this);
    mUi->contentLayout->addWidget(item);
    mItems.push_back(item);
  }
}

QMap<QString, QVariant> MetaAnnotationFormWidget::getMetaAnnotationJsonContent() const {
  QMap<QString, QVariant> content;
  // Values are keyed by target: if two items share one, the later item in the form wins.
  for (const FormItemWidget* item : mItems) content.insert(item->getTarget(), item->getValue());
  return content;
}

QString MetaAnnotationFormWidget::getMetaAnnotationType() const {
  return mUi->metaAnnotationType->text();
}

// Deleting a widget also takes it out of its parent and layout. The list must be emptied with it,
// or getMetaAnnotationJsonContent would read deleted items.
void MetaAnnotationFormWidget::clearFormWidgets() {
  for (FormItemWidget* item : mItems) delete item;
  mItems.clear();
}

void MetaAnnotationFormWidget::on_saveButton_clicked() {
  // The signal goes out before hiding, so a directly connected slot runs while the form is still
  // on screen.
  emit accepted();
  hide();
}

void MetaAnnotationFormWidget::on_cancelButton_clicked() {
  emit rejected();
  hide();
}

void MetaAnnotationFormWidget::on_closeButton_clicked() {
  emit rejected();
  hide();
}

} // namespace kv::client
