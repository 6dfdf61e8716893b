#pragma once

// Writes packed builds for the tests and the benchmark through the
// library's writer, with its name checks off, so that tests can make the
// hostile files a reader must refuse.

#include <MigrationEngine/ParcelaWriter.h>

#include <qzSystem/qzDirUtils.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace parcelatest {

using Entry = kv::migration::buildpacker::ParcelaEntry;

struct PackOptions {
  std::uint32_t mIterations = kv::migration::buildpacker::kDefaultIterations;
  std::uint32_t mVersion = kv::migration::buildpacker::kParcelaFileVersion;
  int mLzmaLevel = 6;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Every file and folder under `folder`, at any depth.
inline std::vector<std::string> ListTree(const std::string& folder) {
  std::vector<std::string> files;
  std::vector<std::string> folders;
  qz::qzDirUtils::GlobFileAndFolderUtf8(folder, &folders, &files, nullptr, 2);
  files.insert(files.end(), folders.begin(), folders.end());
  return files;
}

inline bool WriteParcela(const std::string& path, const std::string& passPhrase,
                         const qz::qzVariant::qzVariantMapImpl& properties,
                         const std::vector<Entry>& entries, const PackOptions& options = {}) {
  kv::migration::buildpacker::ParcelaWriteOptions written;
  written.mIterations = options.mIterations;
  written.mVersion = options.mVersion;
  written.mLzmaLevel = options.mLzmaLevel;
  written.mCheckNames = false;
  std::string error;
  return kv::migration::buildpacker::WriteParcela(path, passPhrase, properties, entries, error, written);
}

} // namespace parcelatest
