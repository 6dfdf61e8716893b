/*
 * Fixes the shared default row to HTML values when it is built, and reports the minimum width of
 * the button that opens them as the space to reserve.
 */
#include <LumerisPlugin/MetadataHtmlWidget.h>

#include "ui_MetadataDefaultWidget.h"

namespace kv::client {

MetadataHtmlWidget::MetadataHtmlWidget(kal::qzDMIApplication* application, QWidget* parent)
    : MetadataDefaultWidgetBase(application, parent) {
  setValueKind(MVT_Html, true);
}

QWidget* MetadataHtmlWidget::WidgetFactory(ServicesInterface*, void* userData) {
  return new MetadataHtmlWidget(static_cast<kal::qzDMIApplication*>(userData));
}

int MetadataHtmlWidget::reservedButtonWidth() const { return getUi()->openHtmlButton->minimumWidth(); }

} // namespace kv::client
