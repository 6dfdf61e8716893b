#pragma once

#include <fbxsdk/FbxLayerElement.h>
#include <fbxsdk/fbxsdkExport.h>

#include <utility>
#include <vector>

/// One layer of a geometry: at most one element of each kind, texture
/// coordinates per texture channel. Refers to elements its geometry owns;
/// made by FbxLayerContainer::CreateLayer and freed with the geometry's
/// content.
class FBXSDK_EXPORT FbxLayer {
public:
  FbxLayer(const FbxLayer&) = delete;
  FbxLayer& operator=(const FbxLayer&) = delete;

  FbxLayerElementNormal* GetNormals() const { return mNormals; }
  void SetNormals(FbxLayerElementNormal* normals) { mNormals = normals; }
  FbxLayerElementTangent* GetTangents() const { return mTangents; }
  void SetTangents(FbxLayerElementTangent* tangents) { mTangents = tangents; }
  FbxLayerElementBinormal* GetBinormals() const { return mBinormals; }
  void SetBinormals(FbxLayerElementBinormal* binormals) { mBinormals = binormals; }
  FbxLayerElementMaterial* GetMaterials() const { return mMaterials; }
  void SetMaterials(FbxLayerElementMaterial* materials) { mMaterials = materials; }

  /// The texture coordinates of one texture channel, or null.
  FbxLayerElementUV* GetUVs(FbxLayerElement::EType channel = FbxLayerElement::eTextureDiffuse) const;
  /// null removes the channel's coordinates.
  void SetUVs(FbxLayerElementUV* uvs, FbxLayerElement::EType channel = FbxLayerElement::eTextureDiffuse);
  int GetUVSetCount() const { return static_cast<int>(mUVs.size()); }
  /// The layer's texture coordinates and, at the same positions, their
  /// channels, in ascending channel order.
  std::vector<const FbxLayerElementUV*> GetUVSets() const;
  std::vector<FbxLayerElement::EType> GetUVSetChannels() const;

private:
  friend class FbxLayerContainer;
  FbxLayer() = default;

  FbxLayerElementNormal* mNormals = nullptr;
  FbxLayerElementTangent* mTangents = nullptr;
  FbxLayerElementBinormal* mBinormals = nullptr;
  FbxLayerElementMaterial* mMaterials = nullptr;
  std::vector<std::pair<FbxLayerElement::EType, FbxLayerElementUV*>> mUVs;
};
