/*
 * Holds the single session and the basic operations on its model. Objects, colours and materials
 * are named by their position in a vector counted from 1, which leaves 0 free for "none". The
 * lookups therefore subtract 1, and ids stay right only while nothing is removed from the middle.
 */
#include "KitSession.h"

#include "KitAttributeTable.h"

namespace cadkit {

KitSession& KitSession::Edit() {
  static KitSession sSession;
  return sSession;
}

// The started flag, tessellation settings, load flags and convert format outlive the model and are
// left alone.
void KitSession::clearModel() {
  mObjects.clear();
  mObjects.shrink_to_fit();
  mMainObject = 0;
  mUnit = 0.001;
  mColors.clear();
  mMaterials.clear();
  mHasCurrentAttribute = false;
  mCurrentObject = 0;
}

// The new id is the size after the insertion: the first object gets 1. Growing the vector can move
// the objects, so pointers from find must not be kept across this call.
CT_OBJECT_ID KitSession::add(int type) {
  mObjects.emplace_back();
  mObjects.back().type = type;
  return mObjects.size();
}

KitObject* KitSession::find(CT_OBJECT_ID id) {
  if (id == 0 || id > mObjects.size()) return nullptr;
  return &mObjects[id - 1];
}

CT_COLOR_ID KitSession::colorId(const CT_COLOR& color) {
  for (std::size_t i = 0; i < mColors.size(); ++i) {
    const CT_COLOR& known = mColors[i];
    if (known.red == color.red && known.green == color.green && known.blue == color.blue)
      return static_cast<CT_COLOR_ID>(i + 1);
  }
  mColors.push_back(color);
  return static_cast<CT_COLOR_ID>(mColors.size());
}

// Checks object and index afresh on each call, as the attribute list may have shrunk since it was
// chosen.
KitAttribute* KitSession::currentAttribute() {
  KitObject* object = mHasCurrentAttribute ? find(mCurrentObject) : nullptr;
  if (!object || mCurrentAttribute >= object->attributes.size()) return nullptr;
  return &object->attributes[mCurrentAttribute];
}

// Climbs from a type to its parent until it meets the query or runs out: CT_UNLOADED_PART_TYPE
// becomes CT_PART_TYPE, then CT_COMPONENT_TYPE, then 0.
bool isKindOf(int type, int query) {
  while (type != 0) {
    if (type == query) return true;
    switch (type) {
    case CT_PART_TYPE:
    case CT_ASSEMBLY_TYPE:
    case CT_UNLOADED_COMPONENT_TYPE:
      type = CT_COMPONENT_TYPE;
      break;
    case CT_UNLOADED_ASSEMBLY_TYPE:
      type = CT_ASSEMBLY_TYPE;
      break;
    case CT_UNLOADED_PART_TYPE:
      type = CT_PART_TYPE;
      break;
    default:
      type = 0;
      break;
    }
  }
  return false;
}

std::string nameOf(const KitObject& object) {
  for (const KitAttribute& attribute : object.attributes)
    if (attribute.type == kNameAttribute && !attribute.fields.empty())
      if (const auto* text = std::get_if<std::string>(&attribute.fields[0])) return *text;
  return std::string();
}

CT_COLOR_ID colorIdOf(const KitObject& object) {
  for (const KitAttribute& attribute : object.attributes)
    if (attribute.type == kColorAttribute && !attribute.fields.empty())
      if (const auto* id = std::get_if<int>(&attribute.fields[0]))
        return *id > 0 ? static_cast<CT_COLOR_ID>(*id) : 0;
  return 0;
}

} // namespace cadkit
