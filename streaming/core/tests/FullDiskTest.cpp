// Every save of the library that takes a path, into a file that is a link
// to /dev/full: the open succeeds and every write fails with ENOSPC, as on a
// full disk. Each save must answer false there (and true on a real file, so
// that the false is not the save failing for another reason).

#include <LiveGenCore/DynamicLowDefClientConnexityData.h>
#include <LiveGenCore/DynamicLowDefFileStreaming.h>
#include <LiveGenCore/GeometricDataCache.h>
#include <LiveGenCore/GeometricDataRetrieverHttpImplementation.h>
#include <LiveGenCore/WebFileBuilder.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofGeometryPacker.h>
#include <LiveGenCore/ofGeometryPoolManager.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>
#include <LiveGenCore/ofVisiblerIdTranslator.h>

#include "BuildDatabase.h"
#include "ofGeometryPoolManagerAccess.h"
#include "LiveGenTestSupport.h"
#include "ProxyTestSupport.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"
#include "SynthBuild.h"
#include "SynthBuildFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using livegentest::BuildDatabase;
using of::ofBuildProperties;

/// Makes path a link to /dev/full, its folder first.
void fullDisk(const std::string& path) {
  // The folder may not exist yet, since some saves create it themselves; one that exists already
  // is no error.
  fs::create_directories(fs::path(path).parent_path());
  // A link cannot be made over an existing name, so this has to run before anything is written to
  // the path. The assertion leaves only this helper: the case goes on, with the failure already
  // recorded.
  ASSERT_EQ(::symlink("/dev/full", path.c_str()), 0) << path;
}

// One save, run twice by the loop at the end. The functions may hold references to the test's
// local objects, so a case must not outlive the test.
struct Case {
  std::string what;
  /// Saves into the folder; with `full` the file it writes is a link to
  /// /dev/full. Returns the save's answer.
  std::function<bool(const std::string& folder, bool full)> save;
};

