#pragma once

#include <fbxsdk/FbxObject.h>
#include <fbxsdk/FbxStatus.h>

#include <string>

class FbxIOSettings;

/// Progress of an import or export: the percentage done (0 to 100) and a
/// text; answering false asks the run to stop, which it then does with the
/// status eCancelled.
using FbxProgressCallback = bool (*)(void* args, float percentage, const char* status);

/// What importers and exporters share: the file, its format, the settings,
/// the status of the last step and the progress callback.
class FBXSDK_EXPORT FbxIOBase : public FbxObject {
  FBXSDK_OBJECT_DECLARE(FbxIOBase)

  /// The formats. -1 (eDetect) lets the importer find the format from the
  /// file's content and the exporter from the file's extension.
  enum EFileFormat : int { eDetect = -1, eFbxBinary = 0, eFbxAscii = 1, eCollada = 2, eFormat3ds = 3 };

  FbxStatus& GetStatus() { return mStatus; }
  const FbxStatus& GetStatus() const { return mStatus; }
  const char* GetFileName() const { return mFileName.c_str(); }
  /// The format Initialize settled on; eDetect before.
  EFileFormat GetFileFormat() const { return mFileFormat; }
  /// Null removes the callback.
  void SetProgressCallback(FbxProgressCallback callback, void* args = nullptr);

protected:
  using FbxObject::FbxObject;

  /// Calls the callback when there is one; false when it asks to stop.
  bool reportProgress(float percentage, const char* text);

  FbxStatus mStatus;
  std::string mFileName;
  EFileFormat mFileFormat = eDetect;
  FbxIOSettings* mSettings = nullptr;

private:
  FbxProgressCallback mCallback = nullptr;
  void* mCallbackArgs = nullptr;
};
