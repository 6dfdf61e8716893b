#include <LumerisPlugin/LocalBuildCacheBuilder.h>
#include <LumerisPlugin/LocalBuildCacheBuilderWorker.h>
#include <LumerisPlugin/LocalBuildsCache.h>

#include "BuildDatabase.h"
#include "FileEventSpy.h"
#include "ProxyBuildFiles.h"
#include "ProxyStandIn.h"
#include "SynthBuild.h"
#include "SynthBuildFiles.h"

#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofVisualStateTable.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzThread.h>

#include <QzLogCapture.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using livegentest::BuildDatabase;
using kv::LocalBuildCacheBuilder;
using kv::LocalBuildCacheBuilderWorker;
using kv::LocalBuildsCache;
using qztest::LogCapture;

const char* const kBuildId = "{5a1d0e3b-6c2f-4e8a-9b7d-1f0e2c3d4b05}";

std::string readAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

of::ofBuildProperties properties(const std::string& buildId) {
  std::string escaped;
  for (char c : buildId) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  of::ofBuildProperties out;
  EXPECT_TRUE(out.initFromJson(R"({"buildid":")" + escaped + R"(","compressionlevel":"Lzma"})"));
  EXPECT_EQ(out.getBuildId(), buildId);
  return out;
}

std::string leavesSql(const std::vector<std::pair<int, int>>& leaves) {
  std::string sql = "CREATE SCHEMA IF NOT EXISTS \"Metadata\";"
                    "CREATE TABLE \"Metadata\".\"PartInstancesLeaves\" (instanceid int4, geometryinstanceid int4);";
  for (const auto& [instance, geometry] : leaves)
    sql += "INSERT INTO \"Metadata\".\"PartInstancesLeaves\" VALUES (" + std::to_string(instance) + "," +
           std::to_string(geometry) + ");";
  return sql;
}

TEST(LocalBuildCacheBuilderWorker, TheVisiblerCountIsTheLargestWithinTheLimit) {
  const std::set<std::uint64_t> counts{500, 5000, 20000};
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{10000, 5000}, {100, 500}, {50000, 20000}, {0, 500},
                                                           {5000, 5000}};
  for (const auto& [limit, chosen] : cases)
    EXPECT_EQ(LocalBuildCacheBuilderWorker::ChooseVisiblerCount(counts, limit), chosen) << limit;
  EXPECT_EQ(LocalBuildCacheBuilderWorker::ChooseVisiblerCount({}, 10), 0u);
}

TEST(LocalBuildCacheBuilderWorker, TheInstanceIdTableHoldsTheLeavesOrTheReasonItCannot) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> leaves;
    const char* line; // nullptr: written
  };
  const Case cases[] = {
      {"ids 1 to 4", {{3, 30}, {1, 10}, {4, 7}, {2, 20}}, nullptr},
      {"ids 1, 2 and 4", {{1, 10}, {2, 20}, {4, 40}}, "Unexpected size for InstanceIdToGeomIdConverter cache"},
      {"negative ids", {{-3, 10}, {-1, 20}}, "Unexpected size for InstanceIdToGeomIdConverter cache"},
      {"no leaves", {}, "Error while building InstanceIdToGeomIdConverter cache"},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildDatabase db(leavesSql(c.leaves), "leaves");
    const std::string path = dir.filePath("InstanceIdTable.bin.compressed").toStdString();
    LogCapture log;
    const bool built = LocalBuildCacheBuilderWorker::buildInstanceIdTable(db.connection(), {{path, 259}}, nullptr);
    if (c.line) {
      EXPECT_FALSE(built);
      EXPECT_TRUE(log.has(qz::CRITICAL, "", c.line));
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    ASSERT_TRUE(built);
    kv::client::InstanceIdToGeomIdCache table;
    ASSERT_TRUE(table.loadCache(path, properties("b")));
    EXPECT_EQ(table.getInstanceCount(), 4u);
    EXPECT_EQ(table.getMaxGeometryInstanceId(), 30u);
    EXPECT_EQ(table.getGeometryIdByInstanceId(), (std::vector<std::uint32_t>{0, 10, 20, 30, 7}));
  }
  // Two outputs get the same bytes; an output that cannot open removes them.
  BuildDatabase db(leavesSql({{1, 5}, {2, 6}}), "leaves");
  const std::string first = dir.filePath("one").toStdString();
  const std::string second = dir.filePath("two").toStdString();
  ASSERT_TRUE(LocalBuildCacheBuilderWorker::buildInstanceIdTable(db.connection(), {{first, 259}, {second, 259}},
                                                                  nullptr));
  EXPECT_EQ(readAll(first), readAll(second));
  LogCapture log;
  EXPECT_FALSE(LocalBuildCacheBuilderWorker::buildInstanceIdTable(
      db.connection(), {{first, 259}, {dir.filePath("none/three").toStdString(), 259}}, nullptr));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to open "));
  EXPECT_FALSE(fs::exists(first));
}

