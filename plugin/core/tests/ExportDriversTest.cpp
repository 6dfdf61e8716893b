/*
 * Runs the plug-in's export side within a viewer and checks it from outside: which drivers the
 * mesh manager holds between initializePlugin and finalizePlugin, what they write and what they
 * refuse. ViewerWithPlugin carries the start-up and shut-down order, and tests that use it make
 * their TestFolders first, so the folders outlive the viewer. The service test goes on to
 * profiles, refused exports and the frame updater, while the tests of driver identity and
 * durations need no viewer. The drivers sit in a manager reached through qzIoManager::get(), so
 * they are counted again after the plug-in has finished.
 */
#include "ExportTestSupport.h"
#include "TestFolders.h"

#include <LumerisPlugin/BomDriver.h>
#include <LumerisPlugin/ExportServices.h>
#include <LumerisPlugin/FormatDuration.h>
#include <LumerisPlugin/JsonDriver.h>
#include <LumerisPlugin/KevranePlugin.h>

#include <KalViewer/PluginManager.h>
#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/GeometricProfilModel.h>
#include <TaskCore/ImageProfilModel.h>
#include <TaskCore/MetadataProfilModel.h>
#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzLockFile.h>
#include <qzSystem/qzSystemInit.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The lock test spells the same name as a folder in its lock path, so the two have to change
// together.
const QString kApplication = QStringLiteral("3DAvaviLumerisX64");

// The viewer with its libraries started and the plug-in bound, as before
// the start-up stages reach the plug-in.
class ViewerWithPlugin : public kal::PluginManager {
public:
  ViewerWithPlugin() {
    // The viewer's shut-down ends the system library once per start.
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    QString error;
    initSettings(kApplication, error);
    loadPlugins(QStringLiteral(LUMERISPLUGIN_FOLDER));
    initLibraries();
  }
  // Called here and not left to the base class, so the shut-down runs while this object is still
  // whole.
  ~ViewerWithPlugin() override { applicationFinished(); }
  // Null when no GUI plug-in was loaded or when it is of another type.
  kv::KevranePlugin* plugin() const { return dynamic_cast<kv::KevranePlugin*>(getGuiPlugin()); }
};

// Counts by dynamic type: a driver registered twice gives 2, and one that outlives the shut-down
// still gives 1.
template <class Driver> int registered() {
  int count = 0;
  for (const qz::qzCoreMeshDriver* driver : qz::qzIoManager::get().getMeshManager().getAllDrivers())
    if (dynamic_cast<const Driver*>(driver)) ++count;
  return count;
}

// The option map is empty, so the choice of driver rests on the extension alone.
const qz::qzCoreMeshDriver* saveDriverFor(const std::string& extension) {
  return qz::qzIoManager::get().getMeshManager().getFirstSaveDriver(extension, qz::qzVariant::qzVariantMapImpl());
}

