/*
 * Makes the row widget for null values: the constructor fixes the kind to MVT_Null, and the
 * factory passes userData on as the application.
 */
#include <LumerisPlugin/MetadataNullWidget.h>

namespace kv::client {

MetadataNullWidget::MetadataNullWidget(kal::qzDMIApplication* application, QWidget* parent)
    : MetadataDefaultWidgetBase(application, parent) {
  setValueKind(MVT_Null, false);
}

QWidget* MetadataNullWidget::WidgetFactory(ServicesInterface*, void* userData) {
  return new MetadataNullWidget(static_cast<kal::qzDMIApplication*>(userData));
}

} // namespace kv::client