/// A build installed on this machine: the synthetic build database with its
/// leaves, its repository folder and the builds cache it is registered in.
class LocalBuild : public ::testing::Test {
protected:
  static constexpr std::uint32_t kGeometries = 300;
  static constexpr std::uint32_t kModels = 20;

  void SetUp() override {
    qz::initializeQzSceneGraph();
    of::initializeZeRirAro();
    livegentest::SynthBuild synth;
    synth.geometries = kGeometries;
    synth.sourceModels = kModels;
    std::vector<std::pair<int, int>> leaves;
    for (int i = 1; i <= 50; ++i) leaves.push_back({i, 1 + i % int(kGeometries)});
    mDb = std::make_unique<BuildDatabase>(synth.sql() + leavesSql(leaves), "localbuild");
    fs::create_directories(repository());
    fs::create_directories(root());
    ASSERT_TRUE(livegentest::writeLowDefinition(repository(), livegentest::synthModels(kModels)));
    for (int count : {500, 5000, 20000})
      writeAll(repository() + "/visiblers_" + std::to_string(count) + ".vis.compressed",
               "visiblers " + std::to_string(count));
    writeAll(repository() + "/DynamicLowDef.bin.compressed", "dynamic");
    mBuildsCache = std::make_unique<LocalBuildsCache>(root(), 100u << 20, 0);
  }
  void TearDown() override {
    mBuildsCache.reset();
    mDb.reset();
    of::terminateZeRirAro();
    qz::terminateQzSceneGraph();
  }

  std::string repository() const { return mDir.filePath("repository").toStdString(); }
  std::string root() const { return mDir.filePath("netdata").toStdString(); }
  std::string folder(const std::string& id = kBuildId) const { return root() + "/" + id; }

  of::ofDMUInfo dmu(of::ofDMUInfo::GeometricDataLocation location, const std::string& id = kBuildId) const {
    return of::ofDMUInfo(mDb->parameters(), location, "6.32", "", 0, {}, properties(id), repository(), root(),
                         std::vector<std::uint8_t>(16, 1), std::vector<std::uint8_t>(16, 2));
  }

  /// Polls the builder as the opener does, every 10 ms, for at most 60 s.
  static bool finish(LocalBuildCacheBuilder& builder, bool& built) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!builder.pollFinished(built)) {
      if (std::chrono::steady_clock::now() > limit) return false;
      qz::qzThread::msleep(10);
    }
    return true;
  }

  QTemporaryDir mDir;
  std::unique_ptr<BuildDatabase> mDb;
  std::unique_ptr<LocalBuildsCache> mBuildsCache;
  qz::qzMultithreadTemplateHolder<std::string> mToken;
  of::ofGeometricDbCache mDbCache;
};

TEST_F(LocalBuild, ALocalBuildFillsAndRegistersItsFolder) {
  LocalBuildCacheBuilder builder(dmu(of::ofDMUInfo::GDL_Local), *mBuildsCache, 0);
  EXPECT_TRUE(builder.needsRebuild());
  LogCapture log;
  ASSERT_TRUE(builder.startBuild(mToken, mDbCache, 10000));
  EXPECT_FALSE(builder.startBuild(mToken, mDbCache, 10000));
  bool built = false;
  ASSERT_TRUE(finish(builder, built));
  EXPECT_TRUE(built) << [&] {
    std::string text;
    for (const auto& line : log.lines()) text += line.message + "\n";
    return text;
  }();
  EXPECT_TRUE(log.has(qz::INFO, "", "Start build ZeRirAro local cache"));
  EXPECT_TRUE(log.has(qz::INFO, "", "Build local cache files in "));
  EXPECT_TRUE(log.has(qz::INFO, "", "Build low def model in "));
  EXPECT_EQ(readAll(folder() + "/visiblers.vis.compressed"), "visiblers 5000");
  EXPECT_EQ(readAll(folder() + "/DynamicLowDef.bin.compressed"), "dynamic");
  EXPECT_GT(fs::file_size(folder() + "/lowDef.qub"), 0u);
  EXPECT_TRUE(mDbCache.isValid());
  EXPECT_EQ(builder.getDownloadedBytes(), 0u);
  kv::client::InstanceIdToGeomIdCache table;
  ASSERT_TRUE(table.loadCache(folder() + "/InstanceIdTable.bin.compressed", properties(kBuildId)));
  EXPECT_EQ(table.getInstanceCount(), 50u);
  EXPECT_EQ(table.getGeometryIdByInstanceId()[7], 8u);
  // Registered: the next opening finds the folder valid.
  EXPECT_FALSE(builder.needsRebuild());
  LocalBuildsCache reread(root(), 100u << 20, 0);
  ASSERT_EQ(reread.getEntries().size(), 1u);
  EXPECT_EQ(reread.getEntries().begin()->mBuildId, kBuildId);
}

