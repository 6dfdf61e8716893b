#pragma once

// How the node builders' handlers read the field values they are given:
// each reader answers null or false when the value is not of the kind and
// count asked, and the handler then changes nothing.

#include "VrmlReaderPrivate.h"
#include "tBoolElement.h"
#include "tNodeArray.h"
#include "tNodeItem.h"
#include "tNumericArrayElement.h"
#include "tStringArrayElement.h"

#include <qzVrmlDriver/VrmlReaderOwner.h>

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTSharedArray.h>
#include <qzSceneGraph/qzSpatial.h>

#include <Wm4/Vector3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

inline const tNumericArrayElement* vrmlNumbersOf(const tNodeBodyElement& value) {
  return value.is(ParseKind::kNumbers) ? static_cast<const tNumericArrayElement*>(&value) : nullptr;
}

/// Exactly count numbers into out.
inline bool vrmlReadFloats(const tNodeBodyElement& value, std::size_t count, float* out) {
  const tNumericArrayElement* numbers = vrmlNumbersOf(value);
  if (!numbers || numbers->size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) out[i] = numbers->at(i);
  return true;
}

inline const bool* vrmlBoolOf(const tNodeBodyElement& value) {
  return value.is(ParseKind::kBool) ? &static_cast<const tBoolElement&>(value).mValue : nullptr;
}

inline const std::vector<std::string>* vrmlStringsOf(const tNodeBodyElement& value) {
  return value.is(ParseKind::kStrings) ? &static_cast<const tStringArrayElement&>(value).mStrings
                                       : nullptr;
}

/// The integer list of a value whose numbers are all integers.
inline const std::vector<std::int64_t>* vrmlIntegersOf(const tNodeBodyElement& value) {
  const tNumericArrayElement* numbers = vrmlNumbersOf(value);
  return numbers && numbers->mAllIntegers ? &numbers->mIntegers : nullptr;
}

/// The item of a list of exactly one node of exactly kind.
inline const tNodeItem* vrmlSingleItem(const tNodeBodyElement& value, std::uint32_t kind) {
  if (!value.is(ParseKind::kNodeArray)) return nullptr;
  const auto& nodes = static_cast<const tNodeArray&>(value).mNodes;
  if (nodes.size() != 1 || !nodes.front()->mItem || nodes.front()->mItem->mKind != kind)
    return nullptr;
  return nodes.front()->mItem.get();
}

template <class T> T* vrmlObjectAs(const tNodeItem* item) {
  qzObject* object = item ? item->object() : nullptr;
  return object && object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
}

/// True, with the slot set to the node's array (null when it holds none),
/// when value is a list of exactly one node whose item has exactly kind;
/// else false and the slot as it was.
inline bool vrmlSingleArrayField(const tNodeBodyElement& value, std::uint32_t kind,
                                 const qzTSharedArray<Wm4::Vector3<float>>*& slot) {
  const tNodeItem* item = vrmlSingleItem(value, kind);
  if (!item) return false;
  slot = vrmlObjectAs<qzTSharedArray<Wm4::Vector3<float>>>(item);
  return true;
}

/// The spatials of a list of nodes that a group takes as children. A
/// spatial has one parent: one that already has one (named twice in one
/// list, or taken by another group since its USE) is given as the owner's
/// copy, counted like the copies of USE; past their budget the parse stops.
template <class Visit>
void vrmlForEachChild(VrmlReaderPrivate& reader, const tNodeBodyElement& value, Visit visit) {
  if (!value.is(ParseKind::kNodeArray)) return;
  for (const auto& node : static_cast<const tNodeArray&>(value).mNodes) {
    const tNodeItem* item = node->mItem.get();
    if (!item || !(item->mKind & (ItemKind::kObject | ItemKind::kShape))) continue;
    auto* spatial = vrmlObjectAs<qzSpatial>(item);
    if (!spatial) continue;
    if (!spatial->getParent()) {
      visit(spatial);
      continue;
    }
    if (reader.mExhausted) return;
    if (!reader.spendUseCopies(*spatial)) {
      reader.mExhausted = true;
      return;
    }
    const qzPointer<qzSpatial> copy = reader.mOwner.instanciateComponent(spatial);
    if (copy) visit(copy.get());
  }
}

/// The built object in an item of kind; the builder forgets it.
template <class T> std::unique_ptr<tNodeItem> vrmlHandOver(qzPointer<T>& built, std::uint32_t kind) {
  if (!built) return nullptr;
  auto item = std::make_unique<tNodeItemQz>(kind, built.get());
  built = nullptr;
  return item;
}

} // namespace qz
