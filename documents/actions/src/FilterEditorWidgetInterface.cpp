/*
 * Builds a resizable widget that has no window frame, whatever other window flags the caller
 * passes.
 */
#include <TaskCore/FilterEditorWidgetInterface.h>

namespace kv::client {

FilterEditorWidgetInterface::FilterEditorWidgetInterface(QWidget* parent, Qt::WindowFlags flags)
    : qzResizableWidget(parent, flags | Qt::FramelessWindowHint) {}

FilterEditorWidgetInterface::~FilterEditorWidgetInterface() = default;

} // namespace kv::client
