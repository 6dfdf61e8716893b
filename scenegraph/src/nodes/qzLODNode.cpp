/*
 * Implements a node whose children are alternative levels, of which a cull shows one at most. A
 * policy picks the child, select remembers and marks it, and only that child goes on to the
 * culler. Children are placed by level index through attachLODChild, since the plain attachChild
 * is refused. The stream layout is that of qzNode, plus an obsolete list before version 6.6.
 */
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzLODPolicy.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzLink.h>

#include <cmath>
#include <iostream>

namespace qz {

namespace {

const qzStreamVersion kNoObsoleteListVersion(6, 6);

} // namespace

qzBaseLODPolicy qzLODNode::mBasePolicy;

const qzRtti qzLODNode::TYPE("qzCore.qzLODNode", &qzNode::TYPE);

qzLODNode::qzLODNode() = default;
qzLODNode::~qzLODNode() = default;
const qzRtti& qzLODNode::GetType() const { return TYPE; }

qzBaseLODPolicy* qzLODNode::GetBasePolicy() { return &mBasePolicy; }

// Fails with the same -1 as qzNode::attachChild and leaves the child untouched.
int qzLODNode::attachChild(qzSpatial*) {
  std::cerr << "Can't use AttachChild With LOD Nodes, you have to use AttachLODChild instead" << std::endl;
  return -1;
}

void qzLODNode::attachLODChild(int level, qzSpatial* child) {
  // Levels may be filled in any order: level 3 on an empty node makes four slots, with 0 to 2 null
  // until they are set.
  if (level >= getNbChildren()) setNbChildren(level + 1);
  replaceChildAt(level, child);
}

// The slot stays as null, so the other levels keep their indices.
qzPointer<qzSpatial> qzLODNode::removeLODChild(int level) {
  qzPointer<qzSpatial> child = getChild(level);
  replaceChildAt(level, nullptr);
  return child;
}

void qzLODNode::select(qzSpatial* item) {
  // Only a change of level marks the child, so culling the same level again dirties nothing.
  if (item == mSelected) return;
  mSelected = item;
  if (item) item->setDirty(0, true, false);
}

void qzLODNode::computeVisibleLOD(const qzCamera& camera, const qzLODPolicy& policy, qzSpatial*& item) {
  item = policy.selectItem(*this, &camera);
  select(item);
}

void qzLODNode::GetVisibleSet(qzCuller& culler, bool noCull, bool flag) {
  const qzLODPolicy* policy = culler.getLODPolicy();
  // Without a policy nothing below this node is shown.
  if (!policy) return;
  const qzPointer<qzSpatial> item = policy->selectItem(*this, culler.GetCamera());
  select(item);
  if (item) visibleChild(item, culler, noCull, flag);
}

// ------------------------------------------------------------------ persistence

void qzLODNode::Save(qzBaseStream& stream) const {
  qzNode::Save(stream);
  // Streams before 6.6 still hold the list's count, so an empty list is written; GetDiskUsed adds
  // 4 bytes for it under the same test.
  if (stream.GetVersion() < kNoObsoleteListVersion) stream.Write(std::int32_t(0));
}

int qzLODNode::GetDiskUsed(const qzBaseStream& stream) const {
  return qzNode::GetDiskUsed(stream) + (stream.GetVersion() < kNoObsoleteListVersion ? 4 : 0);
}

void qzLODNode::Load(qzBaseStream& stream, qzLink* link) {
  qzNode::Load(stream, link);
  if (stream.GetVersion() >= kNoObsoleteListVersion) return;
  std::int32_t count = 0;
  stream.Read(count);
  // The entries are passed over, not kept: a count of 3 skips 12 bytes, once the stream has
  // confirmed that they are there.
  if (count > 0 && stream.checkRemaining(count, 4, "obsolete level list")) stream.Skip(std::uint64_t(count) * 4);
}

bool qzLODNode::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzNode::Equals(other);
}

bool qzLODNode::Clone(qzRttiInterface*& target) const {
  if (target == nullptr) target = new qzLODNode();
  return target->IsDerived(TYPE) && qzNode::Clone(target);
}

qzRttiInterface* qzLODNode::Factory(qzBaseStream& stream) {
  auto* node = new qzLODNode();
  node->Load(stream, new qzLink(node));
  return node;
}

void qzLODNode::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzLODNode::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
