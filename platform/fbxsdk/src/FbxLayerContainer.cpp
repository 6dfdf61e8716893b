/*
 * Owns the layers and layer elements of an attribute and serialises both. Layers refer to elements
 * by plain pointer, while mElements owns them, so the stream carries the elements first and the
 * layers afterwards, with pointers turned into positions in the element list. ReadLayersFrom
 * rebuilds the elements in the same order and resolves those positions against mElements. It
 * appends to what the container holds, so the positions fit when it starts out empty.
 */
#include "FbxClassRecord.h"
#include "FbxContentIo.h"

#include <fbxsdk/FbxLayerContainer.h>

#include <unordered_map>

using fbxsdk_impl::ContentReader;
using fbxsdk_impl::ContentWriter;

FBXSDK_OBJECT_IMPLEMENT(FbxLayerContainer, FbxNodeAttribute)

FbxLayerContainer::~FbxLayerContainer() = default;

FbxLayer* FbxLayerContainer::GetLayer(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= mLayers.size()) return nullptr;
  return mLayers[static_cast<std::size_t>(index)].get();
}

// Returns the index of the new layer, ready to be passed to GetLayer.
int FbxLayerContainer::CreateLayer() {
  mLayers.push_back(std::unique_ptr<FbxLayer>(new FbxLayer()));
  return GetLayerCount() - 1;
}

// The layers go first because they point at elements owned by mElements.
void FbxLayerContainer::ContentClear() {
  mLayers.clear();
  mElements.clear();
  FbxNodeAttribute::ContentClear();
}

namespace {

using VectorElement = FbxLayerElementTemplate<FbxVector4>;
using UVElement = FbxLayerElementTemplate<FbxVector2>;

// The cast is unchecked: E must be the template instance behind the element's type, which the
// switch on GetType() in the caller ensures.
template <class E> void writeDirect(ContentWriter& out, const FbxLayerElement& element) {
  const auto& items = static_cast<const E&>(element).GetDirectArray();
  out.array(items.GetArray(), static_cast<std::size_t>(items.GetCount()));
}

// Reads into a temporary vector first, so the element's direct array is resized after the read has
// succeeded.
template <class E> bool readDirect(ContentReader& in, FbxLayerElement& element) {
  std::vector<typename E::ItemType> items;
  if (!in.array(items)) return false;
  auto& direct = static_cast<E&>(element).GetDirectArray();
  direct.SetCount(static_cast<int>(items.size()));
  std::copy(items.begin(), items.end(), direct.GetArray());
  return true;
}

} // namespace

// Elements: kind, name, modes, direct items, indices. Layers: the element
// index of each slot (-1 for none) and the texture channels.
bool FbxLayerContainer::WriteLayersTo(FbxStream& stream) const {
  ContentWriter out(stream);
  // Position of each element written so far, used below to turn the layers' pointers into numbers.
  std::unordered_map<const FbxLayerElement*, int> indexOf;
  out.count(mElements.size());
  for (std::size_t i = 0; i < mElements.size() && out.ok(); ++i) {
    const FbxLayerElement& element = *mElements[i];
    indexOf.emplace(&element, static_cast<int>(i));
    out.value(static_cast<std::int32_t>(element.GetType()));
    out.text(element.GetName());
    out.value(static_cast<std::int32_t>(element.GetMappingMode()));
    out.value(static_cast<std::int32_t>(element.GetReferenceMode()));
    switch (element.GetType()) {
    case FbxLayerElement::eNormal:
    case FbxLayerElement::eTangent:
    case FbxLayerElement::eBiNormal:
      writeDirect<VectorElement>(out, element);
      break;
    case FbxLayerElement::eUV:
      writeDirect<UVElement>(out, element);
      break;
    // Other kinds, materials among them, write no direct items. The eMaterial case in
    // ReadLayersFrom skips them likewise; a mismatch would shift everything read after it.
    default:
      break;
    }
    const auto& indices = element.GetIndexArray();
    out.array(indices.GetArray(), static_cast<std::size_t>(indices.GetCount()));
  }
  // A null pointer is not in the map and so becomes -1. With elements [normals, uvs, materials], a
  // layer's material slot is written as 2.
  const auto slot = [&](const FbxLayerElement* element) {
    const auto found = indexOf.find(element);
    out.value(static_cast<std::int32_t>(found == indexOf.end() ? -1 : found->second));
  };
  out.count(mLayers.size());
  for (const auto& layer : mLayers) {
    if (!out.ok()) break;
    slot(layer->GetNormals());
    slot(layer->GetTangents());
    slot(layer->GetBinormals());
    slot(layer->GetMaterials());
    out.count(layer->mUVs.size());
    for (const auto& [channel, uvs] : layer->mUVs) {
      out.value(static_cast<std::int32_t>(channel));
      slot(uvs);
    }
  }
  return out.ok();
}

