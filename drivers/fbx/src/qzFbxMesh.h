#pragma once

// The SDK mesh class that replaces FbxMesh while an import runs, so that
// the import context hears of every mesh the importer makes and can keep
// at most one mesh's content in memory.

#include <fbxsdk/fbxsdk.h>

namespace qz {

class qzFbxMesh : public FbxMesh {
public:
  /// The class as the running import's manager registered it; invalid
  /// before the first import. Written by every registration, so two
  /// imports must not run at once.
  static FbxClassId sClassId;

  FbxClassId GetClassId() const override { return sClassId; }
  bool ContentReadFrom(FbxStream& stream) override { return FbxGeometryBase::ContentReadFrom(stream); }

  /// Registers the class with manager and makes it replace FbxMesh. False
  /// when the manager refuses either step.
  static bool Register(FbxManager& manager);

private:
  using FbxMesh::FbxMesh;
  /// The factory: builds the mesh in SDK memory and tells the import
  /// context that the manager's I/O settings hold as user data.
  static FbxObject* createFbxMesh(FbxManager& manager, const char* name, const FbxObject* from);
};

} // namespace qz
