/*
 * Plain variant of the metadata row: default value kind, no HTML button.
 */
#include <LumerisPlugin/MetadataDefaultWidget.h>

namespace kv::client {

MetadataDefaultWidget::MetadataDefaultWidget(kal::qzDMIApplication* application, QWidget* parent)
    : MetadataDefaultWidgetBase(application, parent) {
  setValueKind(MVT_Default, false);
}

// userData must be the application pointer, since the cast from void* is unchecked.
QWidget* MetadataDefaultWidget::WidgetFactory(ServicesInterface*, void* userData) {
  return new MetadataDefaultWidget(static_cast<kal::qzDMIApplication*>(userData));
}

} // namespace kv::client
