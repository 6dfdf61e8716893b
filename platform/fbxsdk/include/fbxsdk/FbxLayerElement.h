#pragma once

#include <fbxsdk/FbxLayerElementArray.h>
#include <fbxsdk/FbxVectors.h>
#include <fbxsdk/fbxsdkExport.h>

#include <string>

class FbxLayerContainer;

/// One kind of per-geometry data (normals, tangents, binormals, texture
/// coordinates, material indices), mapped onto the geometry by a mapping
/// mode and addressed by a reference mode:
/// - direct: item k of the direct array belongs to mapping slot k;
/// - index to direct: slot k takes the direct item named by index[k];
/// - index: slot k takes index[k] itself (material indices).
/// Elements are made by their class's Create on a geometry (or other layer
/// container), which owns them as part of its content; a layer refers to
/// them.
class FBXSDK_EXPORT FbxLayerElement {
public:
  /// The kinds of element and of texture channel. The values cross the
  /// interface and never change.
  enum EType : int {
    eUnknown = 0,
    eNormal = 1,
    eBiNormal = 2,
    eTangent = 3,
    eMaterial = 4,
    eUV = 6,
    eTextureDiffuse = 14
  };
  enum EMappingMode : int {
    eNone = 0,
    eByControlPoint = 1,
    eByPolygonVertex = 2,
    eByPolygon = 3,
    eByEdge = 4,
    eAllSame = 5
  };
  enum EReferenceMode : int { eDirect = 0, eIndex = 1, eIndexToDirect = 2 };

  /// Property names of the texture channels of a material, diffuse first;
  /// sTypeTextureCount entries.
  static const char* const sTextureChannelNames[];
  static const int sTypeTextureCount;

  virtual ~FbxLayerElement();
  FbxLayerElement(const FbxLayerElement&) = delete;
  FbxLayerElement& operator=(const FbxLayerElement&) = delete;

  virtual EType GetType() const = 0;
  const char* GetName() const { return mName.c_str(); }
  void SetName(const char* name) { mName = name ? name : ""; }
  EMappingMode GetMappingMode() const { return mMappingMode; }
  void SetMappingMode(EMappingMode mode) { mMappingMode = mode; }
  EReferenceMode GetReferenceMode() const { return mReferenceMode; }
  void SetReferenceMode(EReferenceMode mode) { mReferenceMode = mode; }
  FbxLayerContainer* GetOwner() const { return mOwner; }

  FbxLayerElementArrayTemplate<int>& GetIndexArray() { return mIndexArray; }
  const FbxLayerElementArrayTemplate<int>& GetIndexArray() const { return mIndexArray; }

protected:
  FbxLayerElement(FbxLayerContainer* owner, const char* name) : mOwner(owner) { SetName(name); }

private:
  FbxLayerContainer* mOwner;
  std::string mName;
  EMappingMode mMappingMode = eNone;
  EReferenceMode mReferenceMode = eDirect;
  FbxLayerElementArrayTemplate<int> mIndexArray;
};

/// An element whose direct array holds items of type T.
template <class T> class FbxLayerElementTemplate : public FbxLayerElement {
public:
  using ItemType = T;

  FbxLayerElementArrayTemplate<T>& GetDirectArray() { return mDirectArray; }
  const FbxLayerElementArrayTemplate<T>& GetDirectArray() const { return mDirectArray; }

protected:
  using FbxLayerElement::FbxLayerElement;

private:
  FbxLayerElementArrayTemplate<T> mDirectArray;
};

#define FBXSDK_LAYER_ELEMENT_DECLARE(ClassName, Base, Type)                    \
  class FBXSDK_EXPORT ClassName : public Base {                                \
  public:                                                                      \
    /** Null when owner is null; the owner keeps the element. */               \
    static ClassName* Create(FbxLayerContainer* owner, const char* name);      \
    EType GetType() const override { return Type; }                            \
                                                                               \
  private:                                                                     \
    using BaseType = Base;                                                     \
    using BaseType::BaseType;                                                  \
  };

FBXSDK_LAYER_ELEMENT_DECLARE(FbxLayerElementNormal, FbxLayerElementTemplate<FbxVector4>, eNormal)
FBXSDK_LAYER_ELEMENT_DECLARE(FbxLayerElementTangent, FbxLayerElementTemplate<FbxVector4>, eTangent)
FBXSDK_LAYER_ELEMENT_DECLARE(FbxLayerElementBinormal, FbxLayerElementTemplate<FbxVector4>, eBiNormal)
FBXSDK_LAYER_ELEMENT_DECLARE(FbxLayerElementUV, FbxLayerElementTemplate<FbxVector2>, eUV)
/// Material indices into the node's material slots, in the index array.
FBXSDK_LAYER_ELEMENT_DECLARE(FbxLayerElementMaterial, FbxLayerElement, eMaterial)

#undef FBXSDK_LAYER_ELEMENT_DECLARE
