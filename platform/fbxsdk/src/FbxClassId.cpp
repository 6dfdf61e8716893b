/*
 * Answers class questions by walking records linked through their parent pointers. A class id
 * wraps one record pointer, so two ids name the same class when the pointers are equal. A criteria
 * wraps one class id and asks an object's own id whether it descends from that class. The last
 * function lists the built-in records as a table.
 */
#include "FbxClassRecord.h"

#include <fbxsdk/FbxClassId.h>
#include <fbxsdk/FbxCriteria.h>

const char* FbxClassId::GetName() const { return mRecord ? mRecord->name : ""; }

FbxClassId FbxClassId::GetParent() const { return FbxClassId(mRecord ? mRecord->parent : nullptr); }

// The class itself counts as a match. FbxExporter, whose parent is FbxIOBase, matches FbxIOBase on
// the second step, while FbxIOBase never reaches FbxExporter.
bool FbxClassId::Is(const FbxClassId& other) const {
  if (!other.mRecord) return false;
  for (const FbxClassRecord* record = mRecord; record; record = record->parent)
    if (record == other.mRecord) return true;
  return false;
}

FbxCriteria FbxCriteria::ObjectType(const FbxClassId& classId) {
  FbxCriteria criteria;
  criteria.mClassId = classId;
  return criteria;
}

bool FbxCriteria::IsValid(const FbxObject* object) const {
  if (!object) return false;
  // A criteria without a valid class id accepts any non-null object.
  return !mClassId.IsValid() || object->GetClassId().Is(mClassId);
}

namespace fbxsdk_impl {

const FbxClassRecord* const* builtInRecords(int& count) {
  // Holds addresses only, so it does not depend on the order in which other statics are set up.
  static const FbxClassRecord* const kRecords[] = {
      &FBXSDK_CLASS_RECORD(FbxObject),          &FBXSDK_CLASS_RECORD(FbxIOSettings),
      &FBXSDK_CLASS_RECORD(FbxDocument),        &FBXSDK_CLASS_RECORD(FbxScene),
      &FBXSDK_CLASS_RECORD(FbxGlobalSettings),  &FBXSDK_CLASS_RECORD(FbxNode),
      &FBXSDK_CLASS_RECORD(FbxNodeAttribute),   &FBXSDK_CLASS_RECORD(FbxNull),
      &FBXSDK_CLASS_RECORD(FbxLayerContainer),  &FBXSDK_CLASS_RECORD(FbxGeometryBase),
      &FBXSDK_CLASS_RECORD(FbxMesh),            &FBXSDK_CLASS_RECORD(FbxNurbsCurve),
      &FBXSDK_CLASS_RECORD(FbxSurfaceMaterial), &FBXSDK_CLASS_RECORD(FbxSurfaceLambert),
      &FBXSDK_CLASS_RECORD(FbxSurfacePhong),    &FBXSDK_CLASS_RECORD(FbxTexture),
      &FBXSDK_CLASS_RECORD(FbxFileTexture),     &FBXSDK_CLASS_RECORD(FbxObjectMetaData),
      &FBXSDK_CLASS_RECORD(FbxIOBase),          &FBXSDK_CLASS_RECORD(FbxImporter),
      &FBXSDK_CLASS_RECORD(FbxExporter),        &FBXSDK_CLASS_RECORD(FbxOpaqueAttribute)};
  count = static_cast<int>(sizeof(kRecords) / sizeof(kRecords[0]));
  return kRecords;
}

} // namespace fbxsdk_impl
