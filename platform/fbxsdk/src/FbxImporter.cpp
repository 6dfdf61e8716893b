#include "AssimpSceneReader.h"
#include "FbxClassRecord.h"
#include "FbxFileFormat.h"

#include <fbxsdk/FbxImporter.h>
#include <fbxsdk/FbxScene.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

FBXSDK_OBJECT_IMPLEMENT(FbxImporter, FbxIOBase)

bool FbxImporter::Initialize(const char* fileName, int fileFormat, FbxIOSettings* settings) {
  mStatus.Clear();
  mFileFormat = eDetect;
  mSettings = settings;
  mFileName = fileName ? fileName : "";
  if (mFileName.empty()) {
    mStatus.SetCode(FbxStatus::eInvalidParameter, "no file name given");
    return false;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(mFileName.c_str(), "rbe"), &std::fclose);
  if (!file) {
    mStatus.SetCode(FbxStatus::eFailure, "cannot open " + mFileName + ": " + std::strerror(errno));
    return false;
  }
  std::uint8_t head[4096];
  const std::size_t size = std::fread(head, 1, sizeof(head), file.get());
  const EFileFormat detected = fbxsdk_impl::detectImportFormat(mFileName, head, size);
  if (detected == eDetect) {
    mStatus.SetCode(FbxStatus::eInvalidFile, mFileName + " is no FBX, COLLADA or 3DS file");
    return false;
  }
  const auto family = [](int format) { return format == eFbxAscii ? int(eFbxBinary) : format; };
  if (fileFormat != eDetect && family(fileFormat) != family(detected)) {
    mStatus.SetCode(FbxStatus::eInvalidFile, mFileName + " is a " + fbxsdk_impl::formatName(detected) + " file, not " +
                                                 fbxsdk_impl::formatName(static_cast<EFileFormat>(fileFormat)));
    return false;
  }
  mFileFormat = detected;
  return true;
}

void FbxImporter::SetEmbeddingExtractionFolder(const char* folder) { mExtractionFolder = folder ? folder : ""; }

bool FbxImporter::Import(FbxDocument* document, bool) {
  mStatus.Clear();
  if (mFileFormat == eDetect) {
    mStatus.SetCode(FbxStatus::eFailure, "the importer was not initialised with a readable file");
    return false;
  }
  FbxScene* scene = FbxCast<FbxScene>(document);
  if (!scene) {
    mStatus.SetCode(FbxStatus::eInvalidParameter, "only scenes can be imported into");
    return false;
  }
  std::string error;
  bool cancelled = false;
  fbxsdk_impl::AssimpSceneReader reader(*scene, mExtractionFolder,
                                        [this](float percentage) { return reportProgress(percentage, "Importing"); });
  if (reader.read(mFileName, mFileFormat, error, cancelled)) return true;
  mStatus.SetCode(cancelled ? FbxStatus::eCancelled : FbxStatus::eInvalidFile, error);
  return false;
}
