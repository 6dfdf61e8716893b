/*
 * Holds the control points of a geometry and moves its content to and from a stream in a fixed
 * order: a magic number and version, the control points, the layers kept by the container base,
 * then the topology. Reading follows the same order, so a change to one side needs the same change
 * on the other. The topology step is a hook: here it writes and reads nothing, and FbxMesh puts
 * its polygons there.
 */
#include "FbxClassRecord.h"
#include "FbxContentIo.h"

#include <fbxsdk/FbxGeometryBase.h>
#include <fbxsdk/FbxMesh.h>
#include <fbxsdk/FbxNurbsCurve.h>

using fbxsdk_impl::ContentReader;
using fbxsdk_impl::ContentWriter;

FBXSDK_OBJECT_IMPLEMENT(FbxGeometryBase, FbxLayerContainer)
FBXSDK_OBJECT_IMPLEMENT(FbxNurbsCurve, FbxGeometryBase)

namespace {

constexpr std::uint32_t kContentMagic = 0x43584246; // "FBXC"
constexpr std::uint32_t kContentVersion = 1;

} // namespace

// Points below the new count keep their values; a negative count empties the array.
void FbxGeometryBase::InitControlPoints(int count) { mControlPoints.resize(count > 0 ? static_cast<std::size_t>(count) : 0); }

FbxVector4 FbxGeometryBase::GetControlPointAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= mControlPoints.size()) return FbxVector4(0, 0, 0, 0);
  return mControlPoints[static_cast<std::size_t>(index)];
}

// Grows the array to reach the index: setting index 5 on an empty geometry leaves 6 points. A
// negative index is ignored.
void FbxGeometryBase::SetControlPointAt(const FbxVector4& point, int index) {
  if (index < 0) return;
  if (static_cast<std::size_t>(index) >= mControlPoints.size()) mControlPoints.resize(static_cast<std::size_t>(index) + 1);
  mControlPoints[static_cast<std::size_t>(index)] = point;
}

// Repeated calls return the same element, since layer 0 and its materials are created just when
// absent.
FbxLayerElementMaterial* FbxGeometryBase::CreateElementMaterial() {
  if (GetLayerCount() == 0) CreateLayer();
  FbxLayer* layer = GetLayer(0);
  if (!layer->GetMaterials()) layer->SetMaterials(FbxLayerElementMaterial::Create(this, ""));
  return layer->GetMaterials();
}

FbxLayerElementMaterial* FbxGeometryBase::GetElementMaterial(int layer) const {
  const FbxLayer* found = GetLayer(layer);
  return found ? found->GetMaterials() : nullptr;
}

bool FbxGeometryBase::ContentWriteTo(FbxStream& stream) const {
  ContentWriter out(stream);
  out.value(kContentMagic);
  out.value(kContentVersion);
  out.array(mControlPoints.data(), mControlPoints.size());
  return out.ok() && WriteLayersTo(stream) && WriteTopologyTo(stream);
}

bool FbxGeometryBase::ContentReadFrom(FbxStream& stream) {
  ContentReader in(stream);
  std::uint32_t magic = 0, version = 0;
  // The version must match exactly, so data written under another kContentVersion is refused
  // before the control points are touched.
  if (!in.value(magic) || !in.value(version) || magic != kContentMagic || version != kContentVersion) return false;
  return in.array(mControlPoints) && ReadLayersFrom(stream) && ReadTopologyFrom(stream);
}

void FbxGeometryBase::ContentClear() {
  mControlPoints.clear();
  mControlPoints.shrink_to_fit();
  FbxLayerContainer::ContentClear();
}

bool FbxGeometryBase::WriteTopologyTo(FbxStream&) const { return true; }

bool FbxGeometryBase::ReadTopologyFrom(FbxStream&) { return true; }
