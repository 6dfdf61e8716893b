/*
 * Puts a generated form into an id widget; the factory ignores both arguments and returns the
 * widget without a parent, so its caller must own it.
 */
#include <LumerisPlugin/MetadataPartFooterWidget.h>

#include "ui_MetadataPartFooterWidget.h"

namespace kv::client {

MetadataPartFooterWidget::MetadataPartFooterWidget(QWidget* parent)
    : MetadataIdWidget(parent), mUi(std::make_unique<Ui::MetadataPartFooterWidget>()) {
  mUi->setupUi(this);
}

MetadataPartFooterWidget::~MetadataPartFooterWidget() = default;

QWidget* MetadataPartFooterWidget::WidgetFactory(ServicesInterface*, void*) {
  return new MetadataPartFooterWidget();
}

} // namespace kv::client
