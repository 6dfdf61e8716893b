/*
 * Implements the base object: its properties, its side of the connections, its user data and its
 * teardown. Each connection is stored twice, as a source in a property record and as a destination
 * in the source object's data, so code that drops one side must drop the other. The constructor
 * enters the object in its manager's list; destruction goes through DestroyTogether, which marks,
 * unlinks and then releases. Content loading and unloading are delegated to the peripheral of the
 * object's document.
 */
#include "FbxClassRecord.h"
#include "FbxManagerData.h"
#include "FbxObjectData.h"

#include <fbxsdk/FbxDocument.h>
#include <fbxsdk/FbxObject.h>
#include <fbxsdk/FbxPeripheral.h>
#include <fbxsdk/FbxScene.h>

#include <algorithm>
#include <cctype>

// The root class has no parent record. constinit makes the record ready before any dynamic
// initialization, so static class ids can point at it in any order.
constinit const FbxClassRecord FBXSDK_CLASS_RECORD(FbxObject){"FbxObject", nullptr, &FbxConstructObject<FbxObject>};
const FbxClassId FbxObject::ClassId{&FBXSDK_CLASS_RECORD(FbxObject)};

FbxObject* FbxObject::Create(FbxManager* manager, const char* name) {
  return fbxsdk_impl::createObject<FbxObject>(manager, nullptr, name);
}

FbxObject* FbxObject::Create(FbxObject* container, const char* name) {
  return fbxsdk_impl::createObject<FbxObject>(nullptr, container, name);
}

FbxObject::FbxObject(FbxManager& manager, const char* name)
    : mData(std::make_unique<FbxObjectData>()), mManager(&manager), mUniqueId(manager.mData->nextId++) {
  mData->name = name ? name : "";
  // The root record takes index 0 and is not entered in byName, so FindProperty cannot return it
  // and loops over real properties start at 1.
  mData->properties.push_back(std::make_unique<FbxPropertyRecord>(this, 0, std::string(), FbxUndefinedDT,
                                                                  std::string(), FbxProperty::eNone));
  RootProperty = FbxProperty(this, mData->properties.front().get());
  // The slot is read before push_back, so it equals the index this object gets in the manager's
  // list.
  mData->managerSlot = manager.mData->objects.size();
  manager.mData->objects.push_back(this);
}

FbxObject::~FbxObject() = default;

// Copies property values from another object, matching by name. Connections and user data are not
// copied.
void FbxObject::Construct(const FbxObject* from) {
  if (!from || from == this) return;
  for (std::size_t i = 1; i < from->mData->properties.size(); ++i) {
    const FbxPropertyRecord& source = *from->mData->properties[i];
    FbxProperty target = FindProperty(source.name.c_str());
    if (!target.IsValid()) {
      // A property this object lacks is recreated only if it is user-defined; a class's own
      // property is skipped.
      if (!(source.flags & FbxProperty::eUserDefined)) continue;
      target = FbxProperty::Create(this, source.type, source.name.c_str(), source.label.c_str(), false);
    }
    // Assigning a value also replaces its held type, so unequal types are skipped to keep the
    // record's type and its value in agreement.
    if (target.mRecord->type.GetType() == source.type.GetType()) target.mRecord->value = source.value;
  }
}

void FbxObject::Destroy(bool) {
  // A system object that belongs to a document ignores this call; DestroyTogether itself makes no
  // such check.
  if (GetObjectFlags(eSystem) && mDocument) return;
  DestroyTogether({this});
}

// The three passes must stay separate. All objects are marked first so that Unlink can skip
// partners that are going too, and none is released until all are unlinked, because Unlink still
// asks its partners whether they are dying.
void FbxObject::DestroyTogether(const std::vector<FbxObject*>& objects) {
  for (FbxObject* object : objects) object->mDying = true;
  for (FbxObject* object : objects) object->Unlink();
  for (FbxObject* object : objects) object->mManager->release(object);
}

namespace {

void eraseOne(std::vector<FbxObject*>& list, const FbxObject* object) {
  const auto found = std::find(list.begin(), list.end(), object);
  if (found != list.end()) list.erase(found);
}

// Matches object and property together, since one source can feed several properties of the same
// object.
void eraseDestination(std::vector<FbxObjectData::Destination>& list, const FbxObject* object,
                      const FbxPropertyRecord* property) {
  const auto found = std::find_if(list.begin(), list.end(), [&](const FbxObjectData::Destination& d) {
    return d.object == object && d.property == property;
  });
  if (found != list.end()) list.erase(found);
}

} // namespace

// Removes the object from its document and from both sides of its connections. Lists of dying
// partners are left alone, which spares a linear search in each.
void FbxObject::Unlink() {
  if (mDocument) {
    if (!mDocument->IsDying()) mDocument->removeMember(this);
    mDocument = nullptr;
  }
  for (auto& property : mData->properties) {
    // The erase changes the source's list, not the one being walked; ConnectSrcObject refuses to
    // connect an object to its own property.
    for (FbxObject* source : property->sources)
      if (!source->IsDying()) eraseDestination(source->mData->destinations, this, property.get());
    property->sources.clear();
  }
  for (const auto& destination : mData->destinations)
    if (!destination.object->IsDying()) eraseOne(destination.property->sources, this);
  mData->destinations.clear();
}

