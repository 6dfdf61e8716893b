/*
 * Defines the texture channel names and the factories of the concrete layer elements. Each factory
 * builds an element for a container and passes ownership to it through adoptElement, so callers
 * get a plain pointer that they must not delete.
 */
#include <fbxsdk/FbxLayerContainer.h>
#include <fbxsdk/FbxLayerElement.h>

#include <memory>

const char* const FbxLayerElement::sTextureChannelNames[] = {
    "DiffuseColor",  "DiffuseFactor",     "EmissiveColor",      "EmissiveFactor",   "AmbientColor",
    "AmbientFactor", "SpecularColor",     "SpecularFactor",     "ShininessExponent", "TransparentColor",
    "TransparencyFactor", "ReflectionColor", "ReflectionFactor", "NormalMap",        "Bump"};
// Derived from the table, so a name added there is counted by itself; the 15 names above give 15.
const int FbxLayerElement::sTypeTextureCount =
    static_cast<int>(sizeof(FbxLayerElement::sTextureChannelNames) / sizeof(FbxLayerElement::sTextureChannelNames[0]));

FbxLayerElement::~FbxLayerElement() = default;

// A null owner yields null, since nothing else would own the element. The plain new inside a
// member function also works with a constructor that is not public, which std::make_unique could
// not call.
#define FBXSDK_LAYER_ELEMENT_CREATE(ClassName)                                              \
  ClassName* ClassName::Create(FbxLayerContainer* owner, const char* name) {                \
    if (!owner) return nullptr;                                                             \
    return owner->adoptElement(std::unique_ptr<ClassName>(new ClassName(owner, name)));     \
  }

FBXSDK_LAYER_ELEMENT_CREATE(FbxLayerElementNormal)
FBXSDK_LAYER_ELEMENT_CREATE(FbxLayerElementTangent)
FBXSDK_LAYER_ELEMENT_CREATE(FbxLayerElementBinormal)
FBXSDK_LAYER_ELEMENT_CREATE(FbxLayerElementUV)
FBXSDK_LAYER_ELEMENT_CREATE(FbxLayerElementMaterial)
