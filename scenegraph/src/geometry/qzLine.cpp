/*
 * Implements a line geometry on top of qzBaseGeometry, adding a colour, a width, a strip flag and
 * a draw method. Vertices and indices live in buffers that are either allocated here by count or
 * handed in, and the setters write straight into their memory. Clones share those buffers, so a
 * write through one line shows in the other.
 */
#include <qzSceneGraph/qzLine.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include "qzGeometryAccess.h"

#include <cassert>

namespace qz {

const qzRtti qzLine::TYPE("qzCore.qzLine", &qzBaseGeometry::TYPE);

qzLine::qzLine() = default;

// A count of zero or less leaves that buffer unset, and the matching setter then asserts.
qzLine::qzLine(int vertexCount, int indexCount, bool strip) : mStrip(strip) {
  if (vertexCount > 0) {
    qzAttributes layout;
    layout.SetPositionChannels(3);
    auto* vertices = new qzVertexBuffer(layout, vertexCount);
    vertices->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
    setVertexBuffer(vertices);
  }
  if (indexCount > 0) {
    auto* indices = new qzIndexBuffer(indexCount, qzIndexBuffer::IBT_32);
    indices->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
    setIndexBuffer(indices);
  }
}

// A strip through count points takes one index per point.
qzLine::qzLine(unsigned count) : qzLine(int(count), int(count), true) {}

qzLine::qzLine(qzVertexBuffer* vertices, qzIndexBuffer* indices, bool strip)
    : qzBaseGeometry(vertices, indices), mStrip(strip) {}

qzLine::~qzLine() = default;

const qzRtti& qzLine::GetType() const { return TYPE; }

void qzLine::setVertexPosition(unsigned index, const Wm4::Vector3<float>& position) {
  assert(getVertexBuffer() && int(index) < getVertexBuffer()->GetVertexQuantity());
  getVertexBuffer()->Position3(int(index)) = position;
  // The copy in memory has just changed, so one already on the GPU would be stale.
  geometry::dropGPUCopy(getVertexBuffer().get());
}

// A shared buffer may hold 16-bit indices (a loaded one takes the narrowest
// width): writing 32 bits there would land at twice the offset.
void qzLine::setIndex(unsigned index, unsigned value) {
  qzIndexBuffer* indices = getIndexBuffer().get();
  assert(indices && int(index) < indices->GetIndexQuantity());
  if (indices->GetIndexType() == qzIndexBuffer::IBT_16)
    indices->GetShortData()[index] = std::uint16_t(value);
  else
    (*indices)[int(index)] = std::int32_t(value);
}

std::uint32_t qzLine::setDirtyDown(bool down) {
  addOwnFlags(down ? 0x40u : 0x9u);
  return getDirtinessFlags();
}

void qzLine::Save(qzBaseStream& stream) const {
  qzBaseGeometry::Save(stream);
  // Load reads these back in the same order, after the base data; a new field has to be added to
  // both and to GetDiskUsed.
  stream.Write(mColor);
  stream.Write(mWidth);
}

int qzLine::GetDiskUsed(const qzBaseStream& stream) const { return qzBaseGeometry::GetDiskUsed(stream) + 20; }

void qzLine::Load(qzBaseStream& stream, qzLink* link) {
  qzBaseGeometry::Load(stream, link);
  stream.Read(mColor);
  stream.Read(mWidth);
}

bool qzLine::PostLink() { return true; }

bool qzLine::Equals(const qzRttiInterface* other) const {
  // The type test comes first because the cast below is unchecked. mStrip and mDrawMethod take no
  // part in the comparison.
  if (!other || !other->IsDerived(TYPE) || !qzBaseGeometry::Equals(other)) return false;
  const auto* line = static_cast<const qzLine*>(other);
  return mColor == line->mColor && mWidth == line->mWidth;
}

// The new line needs no buffers of its own: the base clone shares these.
bool qzLine::Clone(qzRttiInterface*& target) const {
  if (target == nullptr)
    target = new qzLine();
  else if (!target->IsDerived(TYPE))
    return false;
  // By now target is a qzLine, either new or passed in, so the base clone fills an existing object
  // and the cast below holds.
  if (!qzBaseGeometry::Clone(target)) return false;
  auto* line = static_cast<qzLine*>(target);
  line->mColor = mColor;
  line->mWidth = mWidth;
  line->mStrip = mStrip;
  line->mDrawMethod = mDrawMethod;
  return true;
}

qzRttiInterface* qzLine::Factory(qzBaseStream&) { return nullptr; }
void qzLine::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzLine::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