TEST(LumerisPluginExportDrivers, AreRegisteredFromStartToShutDown) {
  kalviewertest::TestFolders folders;
  ViewerWithPlugin viewer;
  kv::KevranePlugin* plugin = viewer.plugin();
  ASSERT_NE(plugin, nullptr);
  // Taken before the plug-in starts, because finalizePlugin has to bring the manager back to
  // exactly this number of drivers.
  const std::size_t before = qz::qzIoManager::get().getMeshManager().getAllDrivers().size();
  ASSERT_TRUE(plugin->initializePlugin());
  const auto& drivers = qz::qzIoManager::get().getMeshManager().getAllDrivers();
  // Has to stop the test: with fewer than two drivers the unsigned size() - 2 below would wrap
  // round to a huge index.
  ASSERT_GE(drivers.size(), 2u);
  // Appended behind the libraries' drivers, bill of materials first.
  EXPECT_NE(dynamic_cast<const kv::client::BomDriver*>(drivers[drivers.size() - 2]), nullptr);
  EXPECT_NE(dynamic_cast<const kv::client::JsonDriver*>(drivers.back()), nullptr);
  EXPECT_EQ(registered<kv::client::BomDriver>(), 1);
  EXPECT_EQ(registered<kv::client::JsonDriver>(), 1);
  EXPECT_NE(dynamic_cast<const kv::client::BomDriver*>(saveDriverFor("csv")), nullptr);
  EXPECT_NE(dynamic_cast<const kv::client::BomDriver*>(saveDriverFor("xml")), nullptr);
  EXPECT_NE(dynamic_cast<const kv::client::JsonDriver*>(saveDriverFor("json")), nullptr);

  // The manager hands each save to its driver by extension: the bill of
  // materials of a bare node is its header, its metadata an empty array, and
  // an older file is truncated.
  QTemporaryDir folder;
  const std::string older = folder.filePath(QStringLiteral("older.csv")).toStdString();
  {
    // The inner block closes the file, and so flushes it, before the driver opens the same path.
    QFile file(QString::fromStdString(older));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("an older and longer text"), 24);
  }
  const std::string fresh = folder.filePath(QStringLiteral("fresh.json")).toStdString();
  const qz::qzCoreMeshDriver::tObjects objects{qz::qzPointer<qz::qzObject>(new qz::qzNode())};
  // The csv bytes begin with the UTF-8 byte order mark. Its last escape ends at \xBF because the
  // "i" of "id" is no hexadecimal digit; a column name starting with a to f would be swallowed by
  // the escape.
  const struct {
    std::string path;
    QByteArray bytes;
  } saves[] = {{older, "\xEF\xBB\xBFid,nb_node_instances,nb_leaf_instances\n"}, {fresh, "[]"}};
  for (const auto& save : saves) {
    SCOPED_TRACE(save.path);
    EXPECT_TRUE(qz::qzIoManager::get().getMeshManager().saveMeshes(objects, save.path, nullptr,
                                                                   qz::qzVariant::qzVariantMapImpl(), false));
    QFile written(QString::fromStdString(save.path));
    // Opened without QIODevice::Text, so the line end is compared as the byte that was written and
    // not translated first.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), save.bytes);
  }

  plugin->finalizePlugin();
  EXPECT_EQ(registered<kv::client::BomDriver>(), 0);
  EXPECT_EQ(registered<kv::client::JsonDriver>(), 0);
  EXPECT_EQ(qz::qzIoManager::get().getMeshManager().getAllDrivers().size(), before);
  // The viewer's own shut-down (the fixture's destructor) finalises once
  // more: nothing is left to undo.
}

TEST(LumerisPluginExportDrivers, AStartStoppedByTheLockRegistersNone) {
  kalviewertest::TestFolders folders;
  ViewerWithPlugin viewer;
  const std::string lock = qz::qzDirUtils::GetAppDataFolderUtf8() + "/3DAvaviLumerisX64/3DAvaviLumeris.lock";
  // The plug-in has not started yet, so the folder may not exist, and the lock file needs it.
  QDir().mkpath(QFileInfo(QString::fromStdString(lock)).absolutePath());
  qz::qzLockFile other;
  // A second lock object stands in for another running viewer. While it holds the file
  // exclusively, initializePlugin has to return false before any export driver is registered.
  ASSERT_TRUE(other.takeLockUtf8(lock, nullptr, qz::qzLockFile::Exclusive));
  qztest::LogCapture log;
  EXPECT_FALSE(viewer.plugin()->initializePlugin());
  EXPECT_EQ(registered<kv::client::BomDriver>(), 0);
  EXPECT_EQ(registered<kv::client::JsonDriver>(), 0);
  // Finalising after a failed start has to cope with drivers that were never registered. The
  // foreign lock is held until this is over.
  viewer.plugin()->finalizePlugin();
  other.releaseLock(true);
}

