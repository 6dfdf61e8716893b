#include "AssimpSceneReader.h"
#include "FbxClassRecord.h"
#include "FbxFileFormat.h"
#include "FileBytes.h"

#include <fbxsdk/FbxImporter.h>
#include <fbxsdk/FbxScene.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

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
  mFileBytes.clear();
  mFileBytes.resize(4096);
  mFileBytes.resize(std::fread(mFileBytes.data(), 1, mFileBytes.size(), file.get()));
  const EFileFormat detected = fbxsdk_impl::detectImportFormat(
      mFileName, reinterpret_cast<const std::uint8_t*>(mFileBytes.data()), mFileBytes.size());
  if (detected == eDetect) {
    mFileBytes.clear();
    mStatus.SetCode(FbxStatus::eInvalidFile, mFileName + " is no FBX, COLLADA or 3DS file");
    return false;
  }
  const auto family = [](int format) { return format == eFbxAscii ? int(eFbxBinary) : format; };
  if (fileFormat != eDetect && family(fileFormat) != family(detected)) {
    mFileBytes.clear();
    mStatus.SetCode(FbxStatus::eInvalidFile, mFileName + " is a " + fbxsdk_impl::formatName(detected) + " file, not " +
                                                 fbxsdk_impl::formatName(static_cast<EFileFormat>(fileFormat)));
    return false;
  }
  // 3DS files need only their head; the others are read on, not again.
  if (detected == eFormat3ds) {
    mFileBytes.clear();
  } else if (!readRest(*file)) {
    mFileBytes.clear();
    mStatus.SetCode(FbxStatus::eFailure, "cannot read " + mFileName + ": " + std::strerror(errno));
    return false;
  }
  mFileFormat = detected;
  return true;
}

bool FbxImporter::readRest(std::FILE& file) {
  struct stat status {};
  if (::fstat(::fileno(&file), &status) == 0 && S_ISREG(status.st_mode) &&
      std::uint64_t(status.st_size) > mFileBytes.size())
    mFileBytes.reserve(std::size_t(status.st_size));
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), &file)) > 0;) mFileBytes.append(buffer, got);
  return !std::ferror(&file);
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
  // The bytes Initialize read serve one import, so that the caller's
  // conversion of the scene does not also hold the file in memory; another
  // import of the same file reads it again.
  std::string bytes = std::move(mFileBytes);
  mFileBytes = std::string();
  if (bytes.empty() && mFileFormat != eFormat3ds && !fbxsdk_impl::readWholeFile(mFileName, bytes)) {
    mStatus.SetCode(FbxStatus::eFailure, "cannot read " + mFileName + ": " + std::strerror(errno));
    return false;
  }
  std::string error;
  bool cancelled = false;
  fbxsdk_impl::AssimpSceneReader reader(*scene, mExtractionFolder,
                                        [this](float percentage) { return reportProgress(percentage, "Importing"); });
  if (reader.read(mFileName, mFileFormat, bytes, error, cancelled)) return true;
  mStatus.SetCode(cancelled ? FbxStatus::eCancelled : FbxStatus::eInvalidFile, error);
  return false;
}
