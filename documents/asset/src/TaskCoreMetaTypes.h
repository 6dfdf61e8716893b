#pragma once

namespace kv::asset {

/// Registers, once per process, the type names that the library's
/// properties and signals use beyond Qt's own ("qzUInt32",
/// "tApplicableConf"), so that they can be read through the meta-object
/// system and queued. Any thread.
void RegisterTaskCoreMetaTypes();

} // namespace kv::asset
