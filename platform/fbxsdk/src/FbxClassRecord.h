#pragma once

// Class records: the name, parent and factory behind every FbxClassId. The
// built-in records are constant-initialised statics, so that the static
// class identifiers are valid before any code runs; registered classes get
// records owned by their manager.

#include <fbxsdk/FbxClassId.h>
#include <fbxsdk/FbxManager.h>
#include <fbxsdk/FbxMemory.h>
#include <fbxsdk/FbxObject.h>

#include <new>

struct FbxClassRecord {
  const char* name;
  const FbxClassRecord* parent;
  FbxObjectCreateProc create;
};

/// The factory of a built-in class.
template <class T> FbxObject* FbxConstructObject(FbxManager& manager, const char* name, const FbxObject* from) {
  void* memory = FbxMalloc(sizeof(T));
  if (!memory) return nullptr;
  T* object = new (memory) T(manager, name);
  object->Construct(from);
  object->SetObjectFlags(FbxObject::eInitialized, true);
  return object;
}

namespace fbxsdk_impl {

/// Create of class T in a manager or in a container's document.
template <class T> T* createObject(FbxManager* manager, FbxObject* container, const char* name) {
  if (!manager && container) manager = container->GetFbxManager();
  if (!manager) return nullptr;
  return FbxCast<T>(manager->CreateNewObjectFromClassId(T::ClassId, name, container));
}

/// Every built-in record, for FbxManager::FindClass.
const FbxClassRecord* const* builtInRecords(int& count);

} // namespace fbxsdk_impl

#define FBXSDK_CLASS_RECORD(ClassName) gClassRecord_##ClassName

#define FBXSDK_DECLARE_RECORD(ClassName) extern const FbxClassRecord FBXSDK_CLASS_RECORD(ClassName);

FBXSDK_DECLARE_RECORD(FbxObject)
FBXSDK_DECLARE_RECORD(FbxIOSettings)
FBXSDK_DECLARE_RECORD(FbxDocument)
FBXSDK_DECLARE_RECORD(FbxScene)
FBXSDK_DECLARE_RECORD(FbxGlobalSettings)
FBXSDK_DECLARE_RECORD(FbxNode)
FBXSDK_DECLARE_RECORD(FbxNodeAttribute)
FBXSDK_DECLARE_RECORD(FbxNull)
FBXSDK_DECLARE_RECORD(FbxLayerContainer)
FBXSDK_DECLARE_RECORD(FbxGeometryBase)
FBXSDK_DECLARE_RECORD(FbxMesh)
FBXSDK_DECLARE_RECORD(FbxNurbsCurve)
FBXSDK_DECLARE_RECORD(FbxSurfaceMaterial)
FBXSDK_DECLARE_RECORD(FbxSurfaceLambert)
FBXSDK_DECLARE_RECORD(FbxSurfacePhong)
FBXSDK_DECLARE_RECORD(FbxTexture)
FBXSDK_DECLARE_RECORD(FbxFileTexture)
FBXSDK_DECLARE_RECORD(FbxObjectMetaData)
FBXSDK_DECLARE_RECORD(FbxIOBase)
FBXSDK_DECLARE_RECORD(FbxImporter)
FBXSDK_DECLARE_RECORD(FbxExporter)
FBXSDK_DECLARE_RECORD(FbxOpaqueAttribute)

/// The record, class identifier and Create functions of a built-in class.
#define FBXSDK_OBJECT_IMPLEMENT(ClassName, ParentName)                                                          \
  constinit const FbxClassRecord FBXSDK_CLASS_RECORD(ClassName){#ClassName, &FBXSDK_CLASS_RECORD(ParentName), \
                                                                &FbxConstructObject<ClassName>};               \
  const FbxClassId ClassName::ClassId{&FBXSDK_CLASS_RECORD(ClassName)};                                        \
  ClassName* ClassName::Create(FbxManager* manager, const char* name) {                                        \
    return fbxsdk_impl::createObject<ClassName>(manager, nullptr, name);                                       \
  }                                                                                                             \
  ClassName* ClassName::Create(FbxObject* container, const char* name) {                                       \
    return fbxsdk_impl::createObject<ClassName>(nullptr, container, name);                                     \
  }
