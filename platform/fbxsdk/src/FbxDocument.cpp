/*
 * Keeps a document's list of objects in step with the links each member holds back: its document
 * pointer and its slot in the list. addMember and removeMember change both sides together and tell
 * the peripheral, if one is set. Removal leaves a hole instead of shifting the rest, and holes are
 * closed before a plain indexed read or a recursive destroy. Unlink lets go of the members that
 * outlive the document.
 */
#include "FbxClassRecord.h"
#include "FbxObjectData.h"

#include <fbxsdk/FbxDocument.h>
#include <fbxsdk/FbxPeripheral.h>

struct FbxDocument::Members {
  /// Members in creation order; a removed member leaves a null hole that
  /// the next indexed read closes.
  std::vector<FbxObject*> list;
  // Must equal the number of null entries in list, as the member count is derived from it.
  std::size_t holes = 0;

  void compact() {
    if (holes == 0) return;
    std::size_t kept = 0;
    for (FbxObject* object : list) {
      if (!object) continue;
      // The slot has to follow the move, or removeMember would clear another object's entry. With
      // A, null, C in the list, the slot of C goes from 2 to 1.
      object->mData->documentSlot = kept;
      list[kept++] = object;
    }
    list.resize(kept);
    holes = 0;
  }
};

FBXSDK_OBJECT_IMPLEMENT(FbxDocument, FbxObject)

FbxDocument::FbxDocument(FbxManager& manager, const char* name)
    : FbxObject(manager, name), mMembers(std::make_unique<Members>()) {}

FbxDocument::~FbxDocument() = default;

void FbxDocument::addMember(FbxObject* object) {
  if (object->mDocument == this) return;
  // Leaving the old document comes first, since it finds its entry through documentSlot, which is
  // overwritten below.
  if (object->mDocument) object->mDocument->removeMember(object);
  object->mDocument = this;
  object->mData->documentSlot = mMembers->list.size();
  mMembers->list.push_back(object);
  if (mPeripheral) mPeripheral->ObjectAdded(object);
}

void FbxDocument::removeMember(FbxObject* object) {
  if (object->mDocument != this) return;
  if (mPeripheral) mPeripheral->ObjectRemoved(object);
  mMembers->list[object->mData->documentSlot] = nullptr;
  ++mMembers->holes;
  object->mDocument = nullptr;
}

int FbxDocument::GetMemberCount() const { return static_cast<int>(mMembers->list.size() - mMembers->holes); }

int FbxDocument::GetMemberCount(const FbxCriteria& criteria) const {
  int count = 0;
  for (const FbxObject* object : mMembers->list)
    if (object && criteria.IsValid(object)) ++count;
  return count;
}

FbxObject* FbxDocument::GetMember(int index) const {
  mMembers->compact();
  if (index < 0 || static_cast<std::size_t>(index) >= mMembers->list.size()) return nullptr;
  return mMembers->list[static_cast<std::size_t>(index)];
}

FbxObject* FbxDocument::GetMember(const FbxCriteria& criteria, int index) const {
  if (index < 0) return nullptr;
  for (FbxObject* object : mMembers->list)
    if (object && criteria.IsValid(object) && index-- == 0) return object;
  return nullptr;
}

void FbxDocument::Destroy(bool recursive) {
  if (!recursive) {
    FbxObject::Destroy(false);
    return;
  }
  if (GetObjectFlags(eSystem) && GetDocument()) return;
  mMembers->compact();
  // A copy stays intact if destruction alters the member list; the document itself goes last.
  std::vector<FbxObject*> all(mMembers->list.begin(), mMembers->list.end());
  all.push_back(this);
  DestroyTogether(all);
}

void FbxDocument::Unlink() {
  // Members that stay become documentless.
  for (FbxObject* object : mMembers->list)
    if (object && !object->IsDying()) {
      if (mPeripheral) mPeripheral->ObjectRemoved(object);
      object->mDocument = nullptr;
    }
  mMembers->list.clear();
  mMembers->holes = 0;
  FbxObject::Unlink();
}
