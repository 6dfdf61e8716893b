#pragma once

#include <fbxsdk/fbxsdkExport.h>

class FbxManager;
class FbxObject;
struct FbxClassRecord;

/// Builds one object of a class: allocates it with FbxMalloc, constructs it
/// in place with the manager and the name, runs its Construct with `from`
/// (an object to copy, or null) and sets its eInitialized flag. Null when
/// the object cannot be made.
using FbxObjectCreateProc = FbxObject* (*)(FbxManager& manager, const char* name, const FbxObject* from);

/// Names one class of SDK objects: its name, its parent class and its
/// factory. The built-in classes have static identifiers (`FbxMesh::ClassId`);
/// classes registered with a manager get theirs from
/// FbxManager::Internal_RegisterFbxClass and live as long as that manager.
/// A default-constructed identifier names no class. A small value, copied
/// freely; safe to read from any thread while its class lives.
class FBXSDK_EXPORT FbxClassId {
public:
  constexpr FbxClassId() = default;
  explicit constexpr FbxClassId(const FbxClassRecord* record) : mRecord(record) {}

  bool IsValid() const { return mRecord != nullptr; }
  /// "" for an invalid identifier.
  const char* GetName() const;
  FbxClassId GetParent() const;
  /// True when this class is `other` or derives from it. False when either
  /// is invalid.
  bool Is(const FbxClassId& other) const;
  bool operator==(const FbxClassId& other) const { return mRecord == other.mRecord; }
  bool operator!=(const FbxClassId& other) const { return mRecord != other.mRecord; }

  const FbxClassRecord* GetRecord() const { return mRecord; }

private:
  const FbxClassRecord* mRecord = nullptr;
};
