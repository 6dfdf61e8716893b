/*
 * Owns the objects made through it, the classes registered at run time and the overrides that swap
 * one class for another. Creation starts from a class id, follows the overrides to a final record,
 * calls that record's create function and adds the result to the container's document. Objects
 * leave one at a time through release, or together in Destroy, which also deletes the manager.
 */
#include "FbxClassRecord.h"
#include "FbxManagerData.h"
#include "FbxObjectData.h"

#include <fbxsdk/FbxDocument.h>
#include <fbxsdk/FbxIOSettings.h>
#include <fbxsdk/FbxManager.h>

#include <cstring>
#include <new>

FbxManager::FbxManager() : mData(std::make_unique<FbxManagerData>()) {}

FbxManager::~FbxManager() = default;

FbxManager* FbxManager::Create() { return new (std::nothrow) FbxManager(); }

void FbxManager::Destroy() {
  // Destructors never touch other objects, so everything goes without
  // unlinking; the newest objects first.
  std::vector<FbxObject*> objects;
  // The swap empties the manager's own list before the first destructor runs.
  objects.swap(mData->objects);
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    FbxObject* object = *it;
    object->~FbxObject();
    // Objects are destroyed by an explicit destructor call followed by FbxFree, so their memory
    // must come from FbxMalloc, not from new.
    FbxFree(object);
  }
  // The manager must live on the heap, as Create makes it, and must not be used after this.
  delete this;
}

const char* FbxManager::GetVersion(bool) { return "2019.5 Release (0)"; }

FbxIOSettings* FbxManager::GetIOSettings() const { return mData->ioSettings; }

void FbxManager::SetIOSettings(FbxIOSettings* settings) {
  // Settings that belong to another manager are stored as null, which also drops the previous
  // ones.
  mData->ioSettings = settings && settings->GetFbxManager() == this ? settings : nullptr;
}

FbxClassId FbxManager::Internal_RegisterFbxClass(const char* name, const FbxClassId& parent,
                                                 FbxObjectCreateProc create) {
  // A name can be registered once, and not if a built-in class has it; failure is reported as an
  // invalid id.
  if (!name || !*name || !parent.IsValid() || !create || FindClass(name).IsValid()) return FbxClassId();
  auto entry = std::make_unique<FbxRegisteredClass>();
  entry->name = name;
  // The record points into the name of its own entry, so the name is set first. Entries sit behind
  // unique_ptr, so both addresses stay valid when the vector grows.
  entry->record = FbxClassRecord{entry->name.c_str(), parent.GetRecord(), create};
  const FbxClassId id(&entry->record);
  mData->registered.push_back(std::move(entry));
  return id;
}

bool FbxManager::Internal_OverrideFbxClass(const FbxClassId& original, const FbxClassId& replacement) {
  // The replacement must derive from the original and differ from it; this rule keeps override
  // chains free of loops.
  if (!original.IsValid() || original == replacement || !replacement.Is(original)) return false;
  mData->overrides[original.GetRecord()] = replacement.GetRecord();
  return true;
}

FbxClassId FbxManager::FindClass(const char* name) const {
  if (!name) return FbxClassId();
  for (const auto& entry : mData->registered)
    if (entry->name == name) return FbxClassId(&entry->record);
  int count = 0;
  const FbxClassRecord* const* records = fbxsdk_impl::builtInRecords(count);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(records[i]->name, name) == 0) return FbxClassId(records[i]);
  return FbxClassId();
}

FbxObject* FbxManager::CreateNewObjectFromClassId(const FbxClassId& classId, const char* name, FbxObject* container,
                                                  const FbxObject* from) {
  const FbxClassRecord* record = classId.GetRecord();
  if (!record) return nullptr;
  // Overrides always lead to a derived class, so the chain ends; the bound
  // only guards against a corrupted table.
  for (std::size_t step = 0; step <= mData->overrides.size(); ++step) {
    const auto found = mData->overrides.find(record);
    if (found == mData->overrides.end()) break;
    record = found->second;
  }
  // A class without a create function cannot be instantiated.
  if (!record->create) return nullptr;
  FbxObject* object = record->create(*this, name ? name : "", from);
  if (!object) return nullptr;
  // A container of another manager is ignored: the object is still created, but joins no document.
  if (container && container->GetFbxManager() == this) {
    FbxDocument* document = FbxCast<FbxDocument>(container);
    if (!document) document = container->GetDocument();
    if (document && document != object) document->addMember(object);
  }
  return object;
}

int FbxManager::GetObjectCount() const { return static_cast<int>(mData->objects.size()); }

// Fills the gap with the last object, so removal needs no search or shifting. Releasing A from [A,
// B, C] leaves [C, B] with C's slot set to 0. If the object is itself the last, the move changes
// nothing and pop_back removes it.
void FbxManager::release(FbxObject* object) {
  const std::size_t slot = object->mData->managerSlot;
  FbxObject* last = mData->objects.back();
  mData->objects[slot] = last;
  last->mData->managerSlot = slot;
  mData->objects.pop_back();
  // Prevents GetIOSettings from returning a destroyed object.
  if (mData->ioSettings == object) mData->ioSettings = nullptr;
  object->~FbxObject();
  FbxFree(object);
}