// Returns false at the first malformed value. Elements and layers made up to then stay in the
// container, so after a failure its content is partial.
bool FbxLayerContainer::ReadLayersFrom(FbxStream& stream) {
  ContentReader in(stream);
  std::size_t elementCount = 0;
  if (!in.count(elementCount)) return false;
  for (std::size_t i = 0; i < elementCount; ++i) {
    std::int32_t type = 0, mapping = 0, reference = 0;
    std::string name;
    if (!in.value(type) || !in.text(name) || !in.value(mapping) || !in.value(reference)) return false;
    // Range checks come before the casts to the enums further down, so no value outside the
    // declared modes gets stored.
    if (mapping < FbxLayerElement::eNone || mapping > FbxLayerElement::eAllSame ||
        reference < FbxLayerElement::eDirect || reference > FbxLayerElement::eIndexToDirect)
      return false;
    // Create hands the element to this container, which owns it from then on; the early returns
    // below therefore leak nothing.
    FbxLayerElement* element = nullptr;
    bool read = true;
    switch (type) {
    case FbxLayerElement::eNormal:
      element = FbxLayerElementNormal::Create(this, name.c_str());
      read = readDirect<VectorElement>(in, *element);
      break;
    case FbxLayerElement::eTangent:
      element = FbxLayerElementTangent::Create(this, name.c_str());
      read = readDirect<VectorElement>(in, *element);
      break;
    case FbxLayerElement::eBiNormal:
      element = FbxLayerElementBinormal::Create(this, name.c_str());
      read = readDirect<VectorElement>(in, *element);
      break;
    case FbxLayerElement::eUV:
      element = FbxLayerElementUV::Create(this, name.c_str());
      read = readDirect<UVElement>(in, *element);
      break;
    case FbxLayerElement::eMaterial:
      element = FbxLayerElementMaterial::Create(this, name.c_str());
      break;
    default:
      // An unknown kind cannot be skipped, as the layout of its data is not known.
      return false;
    }
    element->SetMappingMode(static_cast<FbxLayerElement::EMappingMode>(mapping));
    element->SetReferenceMode(static_cast<FbxLayerElement::EReferenceMode>(reference));
    std::vector<int> indices;
    // A failed direct read is caught here, before the indices are read from a stream that is no
    // longer in step.
    if (!read || !in.array(indices)) return false;
    auto& indexArray = element->GetIndexArray();
    indexArray.SetCount(static_cast<int>(indices.size()));
    std::copy(indices.begin(), indices.end(), indexArray.GetArray());
  }
  // A slot names an element of the kind it holds, or none.
  const auto element = [&](FbxLayerElement::EType kind, FbxLayerElement*& found) {
    std::int32_t index = 0;
    // With 3 elements the accepted indices are -1 to 2. The upper bound keeps the access to
    // mElements in range.
    if (!in.value(index) || index < -1 || index >= static_cast<std::int32_t>(mElements.size())) return false;
    found = index < 0 ? nullptr : mElements[static_cast<std::size_t>(index)].get();
    // The kind check is what makes the static_casts on the slots below valid: a normals slot that
    // names a UV element fails the read.
    return !found || found->GetType() == kind;
  };
  std::size_t layerCount = 0;
  if (!in.count(layerCount)) return false;
  for (std::size_t i = 0; i < layerCount; ++i) {
    FbxLayer* layer = GetLayer(CreateLayer());
    // Left uninitialised on purpose of the call order: the lambda sets each pointer before it
    // returns true, and a false return leaves the function before they are used.
    FbxLayerElement *normals, *tangents, *binormals, *materials;
    if (!element(FbxLayerElement::eNormal, normals) || !element(FbxLayerElement::eTangent, tangents) ||
        !element(FbxLayerElement::eBiNormal, binormals) || !element(FbxLayerElement::eMaterial, materials))
      return false;
    layer->SetNormals(static_cast<FbxLayerElementNormal*>(normals));
    layer->SetTangents(static_cast<FbxLayerElementTangent*>(tangents));
    layer->SetBinormals(static_cast<FbxLayerElementBinormal*>(binormals));
    layer->SetMaterials(static_cast<FbxLayerElementMaterial*>(materials));
    std::size_t uvCount = 0;
    if (!in.count(uvCount)) return false;
    for (std::size_t k = 0; k < uvCount; ++k) {
      std::int32_t channel = 0;
      FbxLayerElement* uvs = nullptr;
      // Unlike the four slots above, a UV entry must name an element: SetUVs treats null as a
      // removal and keeps no such entry.
      if (!in.value(channel) || !element(FbxLayerElement::eUV, uvs) || !uvs) return false;
      layer->SetUVs(static_cast<FbxLayerElementUV*>(uvs), static_cast<FbxLayerElement::EType>(channel));
    }
  }
  return in.ok();
}
