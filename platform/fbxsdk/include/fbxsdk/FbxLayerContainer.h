#pragma once

#include <fbxsdk/FbxLayer.h>
#include <fbxsdk/FbxNodeAttribute.h>

#include <memory>
#include <vector>

/// An attribute that carries layers of elements. The layers and the elements
/// made on it are part of its content: ContentUnload frees them and
/// ContentLoad makes them anew, so pointers to them do not survive an
/// unload.
class FBXSDK_EXPORT FbxLayerContainer : public FbxNodeAttribute {
  FBXSDK_OBJECT_DECLARE(FbxLayerContainer)

  int GetLayerCount() const { return static_cast<int>(mLayers.size()); }
  /// Null outside 0 .. GetLayerCount() - 1.
  FbxLayer* GetLayer(int index) const;
  /// Appends an empty layer and answers its index.
  int CreateLayer();

protected:
  using FbxNodeAttribute::FbxNodeAttribute;
  ~FbxLayerContainer() override;

  void ContentClear() override;
  /// The elements and layers, in the content format of FbxGeometryBase.
  bool WriteLayersTo(FbxStream& stream) const;
  bool ReadLayersFrom(FbxStream& stream);

private:
  friend class FbxLayerElementNormal;
  friend class FbxLayerElementTangent;
  friend class FbxLayerElementBinormal;
  friend class FbxLayerElementUV;
  friend class FbxLayerElementMaterial;

  template <class E> E* adoptElement(std::unique_ptr<E> element) {
    E* raw = element.get();
    mElements.push_back(std::move(element));
    return raw;
  }

  std::vector<std::unique_ptr<FbxLayerElement>> mElements;
  std::vector<std::unique_ptr<FbxLayer>> mLayers;
};
