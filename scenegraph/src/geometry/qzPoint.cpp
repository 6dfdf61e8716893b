/*
 * A geometry of separate points, with two colours and a width of its own beside the inherited
 * buffers. It either allocates buffers for a given count, to be filled through addPoint and
 * addNormal, or takes existing ones. Saving, loading, comparing and cloning each run the base
 * class step first and then handle the three own fields.
 */
#include <qzSceneGraph/qzPoint.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include "qzGeometryAccess.h"

#include <cassert>

namespace qz {

// The name is also the key under which the factory is registered and unregistered.
const qzRtti qzPoint::TYPE("qzCore.qzPoint", &qzBaseGeometry::TYPE);

qzPoint::qzPoint(int count) {
  const int quantity = count > 0 ? count : 0;
  qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  // Both arrays start zero-filled: the normals stay (0, 0, 0).
  auto* vertices = new qzVertexBuffer(layout, quantity);
  auto* indices = new qzIndexBuffer(quantity, qzIndexBuffer::IBT_32);
  // Index i names vertex i, so addPoint needs to write only the vertex.
  for (int i = 0; i < quantity; ++i) (*indices)[i] = i;
  vertices->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
  indices->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
  setVertexBuffer(vertices);
  setIndexBuffer(indices);
}

qzPoint::qzPoint(qzVertexBuffer* vertices, qzIndexBuffer* indices) : qzBaseGeometry(vertices, indices) {}

qzPoint::~qzPoint() = default;

const qzRtti& qzPoint::GetType() const { return TYPE; }

// Overwrites an existing vertex and never grows the buffer: index must be below the vertex
// quantity fixed at construction.
void qzPoint::addPoint(unsigned index, const Wm4::Vector3<float>& position) {
  assert(getVertexBuffer() && int(index) < getVertexBuffer()->GetVertexQuantity());
  getVertexBuffer()->Position3(int(index)) = position;
  // The GPU copy no longer matches the edited vertex, so it is dropped after the write.
  geometry::dropGPUCopy(getVertexBuffer().get());
}

void qzPoint::addNormal(unsigned index, const Wm4::Vector3<float>& normal) {
  assert(getVertexBuffer() && int(index) < getVertexBuffer()->GetVertexQuantity());
  getVertexBuffer()->Normal3(int(index)) = normal;
  geometry::dropGPUCopy(getVertexBuffer().get());
}

// Both cases add bits and neither clears any: true adds 0x40, false adds 0x9, that is bits 0 and
// 3. The result is the full set of flags afterwards.
std::uint32_t qzPoint::setDirtyDown(bool down) {
  addOwnFlags(down ? 0x40u : 0x9u);
  return getDirtinessFlags();
}

// Load must read these fields in the same order.
void qzPoint::Save(qzBaseStream& stream) const {
  qzBaseGeometry::Save(stream);
  stream.Write(mVisibleColor);
  stream.Write(mHiddenColor);
  stream.Write(mWidth);
}

// The 28 bytes are the two colours and the width written by Save; a field added there has to be
// counted here too.
int qzPoint::GetDiskUsed(const qzBaseStream& stream) const { return qzBaseGeometry::GetDiskUsed(stream) + 28; }

void qzPoint::Load(qzBaseStream& stream, qzLink* link) {
  qzBaseGeometry::Load(stream, link);
  stream.Read(mVisibleColor);
  stream.Read(mHiddenColor);
  stream.Read(mWidth);
}

bool qzPoint::PostLink() { return true; }

// The type test comes before the cast, and the own fields are compared exactly, without a
// tolerance.
bool qzPoint::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzBaseGeometry::Equals(other)) return false;
  const auto* point = static_cast<const qzPoint*>(other);
  return mVisibleColor == point->mVisibleColor && mHiddenColor == point->mHiddenColor && mWidth == point->mWidth;
}

// Fills an object that the caller has already created; a null target or one of another type gives
// false. The own fields are copied only after the base class has succeeded.
bool qzPoint::Clone(qzRttiInterface*& target) const {
  if (!target || !target->IsDerived(TYPE) || !qzBaseGeometry::Clone(target)) return false;
  auto* point = static_cast<qzPoint*>(target);
  point->mHiddenColor = mHiddenColor;
  point->mVisibleColor = mVisibleColor;
  point->mWidth = mWidth;
  return true;
}

qzRttiInterface* qzPoint::Factory(qzBaseStream&) { return nullptr; }
void qzPoint::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzPoint::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
