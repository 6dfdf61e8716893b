// The local builds cache's description file lies on the user's disk and
// names the folders the cache deletes: any bytes must load into entries
// that are valid, and nothing outside the cache's own build folders may be
// touched.
#include <LumerisPlugin/LocalBuildsCache.h>

#include <QzFuzzScratch.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kFiles[] = {"lowDef.qub",         "visiblers.vis.compressed", "AABBAndIdsTable.bin",
                              "XFormsTable.bin",    "SourceModelsTable.bin",    "MaterialsTable.bin",
                              "InstanceIdTable.bin.compressed"};

/// The seven files of a build folder, 4 bytes each.
void makeBuildFolder(const std::string& folder) {
  fs::create_directories(folder);
  for (const char* name : kFiles) std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << "abcd";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string base = qzfuzz::ScratchFolder();
  const std::string root = base + "/netdata";
  makeBuildFolder(root + "/{0b9e3c5e-7d51-4c1a-9a5f-2f4c8a1e6b01}");
  makeBuildFolder(root + "/a");
  fs::create_directories(root + "/tmp");
  std::ofstream(base + "/outside", std::ios::binary | std::ios::trunc) << "kept";
  std::ofstream(root + "/zeriraroLocalCache.dat", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));

  kv::LocalBuildsCache cache(root, 100, 0);
  for (const auto& entry : cache.getEntries())
    if (!cache.isEntryValid(entry)) std::abort();
  // A load stopped by a bad id length skips the size enforcement: run it.
  cache.enforceSizeLimit(false);
  std::uint64_t total = 0;
  for (const auto& entry : cache.getEntries()) total += entry.getFilesSize();
  if (total != cache.getTotalSize()) std::abort();
  if (cache.getEntries().size() > 1 && total > cache.getMaxSize()) std::abort();
  if (!fs::exists(base + "/outside") || !fs::exists(root + "/tmp")) std::abort();

  // What was kept is written and read back the same.
  const std::size_t kept = cache.getEntries().size();
  if (!cache.save()) std::abort();
  kv::LocalBuildsCache again(root, 100, 0);
  if (again.getEntries().size() != kept) std::abort();
  return 0;
}