// The model saved in the folder is handed over once; a later build on the
// same builder that fails hands over nothing, not the earlier build's model.
TEST_F(LocalBuild, TheSavedModelIsHandedOverOnceAndNeverAfterAFailedRebuild) {
  LocalBuildCacheBuilder builder(dmu(of::ofDMUInfo::GDL_Local), *mBuildsCache, 0);
  bool built = false;
  ASSERT_TRUE(builder.startBuild(mToken, mDbCache, 10000));
  ASSERT_TRUE(finish(builder, built));
  ASSERT_TRUE(built);
  {
    const qz::qzPointer<qz::qzGeometry> model = builder.takeLowDefModel();
    ASSERT_NE(model.get(), nullptr);
    EXPECT_GT(model->getVertexBuffer()->GetVertexQuantity(), 0);
    EXPECT_EQ(builder.takeLowDefModel().get(), nullptr) << "handed over once";
  }

  ASSERT_TRUE(builder.startBuild(mToken, mDbCache, 10000));
  ASSERT_TRUE(finish(builder, built));
  ASSERT_TRUE(built);
  fs::remove(repository() + "/DynamicLowDef.bin.compressed");
  built = false;
  ASSERT_TRUE(builder.startBuild(mToken, mDbCache, 10000));
  ASSERT_TRUE(finish(builder, built));
  EXPECT_FALSE(built);
  EXPECT_EQ(builder.takeLowDefModel().get(), nullptr);
}

// The model is handed on once the other files are made, before
// "lowDef.qub" is written (the folder is registered only once saved). It
// comes before its save ends; the caller may drop it at once
// (the save keeps the buffers it reads), and the file, complete under its
// own name once the build ends, holds what the caller was given.
TEST_F(LocalBuild, TheModelIsHandedOnBeforeTheSaveAndMayBeDroppedWhileItRuns) {
  LocalBuildCacheBuilder builder(dmu(of::ofDMUInfo::GDL_Local), *mBuildsCache, 0);
  ASSERT_TRUE(builder.startBuild(mToken, mDbCache, 10000));
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!builder.pollModelReady()) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit);
    qz::qzThread::msleep(1);
  }
  // The viewer reads these once it has the model.
  EXPECT_TRUE(fs::exists(folder() + "/InstanceIdTable.bin.compressed"));
  EXPECT_TRUE(fs::exists(folder() + "/visiblers.vis.compressed"));
  EXPECT_TRUE(mDbCache.isValid());
  qz::qzPointer<qz::qzGeometry> model = builder.takeLowDefModel();
  ASSERT_NE(model.get(), nullptr);
  EXPECT_EQ(builder.takeLowDefModel().get(), nullptr) << "handed on once";
  const qz::qzVertexBuffer& vertices = *model->getVertexBuffer();
  const std::size_t bytes = std::size_t(vertices.GetVertexQuantity()) * std::size_t(vertices.GetVertexSizeByte());
  ASSERT_GT(bytes, 0u);
  const std::string baked(reinterpret_cast<const char*>(vertices.getDataByte()), bytes);
  model = nullptr;

  bool built = false;
  ASSERT_TRUE(finish(builder, built));
  ASSERT_TRUE(built);
  EXPECT_FALSE(builder.needsRebuild());
  EXPECT_FALSE(fs::exists(folder() + "/lowDef.qub.part"));
  // The file, read back as a later opening reads it, holds the baked model.
  of::ofVisualStateTable table(nullptr);
  of::ofGeometryManager manager(table, 0);
  ASSERT_TRUE(manager.setDMU(mDbCache, dmu(of::ofDMUInfo::GDL_Local), true));
  ASSERT_NE(manager.getLowDefModel(), nullptr);
  const qz::qzVertexBuffer& read = *manager.getLowDefModel()->getVertexBuffer();
  ASSERT_EQ(std::size_t(read.GetVertexQuantity()) * std::size_t(read.GetVertexSizeByte()), bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.getDataByte()), bytes), baked);
}