// Both drivers save only, and only one spatial: anything else writes nothing.
TEST(LumerisPluginExportDrivers, IdentityAndRefusedObjectLists) {
  // Built directly and never registered, so the answers below come from the drivers themselves and
  // not from the manager's choice.
  const kv::client::BomDriver bom;
  const kv::client::JsonDriver json;
  qz::qzVariant::qzVariantMapImpl csvOptions;
  csvOptions["csv"] = true;
  // The rows hold references to the drivers and to the option map, which therefore have to be
  // declared before the table. The JSON driver is handed the csv option as well, and its answers
  // must not change for it.
  const struct {
    const kv::client::ExportSceneDriver& driver;
    std::set<std::string> extensions;
    const qz::qzVariant::qzVariantMapImpl& options;
  } cases[] = {{bom, {"csv", "xml"}, csvOptions}, {json, {"json"}, csvOptions}};
  const qz::qzPointer<qz::qzObject> node(new qz::qzNode());
  // In order: an empty list, two nodes where one is allowed, and a single object that is not a
  // spatial.
  const qz::qzCoreMeshDriver::tObjects refused[] = {
      {}, {node, qz::qzPointer<qz::qzObject>(new qz::qzNode())}, {qz::qzPointer<qz::qzObject>(new qz::qzInstanceDefId())}};
  QTemporaryDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.extensions.begin());
    EXPECT_EQ(c.driver.getSaveExtensions(), c.extensions);
    EXPECT_TRUE(c.driver.getLoadExtensions().empty());
    for (const std::string& extension : c.extensions) {
      EXPECT_EQ(c.driver.canSave(extension, c.options), qz::qzCoreMeshDriver::PREFERRED_HANDLER) << extension;
      // Loading is refused even for the driver's own extension, and the request carries no device,
      // so the answer cannot depend on content.
      EXPECT_EQ(c.driver.canLoad(qz::qzDeviceExtensionRequest(nullptr, extension), c.options), qz::qzCoreMeshDriver::CANNOT_HANDLE);
    }
    EXPECT_EQ(c.driver.canSave("obj", c.options), qz::qzCoreMeshDriver::CANNOT_HANDLE);

    for (const auto& objects : refused) {
      std::vector<char> bytes;
      // The device writes into bytes, so an empty vector afterwards shows that the list was
      // refused before the first byte, with no header left behind.
      qz::qzIoDeviceByteContainer<std::vector<char>> device(bytes);
      EXPECT_FALSE(c.driver.saveMeshes(objects, device, nullptr, c.options, false)) << objects.size();
      EXPECT_TRUE(bytes.empty());
    }
    // The set is sorted, so its first extension gives out.csv for the bill of materials and
    // out.json for the other driver.
    const std::string path = folder.filePath(QStringLiteral("out.") +
                                             QString::fromStdString(*c.extensions.begin())).toStdString();
    qz::qzCoreMeshDriver::tObjects loaded;
    qz::qzCatalog<qz::qzImage> images("images");
    // "{}" is well-formed JSON, so the JSON driver's refusal cannot be put down to unreadable
    // input.
    std::vector<char> bytes{'{', '}'};
    qz::qzIoDeviceByteContainer<std::vector<char>> device(bytes);
    EXPECT_FALSE(c.driver.loadMeshes(loaded, path, nullptr, c.options, images));
    EXPECT_FALSE(c.driver.loadMeshes(loaded, device, nullptr, c.options, images));
    EXPECT_TRUE(loaded.empty());
  }
}

