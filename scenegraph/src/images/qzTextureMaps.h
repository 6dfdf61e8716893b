#pragma once

// The sub-maps of the blending textures (falloff and mix): their keys in the
// record, their links and their images.

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzTexture.h>

#include "qzGraphReach.h"

#include <initializer_list>
#include <unordered_set>
#include <vector>

namespace qz {

using tMapList = std::initializer_list<const qzPointer<qzTexture>*>;

inline void readMapKey(qzBaseStream& stream, qzLink* link) {
  qzRttiInterface* key = nullptr;
  stream.Read(key);
  stream.addObjectReference(link, key);
}

/// Whether `target` is `from` or one of its maps, at any depth.
inline bool reachesThroughMaps(const qzTexture* from, const qzTexture* target) {
  return reaches(from, target, [](const qzTexture* texture, std::vector<const qzTexture*>& out) {
    std::vector<qzDynamicLoadingResource*> maps;
    texture->getResources(maps);
    for (qzDynamicLoadingResource* map : maps)
      if (const auto* sub = dynamic_cast<const qzTexture*>(map)) out.push_back(sub);
  });
}

/// The map takes the object resolved for the link's next key (none for an
/// object of another kind, or for one whose maps lead back to `owner`: a
/// damaged record must not make a cycle of counted references) and is bound
/// to the stream's image of its own name; a name the catalogue lacks leaves
/// it without an image.
inline void linkMap(qzBaseStream& stream, qzLink* link, const qzTexture* owner, qzPointer<qzTexture>& map) {
  qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
  auto* texture = object && object->IsDerived(qzTexture::TYPE) ? static_cast<qzTexture*>(object) : nullptr;
  map = texture && !reachesThroughMaps(texture, owner) ? texture : nullptr;
  if (map) map->SetImage(stream.GetImgCatalog().find(map->GetName()));
}

/// Registers the present maps in order, and their maps before the next
/// one, as a recursion would, but in a loop: registering a map that blends
/// maps of its own puts them on the running loop's list. A map registered
/// already (shared with another slot or texture) is left as it is and the
/// others still go in. Answers true: the texture's own registration is what
/// its Register answers.
bool registerMaps(qzBaseStream& stream, tMapList maps);

inline void appendMaps(std::vector<qzDynamicLoadingResource*>& resources, tMapList maps) {
  for (const qzPointer<qzTexture>* map : maps)
    if (*map) resources.push_back(map->get());
}

/// Every texture reached through the maps at any depth that blends nothing
/// is on the GPU (true without maps); each reached once.
bool mapsOnGPU(tMapList maps);

/// The maps of a blending texture being destroyed: each goes once the
/// outermost such destructor on the thread is back in its loop, so a chain
/// of blends of any depth is released without nesting.
void releaseMaps(std::initializer_list<qzPointer<qzTexture>*> maps);

} // namespace qz
