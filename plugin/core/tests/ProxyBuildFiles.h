#pragma once

// A build's files as the proxy serves them, under builddata/<build id>/ of
// its root: the four tables dumped from the build's database and
// LZMA-compressed as the proxy stores them, the instance-id table, the
// low-definition source and dynamic model of the repository, and one
// visibility file.

#include <LumerisPlugin/LocalBuildCacheBuilderWorker.h>

#include <LiveGenCore/ofGeometricDbCache.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lumerisplugintest {

/// `source` LZMA-compressed into `target`.
inline bool CompressFile(const std::string& source, const std::string& target) {
  std::ifstream in(source, std::ios::binary);
  const std::string plain((std::istreambuf_iterator<char>(in)), {});
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  qz::qzIoDeviceStdStreamProxy output(nullptr, &file);
  auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(259, 5, 1 << 20);
  if (!compressor || !compressor->beginDelegation(&output)) return false;
  const bool written = compressor->writeBytes(plain.data(), plain.size()) == plain.size();
  return compressor->endDelegation() && written && file.good();
}

/// Lays out the files of the build in `files` (its builddata folder),
/// dumping the tables through `scratch`; the visibility file is
/// "visiblers_<visiblers>.vis.compressed" holding "visiblers <visiblers>".
inline bool ServeBuildFiles(qz::pg::qzPostgreConnection& connection, const std::string& repository,
                            const std::string& files, const std::string& scratch, int visiblers) {
  namespace fs = std::filesystem;
  fs::create_directories(files);
  fs::create_directories(scratch);
  const bool never = false;
  if (!of::ofGeometricDbCache::DumpDBTablesUtf8(connection, scratch, never)) return false;
  for (const std::string& name :
       {of::ofGeometricDbCache::sFileNameAABBAndIdsTable, of::ofGeometricDbCache::sFileNameXFormsTable,
        of::ofGeometricDbCache::sFileNameSourceModelsTable, of::ofGeometricDbCache::sFileNameMaterialsTable})
    if (!CompressFile(scratch + "/" + name, files + "/" + name + ".compressed")) return false;
  if (!kv::LocalBuildCacheBuilderWorker::buildInstanceIdTable(
          connection, {{files + "/InstanceIdTable.bin.compressed", 259}}, nullptr))
    return false;
  std::error_code error;
  fs::copy_file(repository + "/ld.ofgeom", files + "/ld.ofgeom", fs::copy_options::overwrite_existing, error);
  if (error) return false;
  std::ofstream(files + "/DynamicLowDef.bin.compressed", std::ios::binary) << "dynamic";
  std::ofstream(files + "/visiblers_" + std::to_string(visiblers) + ".vis.compressed", std::ios::binary)
      << "visiblers " << visiblers;
  return fs::exists(files + "/visiblers_" + std::to_string(visiblers) + ".vis.compressed");
}

} // namespace lumerisplugintest
