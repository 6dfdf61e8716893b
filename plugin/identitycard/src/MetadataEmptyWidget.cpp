/*
 * Wraps its form as a list row that carries an index and no values of its own; the factory ignores
 * both arguments.
 */
#include <LumerisPlugin/MetadataEmptyWidget.h>

#include "ui_MetadataEmptyWidget.h"

namespace kv::client {

MetadataEmptyWidget::MetadataEmptyWidget(QWidget* parent)
    : MetadataIdWidget(parent), mUi(std::make_unique<Ui::MetadataEmptyWidget>()) {
  mUi->setupUi(this);
}

MetadataEmptyWidget::~MetadataEmptyWidget() = default;

QWidget* MetadataEmptyWidget::WidgetFactory(ServicesInterface*, void*) { return new MetadataEmptyWidget(); }

} // namespace kv::client
