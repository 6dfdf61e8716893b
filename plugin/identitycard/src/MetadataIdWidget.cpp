/*
 * Base for list rows that holds a row index, with npos meaning none.
 */
#include <LumerisPlugin/MetadataIdWidget.h>

namespace kv::client {

MetadataIdWidget::MetadataIdWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

MetadataIdWidget::~MetadataIdWidget() = default;

void MetadataIdWidget::reset() { mId = npos; }

} // namespace kv::client