TEST(LumerisPluginFormatDuration, Table) {
  // A duration is split into days, hours, minutes, seconds and milliseconds: 90061001 is 86400000
  // + 3600000 + 60000 + 1000 + 1, one of each. Zero units are dropped at both ends but kept
  // between others, as in 86700000, a day and five minutes. When the mode leaves no unit to show,
  // the text falls back to "0ms", as for 59999 in mode 2. The total follows even a single unit
  // such as 5s, but not a text that is already plain milliseconds.
  const struct {
    std::int64_t ms;
    int mode;
    bool total;
    const char* text;
  } cases[] = {
      {0, 1, false, "0ms"},
      {0, 1, true, "0ms"},
      {450, 1, true, "450ms"},                      // one unit: no total
      {5300, 1, true, "5s 300ms (5300ms)"},         // mode 1 keeps ms below one minute
      {5000, 1, true, "5s (5000ms)"},               // zero low units are skipped
      {61001, 1, false, "1m 1s"},                   // from one minute: no ms
      {1800000, 1, false, "30m"},
      {5400000, 1, false, "1h 30m"},                // from one hour: no seconds
      {3605000, 1, false, "1h"},
      {86700000, 1, false, "1d 0h 5m"},             // zero units inside stay
      {90061001, 1, false, "1d 1h 1m"},
      {90061001, 0, false, "1d 1h 1m 1s 1ms"},      // other modes: everything
      {90061001, 0, true, "1d 1h 1m 1s 1ms (90061001ms)"},
      {450, 2, false, "0ms"},                       // mode 2: nothing below minutes
      {59999, 2, false, "0ms"},
      {61001, 2, false, "1m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kv::client::formatDuration(c.ms, c.mode, c.total), c.text) << c.ms << " mode " << c.mode;
}

TEST(LumerisPluginExportServices, ProfilesFormatsAndFrameUpdater) {
  kalviewertest::TestFolders folders;
  ViewerWithPlugin viewer;
  // An empty folder of the test's own, so post-exports installed on the machine cannot add to the
  // profiles.
  QTemporaryDir noPostExports;
  {
    // An inner block, so that the services are destroyed while the viewer is still there to be
    // asked for its frame updaters.
    kv::client::ExportServices services(viewer, 0);
    kv::client::ExportProfilManager* manager = services.editExportProfilManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(services.getCurrentGeometricProfil(), nullptr) << "no builder, no profile";
    EXPECT_FALSE(services.getRegisteredFormats().empty()) << "the built-in formats";

    const exporttest::BuiltInKinds task;
    // The order matters: the builders come first, since without them there are no profiles, then
    // the post-export folder, and the profile file is loaded last.
    manager->initializeExportProfilBuilders(&task, nullptr);
    ASSERT_EQ(manager->getProfilBuilders().size(), 3u);
    manager->setPostExportFolder(noPostExports.path());
    manager->loadExportProfilFile();
    const struct {
      const kv::client::ExportProfilModelInterface* current;
      QString type;
    } kinds[] = {{services.getCurrentGeometricProfil(), kv::client::GeometricProfilModel::cProfilType},
                 {services.getCurrentMetadataProfil(), kv::client::MetadataProfilModel::cProfilType},
                 {services.getCurrentImageProfil(), kv::client::ImageProfilModel::cProfilType}};
    for (const auto& kind : kinds) {
      // Stops the test before the null pointer would be followed on the next line.
      ASSERT_NE(kind.current, nullptr) << kind.type.toStdString();
      EXPECT_EQ(kind.current->getProfilType(), kind.type);
      EXPECT_EQ(kind.current, manager->getCurrentProfilModel(kind.type));
    }
    services.resetJobs();
    // Compares addresses: resetJobs must keep the very profile object, as callers may still hold
    // the pointer.
    EXPECT_EQ(services.getCurrentGeometricProfil(), kinds[0].current) << "a build keeps the profiles";

    // Before the GUI start the common services do not allow 3D exports:
    // nothing is queued and no export follows (the frame updater is free).
    services.exportItems({kv::client::ExportServicesInterface::tExportItem()}, kinds[0].current, nullptr, false,
                         nullptr, nullptr);
    QPixmap pixmap;
    EXPECT_FALSE(services.generateThumbnail(pixmap, 1.5f));
    EXPECT_TRUE(pixmap.isNull());

    EXPECT_TRUE(services.installFrameUpdater());
    EXPECT_FALSE(services.installFrameUpdater()) << "registered once";
    EXPECT_TRUE(services.removeFrameUpdater());
    EXPECT_FALSE(services.removeFrameUpdater());
    // Registered once more, so the closing brace destroys the services in that state.
    EXPECT_TRUE(services.installFrameUpdater());
  }
  // Deleted while registered: the application forgets it.
  EXPECT_TRUE(viewer.getFrameUpdaters().empty());
}

} // namespace
