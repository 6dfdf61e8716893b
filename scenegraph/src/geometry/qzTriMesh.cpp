/*
 * Reads triangles from an index buffer, three indices each, and answers false for one whose
 * indices do not fit the vertex buffer, so that the normal and tangent code in qzTriangles can
 * pass over it. The rest streams, compares and clones the mesh. Save, Load and GetDiskUsed run the
 * base class first and then branch on the same two version limits; they have to change together,
 * or reading drifts from what was written.
 */
#include <qzSceneGraph/qzTriMesh.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include "qzGeometryAccess.h"

namespace qz {

namespace {

// Streams from 4.8 up to, but not including, 6.6 carry two shadow flags at this level; from 6.6 on
// the mesh adds no bytes.
constexpr qzStreamVersion kShadowVersion(4, 8);
constexpr qzStreamVersion kValueBoundVersion(6, 6);

} // namespace

const qzRtti qzTriMesh::TYPE("qzCore.qzTriMesh", &qzTriangles::TYPE);

qzTriMesh::qzTriMesh() { setGeometryType(GT_TRIMESH); }
qzTriMesh::qzTriMesh(qzVertexBuffer* vertices, qzIndexBuffer* indices) : qzTriangles(vertices, indices) {
  setGeometryType(GT_TRIMESH);
}
qzTriMesh::~qzTriMesh() = default;

const qzRtti& qzTriMesh::GetType() const { return TYPE; }

// Integer division drops an incomplete last triple: 8 indices count as 2 triangles.
int qzTriMesh::GetTriangleQuantity() const { return getIndexBuffer() ? getIndexBuffer()->GetIndexQuantity() / 3 : 0; }

bool qzTriMesh::GetTriangle(int triangle, int& i0, int& i1, int& i2) const {
  if (triangle < 0 || triangle >= GetTriangleQuantity()) return false;
  const geometry::IndexView indices(getIndexBuffer().get());
  const int vertices = getVertexBuffer() ? getVertexBuffer()->GetVertexQuantity() : 0;
  const int position = 3 * triangle;
  if (position + 2 >= indices.count()) return false;
  const int a = indices.at(position), b = indices.at(position + 1), c = indices.at(position + 2);
  if (a < 0 || a >= vertices || b < 0 || b >= vertices || c < 0 || c >= vertices) return false;
  // Written only once all three indices have passed, so a false return leaves the caller's values
  // untouched.
  i0 = a;
  i1 = b;
  i2 = c;
  return true;
}

std::uint32_t qzTriMesh::setDirtyDown(bool down) {
  addOwnFlags(down ? 0x40u : 0x9u);
  return getDirtinessFlags();
}

void qzTriMesh::BakeFromLocal() {
  // The vertices have to take the local transform before it is reset to identity, or the placement
  // would be lost.
  if (getVertexBuffer()) getVertexBuffer()->BakeFromTransformation(getLocalTransform());
  editLocalTransform(false).MakeIdentity();
  if (getVertexBuffer()) getVertexBuffer()->release();
}

// ------------------------------------------------------------------ persistence

void qzTriMesh::Save(qzBaseStream& stream) const {
  qzTriangles::Save(stream);
  qzTriMeshSave(stream);
}

void qzTriMesh::qzTriMeshSave(qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  if (version >= kValueBoundVersion) return;
  stream.Write(std::int32_t(0));
  if (version >= kShadowVersion) {
    stream.Write(GetCastShadow());
    stream.Write(GetReceiveShadow());
  }
}

int qzTriMesh::GetDiskUsed(const qzBaseStream& stream) const {
  return qzTriangles::GetDiskUsed(stream) + qzTriMeshGetDiskUsed(stream);
}

int qzTriMesh::qzTriMeshGetDiskUsed(const qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  if (version >= kValueBoundVersion) return 0;
  // Four bytes for the integer, plus one for each flag.
  return version >= kShadowVersion ? 6 : 4;
}

void qzTriMesh::Load(qzBaseStream& stream, qzLink* link) {
  qzTriangles::Load(stream, link);
  const qzStreamVersion version = stream.GetVersion();
  if (version >= kValueBoundVersion) return;
  std::int32_t ignored = 0;
  // Read only to move past the integer: a 5.0 stream goes on with the two flags, a 4.0 stream has
  // nothing more from this class.
  stream.Read(ignored);
  if (version >= kShadowVersion) {
    bool cast = false, receive = false;
    stream.Read(cast);
    stream.Read(receive);
    SetCastShadow(cast);
    SetReceiveShadow(receive);
  }
}

bool qzTriMesh::PostLink() { return true; }

bool qzTriMesh::Register(qzBaseStream& stream) const {
  if (!qzTriangles::Register(stream)) return false;
  return qzTriMeshRegister(stream);
}

bool qzTriMesh::qzTriMeshRegister(qzBaseStream&) const { return true; }

bool qzTriMesh::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzTriangles::Equals(other);
}

bool qzTriMesh::Clone(qzRttiInterface*& target) const {
  // qzTriangles::Clone refuses a null target, so the mesh has to be made here first. A target
  // passed in may also be of a class derived from this one.
  if (target == nullptr)
    target = new qzTriMesh();
  else if (!target->IsDerived(TYPE))
    return false;
  return qzTriangles::Clone(target);
}

qzRttiInterface* qzTriMesh::Factory(qzBaseStream& stream) {
  auto* mesh = new qzTriMesh();
  mesh->Load(stream, stream.makeLink(mesh));
  return mesh;
}

void qzTriMesh::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzTriMesh::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