TEST(FullDisk, EverySaveToAPathAnswersFalse) {
  // The library and the registry are declared first so that they are destroyed last, after the
  // pools, the proxy and the database below.
  livegentest::HttpLibrary library;
  livegentest::Registry registry;
  const livegentest::ProxyBuild proxy(1);
  livegentest::SynthBuild synth;
  BuildDatabase db(synth.sql());
  const livegentest::SynthModel model{3, 5003, 1, 2};
  const std::vector<char> qub = livegentest::synthQub(model);
  // The source model id fills the upper 32 bits and the version the lower ones. Without the cast,
  // the shift would be done in the id's own, narrower type.
  const auto descriptor = (std::uint64_t(model.sourceModelId) << 32) | model.version;
  // Opening a pool lays out its 2048 folders: the pool cases share one pool
  // for the real files and one for the full disk, each file once.
  qztest::ScopedTempDir pools;
  of::ofGeometryPoolManager realPool(pools.file("real")), fullPool(pools.file("full"));
  ASSERT_TRUE(realPool.openFolder() && fullPool.openFolder());
  // The return type is spelled out to hand back a reference; a deduced one would be the pool by
  // value.
  const auto pool = [&](bool full) -> of::ofGeometryPoolManager& { return full ? fullPool : realPool; };

  std::vector<Case> cases = {
      {"low-definition groups",
       [](const std::string& folder, bool full) {
         const std::string path = folder + "/DynamicLowDef.bin";
         if (full) fullDisk(path);
         std::vector<of::DynamicLowDef::ClientConnexityData> groups(100);
         return of::DynamicLowDef::FileStreaming::SaveDynamicLowDefUtf8(path, ofBuildProperties::CL_Lzma, groups);
       }},
      {"visibility sets",
       [](const std::string& folder, bool full) {
         const std::string path = folder + "/visiblers_1.vis.compressed";
         if (full) fullDisk(path);
         ofVisibler::ofVisiblerIdTranslator translator;
         translator.mVisiblerOffsets = {0};
         translator.mPackedGeomIds = {2, 10, 11};
         const std::vector<Wm4::Box3<float>> boxes(2);
         return ofVisibler::FileStreaming::SaveVisiblersUtf8(path, ofBuildProperties::CL_Raw, translator, boxes);
       }},
      {"pool file list",
       [](const std::string& folder, bool full) {
         const std::string path = folder + "/filelist.cache";
         if (full) fullDisk(path);
         return of::impl::ofGeometryPoolManagerAccess::saveFileList(path, {1, 2, 3});
       }},
      {"pool file",
       [&](const std::string&, bool full) {
         // The link sits at the ".tmp" name, where the pool writes first, and not at the final
         // name of the file.
         if (full) fullDisk(pool(full).ComputeAbsoluteFilePath(descriptor) + ".tmp");
         std::string error;
         return of::impl::ofGeometryPoolManagerAccess::addBytes(pool(full), descriptor,
                                                             std::string(qub.begin(), qub.end()), error);
       }},
      {"web file",
       [&](const std::string&, bool full) {
         // The extra bit gives the web file a path of its own, so it can share the pool with the
         // case before it and still find its name unused.
         const auto web = descriptor | of::ofGeometryPoolManager::kWebBit;
         if (full) fullDisk(pool(full).ComputeAbsoluteFilePath(web) + ".tmp");
         of::WebFileBuilder builder(1 << 20, 1, pool(full));
         of::WebFileBuilder::tResults results;
         // The job is written by the builder after addJob has returned, so being accepted proves
         // nothing. The test waits until the builder is idle, and a failed write then shows as a
         // missing result.
         return builder.addJob(web, qub.data(), qub.size()) && builder.waitForIdleAndTakeResults(results) &&
                results.size() == 1;
       }},
      {"geometry pack",
       [&](const std::string& folder, bool full) {
         // The pack's name is put together from the prefix, a number starting at 0 and the
         // extension: "high", 0 and "bin" give "high_0.bin".
         if (full) fullDisk(folder + "/high_0.bin");
         livegentest::SynthPacker packer;
         // The answer covers the whole sequence, since a write that is held back may fail as late
         // as endPacking.
         return packer.startPackingUtf8(3, folder, "high", "bin") &&
                packer.addGeometryFile(qub.data(), std::uint32_t(qub.size()), 3) && packer.endPacking();
       }},
      {"cache index",
       [](const std::string& folder, bool full) {
         ofLoader::GeometricDataCache cache(folder, 0, 0);
         std::vector<of::SourceModelBuildIdInfo> models(2);
         // Entry 0 stays as it is because ids start at 1; id 1 is source model 101 in version 1.
         models[1] = {101, 1};
         if (!cache.setDMUInfosUtf8("k", models)) return false;
         std::string tmp;
         if (!cache.getCacheTmpFileUtf8(1, tmp)) return false;
         std::ofstream(tmp, std::ios::binary) << "data";
         if (!cache.addToDiskCacheUtf8(1, true, 4, tmp)) return false;
         // The link is made only now, once the data file is stored, so that the write of the index
         // is the one step that can fail. The index goes to a ".new" name first.
         if (full) fullDisk(folder + "/cache.dat.new");
         return cache.saveCache();
       }},
      {"cached download",
       [&](const std::string& folder, bool full) {
         auto retriever = std::make_unique<ofLoader::GeometricDataRetrieverHttpImplementation>(
             qz::qzMultithreadTemplateHolder<std::string>(livegentest::ProxyBuild::kToken));
         ofLoader::GeometricDataRetrieverSettings settings;
         // With a gibibyte for each budget nothing is evicted, so a disk size of 0 at the end
         // means that the file was never stored.
         settings.mMaxDiskCacheSize = 1 << 30;
         settings.mMaxMemoryCacheSize = 1 << 30;
         retriever->onNewDMU(proxy.sourceModels(), proxy.dmu(folder), settings);
         // The temporary names the cache hands out count up from 1.
         if (full)
           for (int n = 1; n <= 4; ++n)
             fullDisk(retriever->getOutRepositoryUtf8() + "/" + livegentest::ProxyBuild::kProject + "-" +
                      livegentest::ProxyBuild::kMirror + "/" + std::to_string(n) + ".tmp");
         ofLoader::GeometricDataRetrieverInterface::tBuffers buffers;
         const auto got = retriever->getGeometricData(1, buffers, nullptr, ofBuildProperties::NF_Invalid);
         // The geometry is served either way; only a whole file is cached.
         EXPECT_EQ(got, ofLoader::GeometricDataRetrieverInterface::GDR_Success);
         return retriever->getCurrentDiskSize() > 0;
       }},
      {"build file",
       [&](const std::string& folder, bool full) {
         proxy.writeBuildFile("b1", "DynamicLowDef.bin.compressed", std::string(5000, 'd'));
         // The download is written under its final name in the folder, so the link goes there and
         // not to a temporary.
         if (full) fullDisk(folder + "/DynamicLowDef.bin.compressed");
         const qz::qzMultithreadTemplateHolder<std::string> token(livegentest::ProxyBuild::kToken);
         return ofLoader::GeometricDataRetrieverHttpImplementation::GetBuildFileUtf8(
             token, proxy.baseUrl(), "b1", {"DynamicLowDef.bin.compressed"}, folder, ofBuildProperties::CL_Lzma,
             nullptr, 1, nullptr);
       }},
  };
  // One case for each table, with only that table's file linked: a single failed dump among good
  // ones must be enough for a false answer.
  for (const std::string& table :
       {of::ofGeometricDbCache::sFileNameAABBAndIdsTable, of::ofGeometricDbCache::sFileNameXFormsTable,
        of::ofGeometricDbCache::sFileNameSourceModelsTable, of::ofGeometricDbCache::sFileNameMaterialsTable})
    cases.push_back({"table dump, " + table, [&db, table](const std::string& folder, bool full) {
                       if (full) fullDisk(folder + "/" + table);
                       const bool cancel = false;
                       return of::ofGeometricDbCache::DumpDBTablesUtf8(db.connection(), folder, cancel);
                     }});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Captures what the failing saves log, which is not checked; only their answers count.
    qztest::LogCapture quiet;
    {
      qztest::ScopedTempDir folder;
      EXPECT_TRUE(c.save(folder.path(), false)) << "on a real file";
    }
    // A second folder, because the real run has left its files in the first one and the links
    // could not be made over them.
    qztest::ScopedTempDir folder;
    EXPECT_FALSE(c.save(folder.path(), true)) << "on a full disk";
  }
}

} // namespace
