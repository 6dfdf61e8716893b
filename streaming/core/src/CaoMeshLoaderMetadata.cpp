/*
 * Implements a metadata type that lives in memory only and carries a loader kind. Load, Link and
 * Save each log a CRITICAL line and put the stream in error before they pass the call to the base
 * class, so the base part is still processed. Clone is the way to copy an object.
 */
#include <LiveGenCore/CaoMeshLoaderMetadata.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace of {

namespace {

void logNotStreamable() {
  qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "CaoMeshLoaderMetadata is not designed to be streamed";
}

} // namespace

const qz::qzRtti CaoMeshLoaderMetadata::TYPE("qzCore.CaoMeshLoaderMetadata", &qz::qzMetadataInterface::TYPE);

CaoMeshLoaderMetadata::CaoMeshLoaderMetadata() : qz::qzMetadataInterface(MetadataTypeId) {}
CaoMeshLoaderMetadata::~CaoMeshLoaderMetadata() = default;
const qz::qzRtti& CaoMeshLoaderMetadata::GetType() const { return TYPE; }

void CaoMeshLoaderMetadata::Load(qz::qzBaseStream& stream, qz::qzLink* link) {
  logNotStreamable();
  stream.setStreamError();
  qz::qzMetadataInterface::Load(stream, link);
}

void CaoMeshLoaderMetadata::Link(qz::qzBaseStream& stream, qz::qzLink* link) {
  logNotStreamable();
  stream.setStreamError();
  qz::qzMetadataInterface::Link(stream, link);
}

void CaoMeshLoaderMetadata::Save(qz::qzBaseStream& stream) const {
  logNotStreamable();
  stream.setStreamError();
  qz::qzMetadataInterface::Save(stream);
}

// Logs like the other stream methods but sets no stream error, and returns the base class's
// figure.
int CaoMeshLoaderMetadata::GetDiskUsed(const qz::qzBaseStream& stream) const {
  logNotStreamable();
  return qz::qzMetadataInterface::GetDiskUsed(stream);
}

bool CaoMeshLoaderMetadata::Equals(const qz::qzRttiInterface* other) const {
  return qz::qzMetadataInterface::Equals(other);
}

// A null target gets a new object; an existing one must be of this type or derived from it, or the
// call returns false with the target untouched. That check makes the static_cast below valid.
bool CaoMeshLoaderMetadata::Clone(qz::qzRttiInterface*& target) const {
  if (!target) target = new CaoMeshLoaderMetadata();
  else if (!target->IsDerived(TYPE)) return false;
  static_cast<CaoMeshLoaderMetadata*>(target)->mLoaderKind = mLoaderKind;
  return qz::qzMetadataInterface::Clone(target);
}

qz::qzRttiInterface* CaoMeshLoaderMetadata::Factory(qz::qzBaseStream& stream) {
  auto* metadata = new CaoMeshLoaderMetadata();
  metadata->Load(stream, new qz::qzLink(metadata));
  return metadata;
}

void CaoMeshLoaderMetadata::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void CaoMeshLoaderMetadata::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace of
