#pragma once

#include <fbxsdk/FbxObject.h>

class FbxPeripheral;

/// A set of objects saved and loaded together. Objects created with the
/// document (or with an object of it) as container are its members, in
/// creation order. The document may hand member content to a peripheral.
class FBXSDK_EXPORT FbxDocument : public FbxObject {
  FBXSDK_OBJECT_DECLARE(FbxDocument)

  /// Not owned; it must outlive the document, or be replaced (null is
  /// allowed) first.
  void SetPeripheral(FbxPeripheral* peripheral) { mPeripheral = peripheral; }
  FbxPeripheral* GetPeripheral() const { return mPeripheral; }

  int GetMemberCount() const;
  int GetMemberCount(const FbxCriteria& criteria) const;
  /// Members in creation order (a destroyed member leaves no gap); null out
  /// of range. Indexing takes constant time; the forms with criteria are
  /// linear in the member count.
  FbxObject* GetMember(int index) const;
  FbxObject* GetMember(const FbxCriteria& criteria, int index) const;

  void Destroy(bool recursive = false) override;

protected:
  FbxDocument(FbxManager& manager, const char* name);
  ~FbxDocument() override;

  void Unlink() override;

private:
  friend class FbxObject;
  friend class FbxManager;

  void addMember(FbxObject* object);
  void removeMember(FbxObject* object);

  struct Members;
  std::unique_ptr<Members> mMembers;
  FbxPeripheral* mPeripheral = nullptr;
};
