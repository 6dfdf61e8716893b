/*
 * Keeps a progress callback with its argument and relays progress to it; with no callback set,
 * reportProgress answers true.
 */
#include "FbxClassRecord.h"

#include <fbxsdk/FbxIOBase.h>

FBXSDK_OBJECT_IMPLEMENT(FbxIOBase, FbxObject)

void FbxIOBase::SetProgressCallback(FbxProgressCallback callback, void* args) {
  mCallback = callback;
  mCallbackArgs = callback ? args : nullptr;
}

bool FbxIOBase::reportProgress(float percentage, const char* text) {
  return !mCallback || mCallback(mCallbackArgs, percentage, text ? text : "");
}
