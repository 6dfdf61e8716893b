/*
 * Extends qzNode with a path that takes part in saving, loading, comparison and cloning. Save and
 * Load must keep the same order, base data first and then the path, and GetDiskUsed has to follow
 * any change to it.
 */
#include <qzSceneGraph/qzXRefNode.h>

#include "qzCarriedObject.h"

namespace qz {

const qzRtti qzXRefNode::TYPE("qzCore.qzXRefNode", &qzNode::TYPE);

qzXRefNode::qzXRefNode() = default;
qzXRefNode::~qzXRefNode() = default;
const qzRtti& qzXRefNode::GetType() const { return TYPE; }

void qzXRefNode::Save(qzBaseStream& stream) const {
  qzNode::Save(stream);
  stream.Write(mPath);
}

int qzXRefNode::GetDiskUsed(const qzBaseStream& stream) const {
  // The path counts for its length plus 4: a path of 10 characters adds 14.
  return qzNode::GetDiskUsed(stream) + 4 + int(mPath.size());
}

void qzXRefNode::Load(qzBaseStream& stream, qzLink* link) {
  qzNode::Load(stream, link);
  stream.Read(mPath);
}

bool qzXRefNode::Equals(const qzRttiInterface* other) const {
  // The type test has to precede the cast below.
  return other && other->IsDerived(TYPE) && qzNode::Equals(other) &&
         static_cast<const qzXRefNode*>(other)->mPath == mPath;
}

bool qzXRefNode::Clone(qzRttiInterface*& target) const {
  if (!detail::cloneNode(*this, target)) return false;
  static_cast<qzXRefNode*>(target)->mPath = mPath;
  return true;
}

qzRttiInterface* qzXRefNode::Factory(qzBaseStream& stream) {
  auto* node = new qzXRefNode();
  node->Load(stream, new qzLink(node));
  return node;
}

void qzXRefNode::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzXRefNode::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
