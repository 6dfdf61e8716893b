/*
 * Makes an SDK manager build this mesh class wherever it would build FbxMesh, and has the factory
 * report each mesh it builds to the import context.
 */
#include "qzFbxMesh.h"

#include "qzFbxImportContextData.h"

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzTextureState.h>

#include <new>

namespace qz {

FbxClassId qzFbxMesh::sClassId;

bool qzFbxMesh::Register(FbxManager& manager) {
  sClassId = manager.Internal_RegisterFbxClass("qzFbxMesh", FbxMesh::ClassId, &qzFbxMesh::createFbxMesh);
  // The override is tried only once the new class has a valid id.
  return sClassId.IsValid() && manager.Internal_OverrideFbxClass(FbxMesh::ClassId, sClassId);
}

FbxObject* qzFbxMesh::createFbxMesh(FbxManager& manager, const char* name, const FbxObject* from) {
  void* memory = FbxMalloc(sizeof(qzFbxMesh));
  if (!memory) return nullptr;
  auto* mesh = new (memory) qzFbxMesh(manager, name);
  mesh->Construct(from);
  mesh->SetObjectFlags(eInitialized, true);
  // Without I/O settings or user data the mesh is still returned, just not reported.
  if (FbxIOSettings* settings = manager.GetIOSettings())
    if (void* context = settings->GetUserDataPtr(settings->GetUniqueID()))
      static_cast<qzFbxImportContext::tData*>(context)->onMeshCreated(*mesh);
  return mesh;
}

} // namespace qz
