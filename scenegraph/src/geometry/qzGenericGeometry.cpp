/*
 * Holds a mesh whose faces come from up to three kinds of index buffer over one vertex buffer:
 * triangles kept by the base class, separate quads, and a list of quad strips. Makers without
 * triangles or quads put a one-index placeholder in that slot, which counts as no face. Normals
 * are rebuilt by summing weighted face normals into the vertices and normalising at the end. In
 * streaming, Save, Load and Link take the quads first and then the strips, and Load must run
 * before Link because it sizes the strip list that Link fills.
 */
#include <qzSceneGraph/qzGenericGeometry.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include "qzGeometryAccess.h"

#include <algorithm>
#include <cmath>

namespace qz {

using geometry::addToNormal;
using geometry::cornerAngle;
using geometry::IndexView;
using geometry::safeNormalize;
using geometry::tVector;
using geometry::VertexView;

namespace {

// Size of one stored object key; GetDiskUsed and the length check in Load both depend on it.
constexpr int kKeyBytes = 8;

// Adds the quad's unit normal to its four corners, each time scaled by the corner's angle, so a
// face counts by the angle it spans at a vertex and not by its area.
void addQuad(const VertexView& vertices, const int (&c)[4]) {
  const tVector q0 = vertices.position(c[0]), q1 = vertices.position(c[1]), q2 = vertices.position(c[2]),
                q3 = vertices.position(c[3]);
  const tVector e01 = safeNormalize(q1 - q0), e12 = safeNormalize(q2 - q1), e23 = safeNormalize(q3 - q2),
                e30 = safeNormalize(q0 - q3);
  // Opposite edges run in opposite directions round the quad, so subtracting them combines each
  // pair and gives one normal even when the quad is not flat. For the square (0,0), (1,0), (1,1),
  // (0,1) the differences are (2,0) and (0,2), whose cross product points along +z.
  const tVector n = safeNormalize((e01 - e23).Cross(e12 - e30));
  addToNormal(vertices, c[0], cornerAngle(e30, e01) * n);
  addToNormal(vertices, c[1], cornerAngle(e01, e12) * n);
  addToNormal(vertices, c[2], cornerAngle(e12, e23) * n);
  addToNormal(vertices, c[3], cornerAngle(e23, e30) * n);
}

} // namespace

const qzRtti qzGenericGeometry::TYPE("qzCore.qzGenericGeometry", &qzGeometry::TYPE);

qzGenericGeometry::qzGenericGeometry() = default;

qzGenericGeometry::qzGenericGeometry(qzVertexBuffer* vertices, qzIndexBuffer* triangles, qzIndexBuffer* quads,
                                     const tIndexBuffers& strips)
    : qzGeometry(vertices, triangles), mQuads(quads), mStrips(strips.begin(), strips.end()) {}

qzGenericGeometry::qzGenericGeometry(qzVertexBuffer* vertices, qzIndexBuffer* triangles, qzIndexBuffer* quads,
                                     const tIndexBufferPointers& strips)
    : qzGeometry(vertices, triangles), mQuads(quads), mStrips(strips) {}

qzGenericGeometry::~qzGenericGeometry() {
  for (auto& strip : mStrips) strip = nullptr;
  mStrips.clear();
  mQuads = nullptr;
}

const qzRtti& qzGenericGeometry::GetType() const { return TYPE; }

// ------------------------------------------------------------------ makers

qzIndexBuffer* qzGenericGeometry::newPlaceholder() {
  // One index is too few for a face: 1 / 3 and 1 / 4 are both 0, so the face loops pass over this
  // buffer although the pointer is not null.
  auto* buffer = new qzIndexBuffer(1, qzIndexBuffer::IBT_32);
  (*buffer)[0] = 0;
  return buffer;
}

qzGenericGeometry* qzGenericGeometry::NewTriangles(qzVertexBuffer* vertices, qzIndexBuffer* triangles) {
  return new qzGenericGeometry(vertices, triangles, newPlaceholder(), tIndexBuffers());
}

qzGenericGeometry* qzGenericGeometry::NewQuads(qzVertexBuffer* vertices, qzIndexBuffer* quads) {
  return new qzGenericGeometry(vertices, newPlaceholder(), quads, tIndexBuffers());
}

qzGenericGeometry* qzGenericGeometry::NewQuadStrips(qzVertexBuffer* vertices, const tIndexBuffers& strips) {
  return new qzGenericGeometry(vertices, newPlaceholder(), newPlaceholder(), strips);
}

qzGenericGeometry* qzGenericGeometry::NewTrianglesAndQuads(qzVertexBuffer* vertices, qzIndexBuffer* triangles,
                                                           qzIndexBuffer* quads) {
  return new qzGenericGeometry(vertices, triangles, quads, tIndexBuffers());
}

qzGenericGeometry qzGenericGeometry::Triangles(qzVertexBuffer* vertices, qzIndexBuffer* triangles) {
  return qzGenericGeometry(vertices, triangles, newPlaceholder(), tIndexBuffers());
}

qzGenericGeometry qzGenericGeometry::Quads(qzVertexBuffer* vertices, qzIndexBuffer* quads) {
  return qzGenericGeometry(vertices, newPlaceholder(), quads, tIndexBuffers());
}

qzGenericGeometry qzGenericGeometry::QuadStrips(qzVertexBuffer* vertices, const tIndexBuffers& strips) {
  return qzGenericGeometry(vertices, newPlaceholder(), newPlaceholder(), strips);
}

qzGenericGeometry qzGenericGeometry::TrianglesAndQuads(qzVertexBuffer* vertices, qzIndexBuffer* triangles,
                                                       qzIndexBuffer* quads) {
  return qzGenericGeometry(vertices, triangles, quads, tIndexBuffers());
}

// ------------------------------------------------------------------ faces

int qzGenericGeometry::GetQuadQuantity() const { return mQuads ? mQuads->GetIndexQuantity() / 4 : 0; }

// The outputs are written only after the quad number and all four vertex indices have passed, so
// on false the caller's values are unchanged. Without a vertex buffer the vertex count is 0 and no
// index is accepted.
bool qzGenericGeometry::GetQuad(int quad, int& i0, int& i1, int& i2, int& i3) const {
  if (quad < 0 || quad >= GetQuadQuantity()) return false;
  const IndexView indices(mQuads.get());
  const int vertices = getVertexBuffer() ? getVertexBuffer()->GetVertexQuantity() : 0;
  if (4 * quad + 3 >= indices.count()) return false;
  int c[4];
  for (int k = 0; k < 4; ++k) {
    c[k] = indices.at(4 * quad + k);
    if (c[k] < 0 || c[k] >= vertices) return false;
  }
  i0 = c[0];
  i1 = c[1];
  i2 = c[2];
  i3 = c[3];
  return true;
}

void qzGenericGeometry::UpdateModelNormals() {
  const VertexView vertices(getVertexBuffer().get());
  if (!vertices.hasNormals()) return;
  // The passes below only add to the normals, so the results of an earlier call must be cleared
  // first.
  for (int i = 0; i < vertices.count(); ++i) vertices.setNormal(i, tVector(0.0f, 0.0f, 0.0f));

  const IndexView triangles(getIndexBuffer().get());
  for (int t = 0; t < triangles.count() / 3; ++t) {
    int c[3];
    if (triangles.read(3 * t, 3, vertices, c)) geometry::addAngleWeightedTriangle(vertices, c);
  }
  const IndexView quads(mQuads.get());
  for (int q = 0; q < quads.count() / 4; ++q) {
    int c[4];
    if (quads.read(4 * q, 4, vertices, c)) addQuad(vertices, c);
  }
  for (const auto& buffer : mStrips) {
    const IndexView strip(buffer.get());
    if (strip.count() <= 3) continue;
    int i0 = strip.at(0), i1 = strip.at(1);
    // Each step reads two more indices and reuses the previous pair as the shared edge. Six
    // indices 0 to 5 give (6 - 2) / 2 = 2 quads; an odd index left at the end is ignored.
    for (int j = 0; j < (strip.count() - 2) / 2; ++j) {
      const int a = strip.at(2 * j + 2), b = strip.at(2 * j + 3);
      // b goes before a to walk round the outline, since the strip stores its pairs side by side:
      // 0, 1, 2, 3 becomes the quad 0, 1, 3, 2. In stored order the outline would cross itself.
      const int c[4] = {i0, i1, b, a};
      // A quad with an index outside the vertex buffer is left out, but the pair still advances so
      // that later quads keep their place in the strip.
      if (std::all_of(std::begin(c), std::end(c), [&](int v) { return vertices.contains(v); })) addQuad(vertices, c);
      i0 = a;
      i1 = b;
    }
  }
  for (int i = 0; i < vertices.count(); ++i) vertices.setNormal(i, safeNormalize(vertices.normal(i)));
}

void qzGenericGeometry::UpdateModelTangentSpace(int) {}

// ------------------------------------------------------------------ persistence

void qzGenericGeometry::Save(qzBaseStream& stream) const {
  qzGeometry::Save(stream);
  stream.Write(static_cast<const qzRttiInterface*>(mQuads.get()));
  stream.Write(std::int32_t(mStrips.size()));
  for (const auto& strip : mStrips) stream.Write(static_cast<const qzRttiInterface*>(strip.get()));
}

// Must agree with what Save writes: the quad key, a 4-byte count and one key per strip. Three
// strips add 8 + 4 + 24 = 36 bytes to the base size.
int qzGenericGeometry::GetDiskUsed(const qzBaseStream& stream) const {
  return qzGeometry::GetDiskUsed(stream) + kKeyBytes + 4 + kKeyBytes * int(mStrips.size());
}

void qzGenericGeometry::Load(qzBaseStream& stream, qzLink* link) {
  qzGeometry::Load(stream, link);
  qzRttiInterface* key = nullptr;
  stream.Read(key);
  // Only the key is known at this point; it is recorded with the link, and mQuads is set later in
  // Link.
  stream.addObjectReference(link, key);
  std::int32_t count = 0;
  stream.Read(count);
  mStrips.clear();
  // The count comes from the stream, so it is checked before the list is sized by it; 5 strips
  // need 40 bytes of keys. If the check fails, the list stays empty.
  if (count <= 0 || !stream.checkRemaining(count, kKeyBytes, "quad strip keys")) return;
  mStrips.resize(std::size_t(count));
  for (std::int32_t i = 0; i < count && !stream.isStreamError(); ++i) {
    stream.Read(key);
    stream.addObjectReference(link, key);
  }
}

void qzGenericGeometry::Link(qzBaseStream& stream, qzLink* link) {
  qzGeometry::Link(stream, link);
  const auto resolve = [&stream, link]() -> qzIndexBuffer* {
    qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
    // An object that is absent or not an index buffer resolves to null, so the cast is made only
    // on a matching type.
    return object && object->IsDerived(qzIndexBuffer::TYPE) ? static_cast<qzIndexBuffer*>(object) : nullptr;
  };
  // The order must be the one in which Load added the references, or a strip's buffer would land
  // in the quad slot.
  mQuads = resolve();
  for (auto& strip : mStrips) strip = resolve();
}

bool qzGenericGeometry::PostLink() { return true; }

bool qzGenericGeometry::Register(qzBaseStream& stream) const {
  // If the base class returns false, the quad and strip buffers are not registered either.
  if (!qzGeometry::Register(stream)) return false;
  if (mQuads) mQuads->Register(stream);
  for (const auto& strip : mStrips)
    if (strip) strip->Register(stream);
  return true;
}

bool qzGenericGeometry::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzGeometry::Equals(other) &&
         static_cast<const qzGenericGeometry*>(other)->mStrips.size() == mStrips.size();
}

// A null target is replaced by a new geometry, while a target of an unrelated type is refused
// before anything in it changes.
bool qzGenericGeometry::Clone(qzRttiInterface*& target) const {
  if (target == nullptr)
    target = new qzGenericGeometry();
  else if (!target->IsDerived(TYPE))
    return false;
  if (!qzGeometry::Clone(target)) return false;
  auto* geometry = static_cast<qzGenericGeometry*>(target);
  if (geometry != this) geometry->mStrips.resize(mStrips.size());
  return true;
}

// The geometry returned has its strip list sized, but its quad and strip pointers are still null
// until Link resolves them.
qzRttiInterface* qzGenericGeometry::Factory(qzBaseStream& stream) {
  auto* geometry = new qzGenericGeometry();
  geometry->Load(stream, new qzLink(geometry));
  return geometry;
}

void qzGenericGeometry::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzGenericGeometry::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
