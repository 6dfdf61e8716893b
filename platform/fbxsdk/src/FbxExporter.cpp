/*
 * Checks an export request and hands the scene to the writer for its format. Initialize settles
 * the path and format, SetFileExportVersion may then refuse a version, and Export runs the binary
 * FBX or COLLADA writer with the chosen options. The steps share mFileFormat, which stays eDetect
 * until Initialize succeeds, and mVersionAccepted; Export checks both before it writes. Failures
 * return false with the reason in mStatus.
 */
#include "AssimpColladaWriter.h"
#include "FbxClassRecord.h"
#include "FbxFileFormat.h"
#include "FbxSceneWriter.h"

#include <fbxsdk/FbxExporter.h>
#include <fbxsdk/FbxIOSettings.h>
#include <fbxsdk/FbxScene.h>

#include <sys/stat.h>

FBXSDK_OBJECT_IMPLEMENT(FbxExporter, FbxIOBase)

namespace {

// A bare name such as a.fbx has no folder to check and passes; /a.fbx checks the root, and
// out/a.fbx checks out.
bool folderExists(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool FbxExporter::Initialize(const char* fileName, int fileFormat, FbxIOSettings* settings) {
  mStatus.Clear();
  // Reset before the checks, so that a failed call does not leave the format of an earlier one
  // usable by Export.
  mFileFormat = eDetect;
  mSettings = settings;
  // Drops any earlier version verdict, so a version has to be set after this call to count.
  mVersionAccepted = true;
  mFileName = fileName ? fileName : "";
  if (mFileName.empty()) {
    mStatus.SetCode(FbxStatus::eInvalidParameter, "no file name given");
    return false;
  }
  const EFileFormat format =
      fileFormat == eDetect ? fbxsdk_impl::exportFormatOfPath(mFileName) : static_cast<EFileFormat>(fileFormat);
  if (format == eFbxAscii) {
    mStatus.SetCode(FbxStatus::eInvalidParameter, "ASCII FBX files are not written, only binary ones");
    return false;
  }
  if (format != eFbxBinary && format != eCollada) {
    mStatus.SetCode(FbxStatus::eInvalidParameter,
                    "cannot export " + mFileName + ": only FBX (.fbx) and COLLADA (.dae) files are written");
    return false;
  }
  if (!folderExists(mFileName)) {
    mStatus.SetCode(FbxStatus::eFailure, "the folder of " + mFileName + " does not exist");
    return false;
  }
  mFileFormat = format;
  return true;
}

bool FbxExporter::SetFileExportVersion(const FbxString& version, ERenamingMode renamingMode) {
  mStatus.Clear();
  if (renamingMode != eNone) {
    mStatus.SetCode(FbxStatus::eInvalidParameter, "renaming objects on export is not supported");
    return false;
  }
  // Only binary FBX has a version to match; with COLLADA any string is accepted. A refusal is
  // remembered and blocks Export until an accepted version or another Initialize clears it.
  mVersionAccepted = mFileFormat != eFbxBinary || version == "FBX201400";
  if (!mVersionAccepted)
    mStatus.SetCode(FbxStatus::eInvalidFileVersion,
                    "FBX version " + version.str() + " is not written; FBX201400 (FBX 7.4) is");
  return mVersionAccepted;
}

bool FbxExporter::Export(FbxDocument* document, bool) {
  mStatus.Clear();
  if (mFileFormat == eDetect) {
    mStatus.SetCode(FbxStatus::eFailure, "the exporter was not initialised with a writable file");
    return false;
  }
  if (!mVersionAccepted) {
    mStatus.SetCode(FbxStatus::eInvalidFileVersion, "the requested file version is not written");
    return false;
  }
  FbxScene* scene = FbxCast<FbxScene>(document);
  if (!scene) {
    mStatus.SetCode(FbxStatus::eInvalidParameter, "only scenes can be exported");
    return false;
  }
  fbxsdk_impl::FbxWriteOptions options;
  if (mSettings) {
    options.materials = mSettings->GetBoolProp("Export|AdvOptGrp|Fbx|Material", true);
    options.textures = mSettings->GetBoolProp("Export|AdvOptGrp|Fbx|Texture", true);
    options.embedMedia = mSettings->GetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", false);
  }
  const auto progress = [this](float percentage) { return reportProgress(percentage, "Exporting"); };
  if (!reportProgress(0.0f, "Exporting")) {
    mStatus.SetCode(FbxStatus::eCancelled, "export cancelled");
    return false;
  }
  std::string error;
  bool cancelled = false;
  bool written;
  if (mFileFormat == eFbxBinary)
    written = fbxsdk_impl::FbxSceneWriter(*scene, options, progress).write(mFileName, error, cancelled);
  else
    written = fbxsdk_impl::AssimpColladaWriter(*scene, options, progress).write(mFileName, error, cancelled);
  if (!written) {
    // The cancelled flag tells a stop requested through the progress callback from a real failure;
    // both return false.
    mStatus.SetCode(cancelled ? FbxStatus::eCancelled : FbxStatus::eFailure, error);
    return false;
  }
  // The result is ignored because the file is already written, so a cancel at this point has no
  // effect.
  reportProgress(100.0f, "Exporting");
  return true;
}
