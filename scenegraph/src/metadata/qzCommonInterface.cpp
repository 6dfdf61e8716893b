/*
 * Stores four settings and a camera as metadata with the id 11. The settings are written in place,
 * while the camera goes as a key that Load queues and Link later turns into the node.
 * mCameraLinkPending tells Link whether Load queued a key at all.
 */
#include <qzSceneGraph/qzCommonInterface.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzCameraNode.h>

#include "../core/qzStreamFactory.h"

namespace qz {

const qzRtti qzCommonInterface::TYPE("qzCore.qzCommonInterface", &qzMetadataInterface::TYPE);

qzCommonInterface::qzCommonInterface() : qzMetadataInterface(11) {}
qzCommonInterface::~qzCommonInterface() = default;
const qzRtti& qzCommonInterface::GetType() const { return TYPE; }

void qzCommonInterface::setRTTCamera(qzCameraNode* camera) { mCamera = camera; }

void qzCommonInterface::Load(qzBaseStream& stream, qzLink* link) {
  qzMetadataInterface::Load(stream, link);
  stream.Read(mRTT);
  stream.Read(mFrequency);
  stream.Read(mResX);
  stream.Read(mResY);
  qzRttiInterface* key = nullptr;
  stream.Read(key);
  // A null key is not queued, so Link must skip its lookup then, or it would take an id meant for
  // another reference.
  if (key) {
    mCameraLinkPending = true;
    stream.addObjectReference(link, key);
  }
}

void qzCommonInterface::Link(qzBaseStream& stream, qzLink* link) {
  qzMetadataInterface::Link(stream, link);
  if (!mCameraLinkPending) return;
  qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
  // An object that is not a camera node leaves the camera null, though its id has been used up.
  mCamera = object && object->IsDerived(qzCameraNode::TYPE) ? static_cast<qzCameraNode*>(object) : nullptr;
}

bool qzCommonInterface::Register(qzBaseStream& stream) const {
  if (!qzMetadataInterface::Register(stream)) return false;
  // Save writes just the key, so the camera has to enter the stream here.
  if (mCamera) mCamera->Register(stream);
  return true;
}

void qzCommonInterface::Save(qzBaseStream& stream) const {
  qzMetadataInterface::Save(stream);
  stream.Write(mRTT);
  stream.Write(mFrequency);
  stream.Write(mResX);
  stream.Write(mResY);
  stream.Write(static_cast<const qzRttiInterface*>(mCamera.get()));
}

int qzCommonInterface::GetDiskUsed(const qzBaseStream& stream) const {
  // 8 bytes for the camera's key and 13 for the four settings together.
  return qzMetadataInterface::GetDiskUsed(stream) + 21;
}

bool qzCommonInterface::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE)) return false;
  const auto& rtt = *static_cast<const qzCommonInterface*>(other);
  return mRTT == rtt.mRTT && mFrequency == rtt.mFrequency && mResX == rtt.mResX && mResY == rtt.mResY &&
         mCamera.get() == rtt.mCamera.get() && qzMetadataInterface::Equals(other);
}

bool qzCommonInterface::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzCommonInterface();
  if (!qzMetadataInterface::Clone(target)) return false;
  auto* rtt = static_cast<qzCommonInterface*>(target);
  rtt->mRTT = mRTT;
  rtt->mFrequency = mFrequency;
  rtt->mResX = mResX;
  rtt->mResY = mResY;
  return true;
}

qzRttiInterface* qzCommonInterface::Factory(qzBaseStream& stream) { return loadFromStream<qzCommonInterface>(stream); }
void qzCommonInterface::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzCommonInterface::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