TEST_F(LocalBuild, AFailedBuildRemovesItsFolder) {
  struct Case {
    const char* name;
    of::ofDMUInfo::GeometricDataLocation location;
    std::function<void(const std::string&)> damage;
    std::string line;
  };
  const Case cases[] = {
      {"data location 3", of::ofDMUInfo::GeometricDataLocation(3), [](const std::string&) {},
       "Unsupported data retriever"},
      // The instance-id table is made beside the other files and the model,
      // which succeed: its failure alone fails the build.
      {"no leaves table", of::ofDMUInfo::GDL_Local,
       [this](const std::string&) {
         qz::pg::qzPostgreSynchronousGenericQuery drop(mDb->connection());
         ASSERT_TRUE(drop.execSynchronous("DROP TABLE \"Metadata\".\"PartInstancesLeaves\"")) << drop.getLastErrorMsg();
       },
       "Fail to build InstanceIdToGeomIdConverter cache"},
      {"no dynamic low definition", of::ofDMUInfo::GDL_Local,
       [](const std::string& repository) { fs::remove(repository + "/DynamicLowDef.bin.compressed"); },
       "Fail to retrieve dynamic lowdef file " + repository() + "/DynamicLowDef.bin.compressed"},
      {"no visibility file", of::ofDMUInfo::GDL_Local,
       [](const std::string& repository) {
         for (int count : {500, 5000, 20000})
           fs::remove(repository + "/visiblers_" + std::to_string(count) + ".vis.compressed");
       },
       "Fail to retrieve visiblers file " + repository() + "/visiblers_0.vis.compressed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage(repository());
    LocalBuildCacheBuilder builder(dmu(c.location), *mBuildsCache, 0);
    LogCapture log;
    ASSERT_TRUE(builder.startBuild(mToken, mDbCache, 10000));
    bool built = false;
    ASSERT_TRUE(finish(builder, built));
    EXPECT_FALSE(built);
    EXPECT_EQ(log.count(c.line), 1) << c.line;
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_TRUE(builder.needsRebuild());
  }
}

// A save that fails once the model was handed on: the open build goes on
// reading the folder's other files (a new geometric cache loads them), the
// failed model file is gone, nothing is registered, and the builds cache's
// clean-ups leave the folder to the open build, whose end deletes it.
TEST_F(LocalBuild, ASaveFailedAfterTheHandOnKeepsTheFilesTheOpenBuildReads) {
  auto builder = std::make_unique<LocalBuildCacheBuilder>(dmu(of::ofDMUInfo::GDL_Local), *mBuildsCache, 0);
  LogCapture log;
  ASSERT_TRUE(builder->startBuild(mToken, mDbCache, 10000));
  // The model is written under its part name, here a link to /dev/full:
  // it opens, and its writes fail as on a full disk.
  ASSERT_EQ(::symlink("/dev/full", (folder() + "/lowDef.qub.part").c_str()), 0);
  bool built = false;
  ASSERT_TRUE(finish(*builder, built));
  EXPECT_FALSE(built);
  EXPECT_TRUE(log.has(qz::INFO, "", "Hand low def model on in "));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to build low def model "));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder() + "/lowDef.qub.part")));
  EXPECT_FALSE(fs::exists(folder() + "/lowDef.qub"));
  of::ofGeometricDbCache reread;
  EXPECT_TRUE(reread.loadGeometricDbCache(folder()));
  kv::client::InstanceIdToGeomIdCache table;
  EXPECT_TRUE(table.loadCache(folder() + "/InstanceIdTable.bin.compressed", properties(kBuildId)));
  EXPECT_EQ(readAll(folder() + "/visiblers.vis.compressed"), "visiblers 5000");
  EXPECT_TRUE(builder->needsRebuild());

  mBuildsCache->setMaxSize(1);
  mBuildsCache->wipe();
  EXPECT_EQ(readAll(folder() + "/visiblers.vis.compressed"), "visiblers 5000");
  builder.reset();
  EXPECT_TRUE(fs::exists(folder()));
  mBuildsCache.reset();
  EXPECT_FALSE(fs::exists(folder()));
}

// A run cut short before its hand-on leaves nothing to read: its folder
// goes with the builder, and the folder's hold with it.
TEST_F(LocalBuild, DeletingTheBuilderMidBuildJoinsTheWorker) {
  for (int delayMs : {0, 5, 30}) {
    SCOPED_TRACE(delayMs);
    auto builder = std::make_unique<LocalBuildCacheBuilder>(dmu(of::ofDMUInfo::GDL_Local), *mBuildsCache, 0);
    LogCapture log;
    ASSERT_TRUE(builder->startBuild(mToken, mDbCache, 10000));
    qz::qzThread::msleep(std::uint32_t(delayMs));
    builder.reset();
    if (log.has(qz::INFO, "", "Hand low def model on in ")) continue;
    EXPECT_FALSE(fs::exists(folder()));
    fs::create_directories(folder());
    mBuildsCache->enforceSizeLimit(false);
    EXPECT_FALSE(fs::exists(folder()));
  }
}

// Every file of the folder and the folder itself are on the disk before the
// description file that registers them is renamed in place.
TEST_F(LocalBuild, TheFolderIsSyncedBeforeItIsRegistered) {
  LocalBuildCacheBuilder builder(dmu(of::ofDMUInfo::GDL_Local), *mBuildsCache, 0);
  lumerisplugintest::FileEventSpy spy;
  ASSERT_TRUE(builder.startBuild(mToken, mDbCache, 10000));
  bool built = false;
  ASSERT_TRUE(finish(builder, built));
  ASSERT_TRUE(built);
  const int registered = spy.indexOf("rename", root() + "/zeriraroLocalCache.dat");
  ASSERT_GE(registered, 0);
  std::vector<std::string> paths{folder()};
  for (const auto& entry : fs::directory_iterator(folder()))
    if (entry.path().filename() != "BuildFolder.lock") paths.push_back(entry.path().string());
  EXPECT_GE(paths.size(), 9u) << "the eight files and the folder";
  for (const std::string& path : paths) {
    // The model is synced under its part name, before its rename.
    const int whole = spy.indexOf("fsync", path);
    const int synced = whole >= 0 ? whole : spy.indexOf("fsync", path + ".part");
    EXPECT_GE(synced, 0) << path << [&] {
      std::string seen;
      for (const auto& event : spy.events()) seen += "\n" + event.call + " " + event.path + " " + event.target;
      return seen;
    }();
    EXPECT_LT(synced, registered) << path;
  }
}

// A second viewer on the same cache folder, whose registry finds the build's
// entry invalid (made for another geometry format), neither deletes nor
// rebuilds the folder that the first viewer has open.
TEST_F(LocalBuild, AnotherViewerCannotEmptyTheFolderOfTheOpenBuild) {
  LocalBuildCacheBuilder builder(dmu(of::ofDMUInfo::GDL_Local), *mBuildsCache, 0);
  ASSERT_TRUE(builder.needsRebuild());
  ASSERT_TRUE(builder.startBuild(mToken, mDbCache, 10000));
  bool built = false;
  ASSERT_TRUE(finish(builder, built));
  ASSERT_TRUE(built);
  const std::string model = readAll(folder() + "/lowDef.qub");
  {
    LocalBuildsCache other(root(), 100u << 20, 1);
    EXPECT_TRUE(other.getEntries().empty());
    LocalBuildCacheBuilder second(dmu(of::ofDMUInfo::GDL_Local), other, 1);
    EXPECT_TRUE(second.needsRebuild());
    LogCapture log;
    of::ofGeometricDbCache dbCache;
    EXPECT_FALSE(second.startBuild(mToken, dbCache, 10000));
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to empty the local cache folder " + folder() +
                                              ": another viewer has the build open or is making it"));
  }
  EXPECT_EQ(readAll(folder() + "/lowDef.qub"), model);
  EXPECT_FALSE(builder.needsRebuild()) << "still registered for the first viewer";
}

