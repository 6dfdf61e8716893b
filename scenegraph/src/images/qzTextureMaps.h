#pragma once

// The sub-maps of the blending textures (falloff and mix): their keys in the
// record, their links and their images.

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzTexture.h>

#include <initializer_list>
#include <vector>

namespace qz {

using tMapList = std::initializer_list<const qzPointer<qzTexture>*>;

inline void readMapKey(qzBaseStream& stream, qzLink* link) {
  qzRttiInterface* key = nullptr;
  stream.Read(key);
  stream.addObjectReference(link, key);
}

/// The map takes the object resolved for the link's next key (none for an
/// object of another kind) and is bound to the stream's image of its own
/// name; a name the catalogue lacks leaves it without an image.
inline void linkMap(qzBaseStream& stream, qzLink* link, qzPointer<qzTexture>& map) {
  qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
  map = object && object->IsDerived(qzTexture::TYPE) ? static_cast<qzTexture*>(object) : nullptr;
  if (map) map->SetImage(stream.GetImgCatalog().find(map->GetName()));
}

/// The present maps in order; false at the first that fails.
inline bool registerMaps(qzBaseStream& stream, tMapList maps) {
  for (const qzPointer<qzTexture>* map : maps)
    if (*map && !(*map)->Register(stream)) return false;
  return true;
}

inline void appendMaps(std::vector<qzDynamicLoadingResource*>& resources, tMapList maps) {
  for (const qzPointer<qzTexture>* map : maps)
    if (*map) resources.push_back(map->get());
}

/// Every present map is on the GPU (true without maps).
inline bool mapsOnGPU(tMapList maps) {
  for (const qzPointer<qzTexture>* map : maps)
    if (*map && !(*map)->isGPUResident()) return false;
  return true;
}

} // namespace qz
