#include <LumerisPlugin/VisualStateTablePostProcess.h>

namespace kv::client::FX {

VisualStateTablePostProcess::VisualStateTablePostProcess(const std::string& name, of::ofVisualStateTable* table) : qz::qzOpenGLPass(name), mTable(table) {}

VisualStateTablePostProcess::~VisualStateTablePostProcess() = default;

void VisualStateTablePostProcess::run() {}

} // namespace kv::client::FX
