#pragma once

#include <fbxsdk/FbxClassId.h>
#include <fbxsdk/fbxsdkExport.h>

#include <memory>

class FbxIOSettings;
class FbxObject;
struct FbxManagerData;

/// The root of one SDK session: it owns every object created in it, the
/// classes registered with it and their overrides, and the I/O settings that
/// importers and exporters read. Create one, use it from one thread, and
/// Destroy it, which frees every object it still owns in one go.
class FBXSDK_EXPORT FbxManager {
public:
  /// Null only when memory runs out.
  static FbxManager* Create();
  /// Frees every object of the manager, then the manager.
  void Destroy();

  /// "2019.5 Release (0)": the version of the SDK interface this layer gives.
  static const char* GetVersion(bool full = true);

  FbxIOSettings* GetIOSettings() const;
  /// Not owned: the settings are an object of this manager.
  void SetIOSettings(FbxIOSettings* settings);

  /// Adds a class named `name` under `parent`, made by `create`; an
  /// invalid identifier when the name is taken or an argument is missing.
  /// The identifier lives as long as the manager.
  FbxClassId Internal_RegisterFbxClass(const char* name, const FbxClassId& parent, FbxObjectCreateProc create);
  /// From now on, objects asked for as `original` (or as a class whose
  /// override leads to it) are made as `replacement`, which must derive from
  /// `original`. False, and nothing changed, otherwise.
  bool Internal_OverrideFbxClass(const FbxClassId& original, const FbxClassId& replacement);
  /// A class registered with this manager, or a built-in one, by name.
  FbxClassId FindClass(const char* name) const;

  /// Makes an object of the class (after overrides) in the document of
  /// `container` when one is given; `from` is handed to its Construct.
  /// Null when the class has no factory or the factory fails.
  FbxObject* CreateNewObjectFromClassId(const FbxClassId& classId, const char* name, FbxObject* container = nullptr,
                                        const FbxObject* from = nullptr);

  /// Objects currently owned.
  int GetObjectCount() const;

private:
  friend class FbxObject;

  FbxManager();
  ~FbxManager();
  /// Runs the object's destructor and frees it (after it was unlinked).
  void release(FbxObject* object);
  FbxManager(const FbxManager&) = delete;
  FbxManager& operator=(const FbxManager&) = delete;

  std::unique_ptr<FbxManagerData> mData;
};
