/*
 * Builds a cube from -1 to 1 on each axis whose vertices carry the number of the face they belong
 * to. The constructor turns the constant tables into a vertex buffer and a triangle index buffer,
 * hands both to the base geometry, and keeps a second index buffer of line segments over the same
 * vertices. Face colours are held apart from these buffers and start out white, so changing one
 * rewrites no vertex.
 */
#include <qzSceneGraph/qzSelectionCube.h>

#include <qzSceneGraph/qzAbstractShadowMap.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cassert>

namespace qz {

namespace {

// Four corners per face, in face order: z = -1, y = -1, x = -1, z = 1,
// x = 1, y = 1.
constexpr float kCorners[24][3] = {
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1},   {-1, 1, -1}, // 0
    {-1, -1, -1}, {1, -1, -1}, {-1, -1, 1},  {1, -1, 1},  // 1
    {-1, -1, -1}, {-1, 1, -1}, {-1, -1, 1},  {-1, 1, 1},  // 2
    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},    {-1, 1, 1},  // 3
    {1, -1, -1},  {1, 1, -1},  {1, -1, 1},   {1, 1, 1},   // 4
    {1, 1, -1},   {-1, 1, -1}, {1, 1, 1},    {-1, 1, 1}}; // 5

// Seen from outside the cube, each triangle runs counter-clockwise: (0, 2, 1) on z = -1 has its
// normal along -Z.
constexpr int kTriangles[36] = {0,  2,  1,  0,  3,  2,  4,  5,  7,  4,  7,  6,  8,  10, 11, 8,  11, 9,
                                14, 12, 13, 14, 15, 12, 19, 18, 16, 19, 16, 17, 22, 20, 21, 22, 21, 23};

// One index pair per cube edge: the loop 0..3 at z = -1, the loop 12..15 at z = 1, then k joined
// to 12 + k. Those eight vertices already cover all corner positions, so reordering kCorners would
// break the pairs.
constexpr int kEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 12, 13, 13, 14, 14, 15, 15, 12, 0, 12, 1, 13, 2, 14, 3, 15};

qzIndexBuffer* indexBuffer(const int* values, int count) {
  auto* buffer = new qzIndexBuffer(count, qzIndexBuffer::IBT_32);
  for (int i = 0; i < count; ++i) (*buffer)[i] = values[i];
  return buffer;
}

} // namespace

qzAbstractShadowMap::~qzAbstractShadowMap() = default;

const qzRtti qzSelectionCube::TYPE("qzCore.qzSelectionCube", &qzBaseGeometry::TYPE);

qzSelectionCube::qzSelectionCube() {
  for (Wm4::ColorRGB& color : mFaceColors) color = Wm4::ColorRGB(1.0f, 1.0f, 1.0f);
  setGeometryType(GT_TRIMESH);
  qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetUserIntChannels(0, 1);
  auto* vertices = new qzVertexBuffer(layout, 24);
  for (int v = 0; v < 24; ++v) {
    vertices->Position3(v) = Wm4::Vector3<float>(kCorners[v][0], kCorners[v][1], kCorners[v][2]);
    // Integer division gives the face: vertices 4 to 7 get 1, 20 to 23 get 5. Three faces meet in
    // a corner, so its position needs three vertices to carry three numbers.
    vertices->UserInt1(0, v) = v / 4;
  }
  vertices->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
  qzIndexBuffer* triangles = indexBuffer(kTriangles, 36);
  triangles->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
  setVertexBuffer(vertices);
  setIndexBuffer(triangles);
  mEdges = indexBuffer(kEdges, 24);
}

qzSelectionCube::~qzSelectionCube() { mEdges = nullptr; }

const qzRtti& qzSelectionCube::GetType() const { return TYPE; }

const Wm4::ColorRGB& qzSelectionCube::getFaceColor(int face) const {
  assert(face >= 0 && face < kFaces);
  return mFaceColors[face];
}

void qzSelectionCube::setFaceColor(int face, const Wm4::ColorRGB& color) {
  assert(face >= 0 && face < kFaces);
  mFaceColors[face] = color;
}

std::uint32_t qzSelectionCube::setDirtyDown(bool down) {
  addOwnFlags(down ? 0x40u : 0x9u);
  return getDirtinessFlags();
}

bool qzSelectionCube::PostLink() { return true; }

bool qzSelectionCube::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzBaseGeometry::Equals(other);
}

// Copies into an existing cube only; a null target is refused, not allocated.
bool qzSelectionCube::Clone(qzRttiInterface*& target) const {
  if (!target || !target->IsDerived(TYPE)) return false;
  return qzBaseGeometry::Clone(target);
}

qzRttiInterface* qzSelectionCube::Factory(qzBaseStream&) { return nullptr; }
void qzSelectionCube::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzSelectionCube::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
