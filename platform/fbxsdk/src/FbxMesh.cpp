/*
 * Stores polygons as runs in one flat list of corners, each corner being a control point index. A
 * polygon is built by BeginPolygon, AddPolygon for its corners, then EndPolygon, which records the
 * run. Queries look up the run and answer -1 for a position out of range. The topology hooks save
 * and restore both lists as part of the geometry's content.
 */
#include "FbxClassRecord.h"
#include "FbxContentIo.h"

#include <fbxsdk/FbxMesh.h>

using fbxsdk_impl::ContentReader;
using fbxsdk_impl::ContentWriter;

FBXSDK_OBJECT_IMPLEMENT(FbxMesh, FbxGeometryBase)

void FbxMesh::BeginPolygon(int material, int, int group, bool) {
  // Closes a polygon still open, so a missing EndPolygon does not merge two polygons.
  EndPolygon();
  mPolygonOpen = true;
  mOpenStart = static_cast<int>(mPolygonVertices.size());
  mOpenGroup = group;
  mOpenMaterial = material;
}

void FbxMesh::AddPolygon(int index, int) {
  // Corners added outside an open polygon are dropped; they would belong to no run.
  if (mPolygonOpen) mPolygonVertices.push_back(index);
}

void FbxMesh::EndPolygon() {
  if (!mPolygonOpen) return;
  mPolygonOpen = false;
  // With 4 corners stored before BeginPolygon and 3 added since, the polygon gets start 4 and size
  // 3.
  const int size = static_cast<int>(mPolygonVertices.size()) - mOpenStart;
  // A polygon without corners is not recorded, which keeps the rule that ReadTopologyFrom checks.
  if (size == 0) return;
  mPolygons.push_back({mOpenStart, size, mOpenGroup});
  FbxLayerElementMaterial* materials = GetElementMaterial(0);
  // The material index is recorded just for by-polygon mapping, so the element and its mapping
  // mode must be set up before polygons are closed.
  if (mOpenMaterial >= 0 && materials && materials->GetMappingMode() == FbxLayerElement::eByPolygon)
    materials->GetIndexArray().Add(mOpenMaterial);
}

int FbxMesh::GetPolygonSize(int polygon) const {
  if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
  return mPolygons[static_cast<std::size_t>(polygon)].size;
}

int FbxMesh::GetPolygonGroup(int polygon) const {
  if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
  return mPolygons[static_cast<std::size_t>(polygon)].group;
}

int FbxMesh::GetPolygonVertex(int polygon, int position) const {
  if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
  const Polygon& found = mPolygons[static_cast<std::size_t>(polygon)];
  if (position < 0 || position >= found.size) return -1;
  return mPolygonVertices[static_cast<std::size_t>(found.start + position)];
}

// Gives the position of the polygon's first corner in the flat list, not a control point index.
int FbxMesh::GetPolygonVertexIndex(int polygon) const {
  if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
  return mPolygons[static_cast<std::size_t>(polygon)].start;
}

void FbxMesh::ContentClear() {
  mPolygons.clear();
  mPolygons.shrink_to_fit();
  mPolygonVertices.clear();
  mPolygonVertices.shrink_to_fit();
  // An open polygon is abandoned, as its start refers to the list just cleared.
  mPolygonOpen = false;
  FbxGeometryBase::ContentClear();
}

bool FbxMesh::WriteTopologyTo(FbxStream& stream) const {
  ContentWriter out(stream);
  out.array(mPolygons.data(), mPolygons.size());
  out.array(mPolygonVertices.data(), mPolygonVertices.size());
  return out.ok();
}

bool FbxMesh::ReadTopologyFrom(FbxStream& stream) {
  ContentReader in(stream);
  if (!in.array(mPolygons) || !in.array(mPolygonVertices)) return false;
  // Polygons must tile the corner list in order, none empty.
  std::size_t next = 0;
  for (const Polygon& polygon : mPolygons) {
    // Runs of sizes 4 and 3 must start at 0 and 4 and need exactly 7 corners in the list. This is
    // what lets GetPolygonVertex index the list without a further bounds check.
    if (polygon.size < 1 || polygon.start < 0 || static_cast<std::size_t>(polygon.start) != next) return false;
    next += static_cast<std::size_t>(polygon.size);
  }
  return next == mPolygonVertices.size();
}
