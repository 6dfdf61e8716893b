#include <TaskCore/ExportProfilBuilder.h>

namespace kv::client {

ExportProfilBuilder::~ExportProfilBuilder() = default;

} // namespace kv::client
