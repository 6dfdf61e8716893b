#include <LumerisPlugin/ScreenPicker.h>

namespace kv::client {

ScreenPicker::ScreenPicker() = default;

ScreenPicker::~ScreenPicker() = default;

void ScreenPicker::updateController(qz::qzGenericRenderingContext*) {}

void ScreenPicker::clearController() {}

} // namespace kv::client
