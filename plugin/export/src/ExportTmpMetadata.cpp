/*
 * Attaches in-memory export data to scene nodes and refuses to take part in streaming. Load, Link
 * and Save log an error and mark the stream as failed before they call the base class, while find
 * gives other code typed access to a node's data.
 */
#include <LumerisPlugin/ExportTmpMetadata.h>

#include "PluginLog.h"

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzSpatial.h>

namespace kv::client {

namespace {

constexpr const char* kNotStreamed = "ExportTmpMetadata is not designed to be streamed";

}

const qz::qzRtti ExportTmpMetadata::TYPE("qzCore.ExportTmpMetadata", &qz::qzMetadataInterface::TYPE);

ExportTmpMetadata::ExportTmpMetadata() : qzMetadataInterface(kMetadataTypeId) {}

ExportTmpMetadata::~ExportTmpMetadata() = default;

const qz::qzRtti& ExportTmpMetadata::GetType() const { return TYPE; }

void ExportTmpMetadata::Load(qz::qzBaseStream& stream, qz::qzLink* link) {
  pluginlog::Line(qz::CRITICAL) << kNotStreamed;
  stream.setStreamError();
  qzMetadataInterface::Load(stream, link);
}

void ExportTmpMetadata::Link(qz::qzBaseStream& stream, qz::qzLink* link) {
  pluginlog::Line(qz::CRITICAL) << kNotStreamed;
  stream.setStreamError();
  qzMetadataInterface::Link(stream, link);
}

void ExportTmpMetadata::Save(qz::qzBaseStream& stream) const {
  pluginlog::Line(qz::CRITICAL) << kNotStreamed;
  stream.setStreamError();
  qzMetadataInterface::Save(stream);
}

// The stream is const here, so the misuse can be logged but not marked on the stream.
int ExportTmpMetadata::GetDiskUsed(const qz::qzBaseStream& stream) const {
  pluginlog::Line(qz::CRITICAL) << kNotStreamed;
  return qzMetadataInterface::GetDiskUsed(stream);
}

// A null target is allocated here. An existing one must be of this type or derived from it;
// otherwise the call returns false before touching it.
bool ExportTmpMetadata::Clone(qz::qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new ExportTmpMetadata();
  return qzMetadataInterface::Clone(target);
}

// The runtime type is checked before the cast, and a mismatch gives null like a missing entry. The
// pointer is borrowed, not owned by the caller.
ExportTmpMetadata* ExportTmpMetadata::find(const qz::qzSpatial& node) {
  qz::qzMetadataInterface* metadata = node.getMetadata(kMetadataTypeId).get();
  return metadata && metadata->IsDerived(TYPE) ? static_cast<ExportTmpMetadata*>(metadata) : nullptr;
}

} // namespace kv::client