const char* FbxObject::GetName() const { return mData->name.c_str(); }

void FbxObject::SetName(const char* name) { mData->name = name ? name : ""; }

FbxScene* FbxObject::GetScene() const { return FbxCast<FbxScene>(mDocument); }

// The exact search uses the name map; the other scans in creation order and returns the first
// match, so "color" finds "Color" if that was created before "COLOR". A null or unknown name gives
// an invalid property.
FbxProperty FbxObject::FindProperty(const char* name, bool caseSensitive) const {
  if (!name) return FbxProperty();
  if (caseSensitive) {
    const auto found = mData->byName.find(name);
    return found == mData->byName.end() ? FbxProperty() : FbxProperty(const_cast<FbxObject*>(this), found->second);
  }
  for (std::size_t i = 1; i < mData->properties.size(); ++i) {
    const std::string& candidate = mData->properties[i]->name;
    const std::size_t length = std::char_traits<char>::length(name);
    if (candidate.size() != length) continue;
    bool same = true;
    // The casts matter because tolower is undefined for negative char values.
    for (std::size_t k = 0; k < length && same; ++k)
      same = std::tolower(static_cast<unsigned char>(candidate[k])) == std::tolower(static_cast<unsigned char>(name[k]));
    if (same) return FbxProperty(const_cast<FbxObject*>(this), mData->properties[i].get());
  }
  return FbxProperty();
}

int FbxObject::GetDstObjectCount() const { return static_cast<int>(mData->destinations.size()); }

int FbxObject::GetDstObjectCount(const FbxCriteria& criteria) const {
  return static_cast<int>(std::count_if(mData->destinations.begin(), mData->destinations.end(),
                                        [&](const FbxObjectData::Destination& d) { return criteria.IsValid(d.object); }));
}

FbxObject* FbxObject::GetDstObject(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= mData->destinations.size()) return nullptr;
  return mData->destinations[static_cast<std::size_t>(index)].object;
}

// The index counts matching objects only. With destinations node, other, node and index 1, the
// first node lowers it to 0, the other object leaves it alone, and the second node is returned.
FbxObject* FbxObject::GetDstObject(const FbxCriteria& criteria, int index) const {
  if (index < 0) return nullptr;
  for (const auto& destination : mData->destinations)
    if (criteria.IsValid(destination.object) && index-- == 0) return destination.object;
  return nullptr;
}

FbxProperty FbxObject::GetDstProperty(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= mData->destinations.size()) return FbxProperty();
  const auto& destination = mData->destinations[static_cast<std::size_t>(index)];
  return FbxProperty(destination.object, destination.property);
}

void FbxObject::SetObjectFlags(EObjectFlag flags, bool value) {
  if (value)
    mFlags |= flags;
  else
    mFlags &= ~static_cast<unsigned>(flags);
}

// Storing null removes the entry, so a reader gets null for both cleared and unknown ids.
void FbxObject::SetUserDataPtr(std::uint64_t id, void* data) {
  if (data)
    mData->userData[id] = data;
  else
    mData->userData.erase(id);
}

void* FbxObject::GetUserDataPtr(std::uint64_t id) const {
  const auto found = mData->userData.find(id);
  return found == mData->userData.end() ? nullptr : found->second;
}

bool FbxObject::ContentUnload() {
  if (!mContentLoaded) return true;
  FbxPeripheral* peripheral = mDocument ? mDocument->GetPeripheral() : nullptr;
  // Without a document or peripheral the content stays in memory and the call fails. The
  // peripheral must finish before ContentClear, while the content still exists.
  if (!peripheral || !peripheral->CanUnloadContentOf(this) || !peripheral->UnloadContentOf(this)) return false;
  ContentClear();
  mContentLoaded = false;
  return true;
}

bool FbxObject::ContentLoad() {
  if (mContentLoaded) return true;
  FbxPeripheral* peripheral = mDocument ? mDocument->GetPeripheral() : nullptr;
  if (!peripheral || !peripheral->CanLoadContentOf(this)) return false;
  // Clearing first keeps old content from mixing with the new; clearing again after a failure
  // drops whatever was partly read, and the object stays marked as not loaded.
  ContentClear();
  if (!peripheral->LoadContentOf(this)) {
    ContentClear();
    return false;
  }
  mContentLoaded = true;
  return true;
}

// The base object has no content of its own, so writing and reading touch no stream and report
// success.
bool FbxObject::ContentWriteTo(FbxStream&) const { return true; }

bool FbxObject::ContentReadFrom(FbxStream&) { return true; }

void FbxObject::ContentClear() {}
