/*
 * Implements a node with scene-wide data: colours, limits, counted physics parameters and a cached
 * list of camera nodes. Save, GetDiskUsed and Load test the same stream versions in the same
 * order, so a change to one has to be made in all three. Values that are no longer kept are
 * written as zeros and skipped on reading, for the versions whose records contain them.
 */
#include <qzSceneGraph/qzScene.h>

#include "qzReferenceFields.h"

#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzCollectObjectsOfType.h>
#include <qzSceneGraph/qzPhysicsSceneParameters.h>

#include <cmath>
#include <iostream>

namespace qz {

namespace {

const qzStreamVersion kAmbientVersion(4, 11);
const qzStreamVersion kPhysicsVersion(5, 1);
const qzStreamVersion kLimitsVersion(5, 3);
const qzStreamVersion kObsoletePairVersion(5, 4);
const qzStreamVersion kObsoleteValueVersion(5, 7);
const qzStreamVersion kObsoleteGroupVersion(5, 8);
const qzStreamVersion kObsoleteEndVersion(5, 15);

// The lower end is included and the upper is not: for the pair, 5.4 matches and 5.15 does not.
bool inObsoleteRange(const qzStreamVersion& version, const qzStreamVersion& from) {
  return version >= from && version < kObsoleteEndVersion;
}

} // namespace

const qzRtti qzScene::TYPE("qzCore.qzScene", &qzNode::TYPE);

qzScene::qzScene() = default;

qzScene::~qzScene() { mCameraNodes.clear(); }

const qzRtti& qzScene::GetType() const { return TYPE; }

qzPointer<qzPhysicsSceneParameters> qzScene::getPhysicsParameters() const { return mPhysics; }

void qzScene::setPhysicsParameters(const qzPointer<qzPhysicsSceneParameters>& parameters) { mPhysics = parameters; }

// Without refresh this returns the list of the last refresh, empty before the first. It holds
// plain pointers that keep no camera alive, so refresh after cameras have been removed. The
// returned reference is to the cache itself, which the next refresh rewrites.
const std::vector<qzCameraNode*>& qzScene::getCameraNodes(bool refresh) {
  if (refresh) {
    mCameraNodes.clear();
    CollectOptions<qzCameraNode> options{mCameraNodes, false, true};
    collectObjectsOfType(this, options, nullptr);
  }
  return mCameraNodes;
}

// The cast is there because InsertTopLevel takes a non-const object.
void qzScene::printSceneGraph(qzBaseStream& stream) const { stream.InsertTopLevel(const_cast<qzScene*>(this)); }

// Splits a duration into whole parts: 125250.7 ms gives 2 minutes, then 5 seconds out of the
// remaining 5250.7, then 250 milliseconds. The last fraction is dropped.
void qzScene::MillisecondToMSS(double ms, double& minutes, double& seconds, double& milliseconds) {
  // A minute is 60000 ms; all three in double so that the parts never go
  // negative near a minute boundary.
  minutes = std::floor(ms / 60000.0);
  seconds = std::floor((ms - minutes * 60000.0) / 1000.0);
  milliseconds = std::floor(ms - minutes * 60000.0 - seconds * 1000.0);
}

// ------------------------------------------------------------------ persistence

void qzScene::Save(qzBaseStream& stream) const {
  qzNode::Save(stream);
  const qzStreamVersion version = stream.GetVersion();
  stream.Write(mColor);
  if (version >= kAmbientVersion) stream.Write(mAmbient);
  if (version >= kPhysicsVersion) stream.Write(static_cast<const qzRttiInterface*>(mPhysics.get()));
  if (version >= kLimitsVersion) {
    stream.Write(mMaxUnitReference);
    stream.Write(mMaxFramerate);
  }
  // Placeholders that keep later fields at the offsets these versions expect.
  if (inObsoleteRange(version, kObsoletePairVersion)) {
    stream.Write(0.0f);
    stream.Write(std::int32_t(0));
  }
  if (inObsoleteRange(version, kObsoleteValueVersion)) stream.Write(std::int32_t(0));
  if (inObsoleteRange(version, kObsoleteGroupVersion)) {
    stream.Write(0.0f);
    stream.Write(std::int32_t(0));
    const bool flags[3] = {false, false, false};
    stream.Write(3, flags);
  }
}

int qzScene::GetDiskUsed(const qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  // The 12 bytes are the colour, which every version has. At version 5.8 all the tests below hold
  // and the scene adds 12 + 12 + 8 + 8 + 8 + 4 + 11 = 63 bytes to the node's size.
  int size = qzNode::GetDiskUsed(stream) + 12;
  if (version >= kAmbientVersion) size += 12;
  if (version >= kPhysicsVersion) size += 8;
  if (version >= kLimitsVersion) size += 8;
  if (inObsoleteRange(version, kObsoletePairVersion)) size += 8;
  if (inObsoleteRange(version, kObsoleteValueVersion)) size += 4;
  // A float, a 32-bit integer and three one-byte flags.
  if (inObsoleteRange(version, kObsoleteGroupVersion)) size += 11;
  return size;
}

void qzScene::Load(qzBaseStream& stream, qzLink* link) {
  qzNode::Load(stream, link);
  const qzStreamVersion version = stream.GetVersion();
  stream.Read(mColor);
  if (version >= kAmbientVersion) stream.Read(mAmbient);
  // Only queues the key; mPhysics is set in Link.
  if (version >= kPhysicsVersion) detail::readReference(stream, link);
  if (version >= kLimitsVersion) {
    stream.Read(mMaxUnitReference);
    stream.Read(mMaxFramerate);
  }
  if (inObsoleteRange(version, kObsoletePairVersion)) stream.Skip(8);
  if (inObsoleteRange(version, kObsoleteValueVersion)) stream.Skip(4);
  if (inObsoleteRange(version, kObsoleteGroupVersion)) stream.Skip(11);
  // Not part of the record: the path comes from the stream that is being read.
  mFilePath = stream.getFilenameLoading();
}

void qzScene::Link(qzBaseStream& stream, qzLink* link) {
  qzNode::Link(stream, link);
  // Needs the same version test as Load, since older streams queue no such reference, and must
  // follow the base, whose child keys were queued first.
  if (stream.GetVersion() >= kPhysicsVersion) detail::linkReference(stream, link, mPhysics);
}

bool qzScene::Register(qzBaseStream& stream) const {
  if (!qzNode::Register(stream)) return false;
  if (stream.GetVersion() >= kPhysicsVersion && mPhysics) mPhysics->Register(stream);
  return true;
}

// The physics parameters and the file path are not compared. When two scenes differ, the values of
// both are printed, the other scene's first; null or an object of another type gives false without
// output.
bool qzScene::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE)) return false;
  const auto& o = *static_cast<const qzScene*>(other);
  if (qzNode::Equals(other) && mColor == o.mColor && mAmbient == o.mAmbient &&
      mMaxUnitReference == o.mMaxUnitReference && mMaxFramerate == o.mMaxFramerate)
    return true;
  std::cout << "QzScene not equal !!!\n"
            << o.mColor[0] << " " << o.mColor[1] << " " << o.mColor[2] << " " << mColor[0] << " " << mColor[1] << " "
            << mColor[2] << "\n"
            << o.mAmbient.R() << " " << o.mAmbient.G() << " " << o.mAmbient.B() << " " << mAmbient.R() << " "
            << mAmbient.G() << " " << mAmbient.B() << "\n"
            << o.mMaxUnitReference << " " << mMaxUnitReference << "\n"
            << o.mMaxFramerate << " " << mMaxFramerate << std::endl;
  return false;
}

// Copies the colours and limits only. The physics parameters, file path and camera list of the
// target stay as they are, and the children arrive as null slots from qzNode::Clone.
bool qzScene::Clone(qzRttiInterface*& target) const {
  if (target == nullptr) target = new qzScene();
  if (!target->IsDerived(TYPE) || !qzNode::Clone(target)) return false;
  auto& scene = *static_cast<qzScene*>(target);
  scene.mColor = mColor;
  scene.mAmbient = mAmbient;
  scene.mMaxUnitReference = mMaxUnitReference;
  scene.mMaxFramerate = mMaxFramerate;
  return true;
}

qzRttiInterface* qzScene::Factory(qzBaseStream& stream) {
  auto* scene = new qzScene();
  scene->Load(stream, new qzLink(scene));
  return scene;
}

void qzScene::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzScene::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
