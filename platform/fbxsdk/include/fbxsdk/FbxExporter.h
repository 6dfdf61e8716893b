#pragma once

#include <fbxsdk/FbxIOBase.h>

/// Writes a scene as a binary FBX 7.4 file (the stand-in's own writer) or as
/// a COLLADA file (assimp's exporter). Other formats, ASCII FBX included,
/// are refused.
class FBXSDK_EXPORT FbxExporter : public FbxIOBase {
  FBXSDK_OBJECT_DECLARE(FbxExporter)

  enum ERenamingMode : int { eNone = 0 };

  /// Settles the format (`fileFormat` eDetect takes it from the extension:
  /// "fbx" or "dae") and checks that the file's folder exists. The file is
  /// written by Export.
  bool Initialize(const char* fileName, int fileFormat = eDetect, FbxIOSettings* settings = nullptr);
  /// FBX files: only "FBX201400" (FBX 7.4) is written; COLLADA files take
  /// any version. Renaming modes other than eNone are refused.
  bool SetFileExportVersion(const FbxString& version, ERenamingMode renamingMode = eNone);
  /// Writes the scene, loading unloaded content through the scene's
  /// peripheral for as long as it is written. False with the status set when
  /// anything fails, the last write and the closing of the file included;
  /// the partly written file is then left for the caller to remove.
  bool Export(FbxDocument* document, bool nonBlocking = false);

protected:
  using FbxIOBase::FbxIOBase;

private:
  bool mVersionAccepted = true;
};
