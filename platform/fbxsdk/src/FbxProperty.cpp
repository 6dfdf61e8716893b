/*
 * Implements the property handle, a pair of owner object and record that stays cheap to copy
 * because the data lives in the record. An invalid handle has no record, and the methods answer it
 * with empty results or false. Create appends records to the owner's flat list, which the
 * descendant walk follows by index. Connecting and disconnecting update the record's sources and
 * the other object's destinations together.
 */
#include "FbxObjectData.h"

#include <fbxsdk/FbxObject.h>
#include <fbxsdk/FbxProperty.h>

#include <algorithm>

FbxProperty FbxProperty::Create(FbxObject* object, const FbxDataType& type, const char* name, const char* label,
                                bool checkForDuplicate) {
  if (!object || !name) return FbxProperty();
  FbxObjectData& data = *object->mData;
  const auto existing = data.byName.find(name);
  // With the check on, a name already in use yields the existing property if the types agree and
  // an invalid one if they differ. With it off, a second property of the same name is added.
  if (checkForDuplicate && existing != data.byName.end()) {
    FbxPropertyRecord* record = existing->second;
    return record->type.GetType() == type.GetType() ? FbxProperty(object, record) : FbxProperty();
  }
  // The index is the list size before the append. The root already holds 0, so the first created
  // property gets 1.
  data.properties.push_back(std::make_unique<FbxPropertyRecord>(object, data.properties.size(), name, type,
                                                                label ? label : "", eUserDefined));
  FbxPropertyRecord* record = data.properties.back().get();
  // emplace keeps an earlier entry, so the name keeps leading to the first property. The key views
  // the record's own string, which stays put because the record is held by pointer.
  data.byName.emplace(record->name, record);
  return FbxProperty(object, record);
}

bool FbxProperty::IsRoot() const { return mRecord && mRecord->index == 0; }

FbxString FbxProperty::GetName() const { return FbxString(GetNameAsCStr()); }

const char* FbxProperty::GetNameAsCStr() const { return mRecord ? mRecord->name.c_str() : ""; }

const char* FbxProperty::GetLabel() const { return mRecord ? mRecord->label.c_str() : ""; }

FbxDataType FbxProperty::GetPropertyDataType() const { return mRecord ? mRecord->type : FbxUndefinedDT; }

// True only if all bits of the flag are set.
bool FbxProperty::GetFlag(EFlags flag) const { return mRecord && (mRecord->flags & flag) == static_cast<unsigned>(flag); }

void FbxProperty::ModifyFlag(EFlags flag, bool value) {
  if (!mRecord) return;
  if (value)
    mRecord->flags |= flag;
  else
    mRecord->flags &= ~static_cast<unsigned>(flag);
}

bool FbxProperty::GetValue(void* out, EFbxType type) const { return mRecord && out && mRecord->value.get(out, type); }

bool FbxProperty::SetValue(const void* in, EFbxType type) { return mRecord && in && mRecord->value.set(in, type); }

// Walks start at the root only; on any other property this returns an invalid handle, as does a
// root with nothing after it.
FbxProperty FbxProperty::GetFirstDescendent() const {
  if (!IsRoot()) return FbxProperty();
  const auto& properties = mOwner->mData->properties;
  return properties.size() > 1 ? FbxProperty(mOwner, properties[1].get()) : FbxProperty();
}

// Called on the root with the last property returned. The record's index leads straight to its
// successor, and a property of another object ends the walk.
FbxProperty FbxProperty::GetNextDescendent(const FbxProperty& current) const {
  if (!IsRoot() || !current.mRecord || current.mOwner != mOwner) return FbxProperty();
  const auto& properties = mOwner->mData->properties;
  const std::size_t next = current.mRecord->index + 1;
  return next < properties.size() ? FbxProperty(mOwner, properties[next].get()) : FbxProperty();
}

// Both objects must share a manager, and an object cannot feed its own property. Connecting a pair
// twice reports success without a second entry, so one disconnect is enough to undo it.
bool FbxProperty::ConnectSrcObject(FbxObject* object) {
  if (!mRecord || !object || object == mOwner || object->GetFbxManager() != mOwner->GetFbxManager()) return false;
  auto& sources = mRecord->sources;
  if (std::find(sources.begin(), sources.end(), object) != sources.end()) return true;
  sources.push_back(object);
  object->mData->destinations.push_back({mOwner, mRecord});
  return true;
}

bool FbxProperty::DisconnectSrcObject(FbxObject* object) {
  if (!mRecord || !object) return false;
  auto& sources = mRecord->sources;
  const auto found = std::find(sources.begin(), sources.end(), object);
  if (found == sources.end()) return false;
  sources.erase(found);
  auto& destinations = object->mData->destinations;
  // The matching entry on the other object goes too; otherwise it would still list this property
  // as a destination.
  const auto back = std::find_if(destinations.begin(), destinations.end(), [&](const FbxObjectData::Destination& d) {
    return d.object == mOwner && d.property == mRecord;
  });
  if (back != destinations.end()) destinations.erase(back);
  return true;
}

int FbxProperty::GetSrcObjectCount() const { return mRecord ? static_cast<int>(mRecord->sources.size()) : 0; }

int FbxProperty::GetSrcObjectCount(const FbxCriteria& criteria) const {
  if (!mRecord) return 0;
  return static_cast<int>(std::count_if(mRecord->sources.begin(), mRecord->sources.end(),
                                        [&](const FbxObject* source) { return criteria.IsValid(source); }));
}

FbxObject* FbxProperty::GetSrcObject(int index) const {
  if (!mRecord || index < 0 || static_cast<std::size_t>(index) >= mRecord->sources.size()) return nullptr;
  return mRecord->sources[static_cast<std::size_t>(index)];
}

// As with destinations, the index counts only sources that meet the criteria.
FbxObject* FbxProperty::GetSrcObject(const FbxCriteria& criteria, int index) const {
  if (!mRecord || index < 0) return nullptr;
  for (FbxObject* source : mRecord->sources)
    if (criteria.IsValid(source) && index-- == 0) return source;
  return nullptr;
}