// A folder that cannot be emptied, or a finished folder that cannot be
// registered, is a CRITICAL line that names the object and the reason the
// system gave, not a blame on another viewer nor a silent refusal.
TEST_F(LocalBuild, AFolderThatCannotBeEmptiedOrRegisteredSaysWhy) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool started;
    std::string line;
  };
  const std::string description = root() + "/zeriraroLocalCache.dat";
  const Case cases[] = {
      {"a file in the build folder's place", [&] { writeAll(folder(), "not a folder"); }, false,
       "Fail to empty the local cache folder " + folder() + ": " + folder() + " is no folder"},
      {"a folder in the description file's place", [&] { fs::create_directories(description); }, true,
       "Fail to register the local cache folder " + folder() + ": cannot replace " + description +
           ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root());
    fs::create_directories(root());
    c.arrange();
    LocalBuildsCache cache(root(), 100u << 20, 0);
    LocalBuildCacheBuilder builder(dmu(of::ofDMUInfo::GDL_Local), cache, 0);
    LogCapture log;
    const bool started = builder.startBuild(mToken, mDbCache, 10000);
    EXPECT_EQ(started, c.started);
    bool built = false;
    if (started) {
      ASSERT_TRUE(finish(builder, built));
      EXPECT_TRUE(built);
      EXPECT_TRUE(builder.needsRebuild());
    }
    EXPECT_TRUE(log.has(qz::CRITICAL, "", c.line)) << [&] {
      std::string text;
      for (const auto& line : log.lines()) text += line.message + "\n";
      return text;
    }();
  }
}

