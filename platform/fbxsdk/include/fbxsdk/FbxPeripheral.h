#pragma once

#include <fbxsdk/fbxsdkExport.h>

class FbxObject;

/// Where unloaded object content goes. A document given a peripheral
/// (FbxDocument::SetPeripheral) calls it from FbxObject::ContentUnload and
/// ContentLoad, and tells it when objects join or leave the document. The
/// peripheral is not owned by the document and must outlive every document
/// that refers to it. Called on the thread that uses the document.
class FBXSDK_EXPORT FbxPeripheral {
public:
  FbxPeripheral() = default;
  virtual ~FbxPeripheral();
  FbxPeripheral(const FbxPeripheral&) = delete;
  FbxPeripheral& operator=(const FbxPeripheral&) = delete;

  /// Forgets every content it keeps.
  virtual void Reset() = 0;
  /// Takes the content of `object` (through its ContentWriteTo); false when
  /// it could not, and the object then keeps its content.
  virtual bool UnloadContentOf(FbxObject* object) = 0;
  /// Gives the content back (through the object's ContentReadFrom).
  virtual bool LoadContentOf(FbxObject* object) = 0;
  virtual bool CanUnloadContentOf(FbxObject* object) = 0;
  virtual bool CanLoadContentOf(FbxObject* object) = 0;
  /// `object` joined, or is about to leave, a document using this peripheral.
  virtual void ObjectAdded(FbxObject* object) = 0;
  virtual void ObjectRemoved(FbxObject* object) = 0;
};