// A build served by the proxy: its files are downloaded, the tables stored
// decompressed, the chosen visibility file renamed and the downloaded
// low-definition source removed once the model is made.
TEST_F(LocalBuild, AProxyBuildDownloadsItsFiles) {
  const bool startHttp = !qz::IsHttpKitInitialized();
  if (startHttp) qz::initializeHttpKit(false, qz::http::HNRP_Default, qz::http::PP_NoProxy);
  const std::string tag = "LocalBuild.AProxyBuildDownloadsItsFiles";
  const std::string proxyRoot = mDir.filePath("proxy").toStdString();
  const std::string files = proxyRoot + "/builddata/" + kBuildId;
  const std::string tables = mDir.filePath("tables").toStdString();
  ASSERT_TRUE(lumerisplugintest::ServeBuildFiles(mDb->connection(), repository(), files, tables, 5000));
  proxystandin::configure(tag, R"({"root":")" + proxyRoot + R"(","token":"T","visiblers":[500,5000,20000]})");

  const of::ofDMUInfo distant(qz::pg::qzPostgreConnectionParameters(), of::ofDMUInfo::GDL_Distant, "6.32",
                              "127.0.0.1", std::uint32_t(proxystandin::port()), {"t", tag}, properties(kBuildId),
                              "", root(), std::vector<std::uint8_t>(16, 1), std::vector<std::uint8_t>(16, 2));
  mToken.setValue("T");
  {
    LocalBuildCacheBuilder builder(distant, *mBuildsCache, 0);
    LogCapture log;
    ASSERT_TRUE(builder.startBuild(mToken, mDbCache, 10000));
    bool built = false;
    ASSERT_TRUE(finish(builder, built));
    EXPECT_TRUE(built);
    EXPECT_TRUE(log.has(qz::INFO, "", "Download local cache files in "));
    EXPECT_GT(builder.getDownloadedBytes(), 0u);
    EXPECT_EQ(readAll(folder() + "/visiblers.vis.compressed"), "visiblers 5000");
    EXPECT_EQ(readAll(folder() + "/XFormsTable.bin"), readAll(tables + "/XFormsTable.bin"));
    EXPECT_FALSE(fs::exists(folder() + "/ld.ofgeom"));
    EXPECT_TRUE(fs::exists(folder() + "/lowDef.qub"));
    EXPECT_FALSE(builder.needsRebuild());
  }
  if (startHttp) qz::terminateHttpKit();
}

TEST_F(LocalBuild, AnIdThatNamesNoFolderIsRefusedBeforeAnythingIsTouched) {
  writeAll(mDir.filePath("outside").toStdString(), "kept");
  for (const char* id : {"", ".", "..", "../x", "a\\b"}) {
    SCOPED_TRACE(id);
    LocalBuildCacheBuilder builder(dmu(of::ofDMUInfo::GDL_Local, id), *mBuildsCache, 0);
    EXPECT_TRUE(builder.needsRebuild());
    LogCapture log;
    EXPECT_FALSE(builder.startBuild(mToken, mDbCache, 10000));
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Refused build id as a cache folder name"));
    bool built = false;
    EXPECT_FALSE(builder.pollFinished(built));
  }
  EXPECT_EQ(readAll(mDir.filePath("outside").toStdString()), "kept");
  EXPECT_TRUE(fs::exists(repository() + "/ld.ofgeom"));
  EXPECT_TRUE(fs::exists(root()));
}

} // namespace
