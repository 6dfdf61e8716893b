// The common services: rights drawn from the user's tags, task scripts and
// settings, the solvers' implementations, and the oriented-box range of the
// plug-in's geometric cache.
#include "AdapterDatabase.h"
#include "GraphicsTestSupport.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/KevranePlugin.h>

#include <3DAvaviSearch/kalCompleterListWidget.h>
#include <3DAvaviSearch/kalDMCompleter.h>

#include <KevraneDBAdapter/AttributesDictionnary.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>

#include <KevraneDBAdapter/MetadataEngine.h>

#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofGeometricDbCache.h>

#include <TaskCore/FilterSolver.h>

#include <qzGlView/qzCameraFrame.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QListWidgetItem>
#include <QQuaternion>
#include <QVector3D>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kv::client::CommonServices;

// One set of user tags with the three answers expected once setUserRights(true) has run, against a
// build of project p1 tagged silver and gold.
struct RightsRow {
  const char* name;
  QStringList tags;
  bool admin;
  bool export3D;
  bool export2D;
};

// Rights come from matching the user's tags against the build's properties, so both must be set
// before setUserRights(true) derives them.
TEST(LumerisPluginCommonServices, RightsComeFromTagsOfThisBuildAndProject) {
  CommonServices services(nullptr);
  services.setUserTags({QStringLiteral("export3d:gold"), QStringLiteral("asset:admin.p1")});
  services.setUserRights(true);
  EXPECT_FALSE(services.canExport3D() || services.isAssetAdmin())
      << "no build: nothing to hold rights on";

  of::ofBuildProperties build;
  ASSERT_TRUE(build.initFromJson(R"({"projectid":"p1","tags":["silver","gold"]})"));
  services.setBuildProperties(build);
  // An export tag matches when the text after its colon equals one of the build's tags: silver and
  // gold both serve, bronze does not, and an empty suffix matches nothing. The admin tag is
  // compared with the project id instead, so p2 fails against p1.
  const RightsRow rows[] = {
      {"3D tag alone", {"export3d:gold"}, false, true, false},
      {"both, on two build tags", {"export2d:silver", "export3d:gold"}, false, true, true},
      {"admin of this project", {"asset:admin.p1"}, true, false, false},
      {"admin of another project", {"asset:admin.p2"}, false, false, false},
      {"a tag of another build", {"export3d:bronze", "export2d:"}, false, false, false},
      {"bytes, not case", {"EXPORT3D:gold", "Asset:Admin.p1"}, false, false, false},
      {"none", {}, false, false, false},
  };
  for (const RightsRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one services object, so a false answer also proves that the previous row's
    // right was dropped: the third row expects no exports just after the second granted both.
    services.setUserTags(row.tags);
    services.setUserRights(true);
    EXPECT_EQ(services.isAssetAdmin(), row.admin);
    EXPECT_EQ(services.canExport3D(), row.export3D);
    EXPECT_EQ(services.canExport2D(), row.export2D);
  }

  // The last row of the table left the three rights false, so they are granted again before
  // checking what survives.
  services.setUserTags({"export3d:gold", "export2d:gold", "asset:admin.p1"});
  services.setUserRights(true);
  services.setUserTags({});
  // With false nothing is derived from the tags, which are empty by now; a derivation here would
  // have cleared the three rights.
  services.setUserRights(false);
  EXPECT_TRUE(services.isAssetAdmin() && services.canExport3D() && services.canExport2D())
      << "no derivation keeps the rights drawn before";
}

TEST(LumerisPluginCommonServices, ALocalSessionExportsOnlyAnUntaggedBuild) {
  CommonServices services(nullptr);
  services.setLocalExportRights();
  EXPECT_FALSE(services.canExport3D() || services.canExport2D()) << "no build";

  // A tagged build (one a directory governs) after an untagged one: its
  // exports are refused, not carried over.
  services.setUserTags({QStringLiteral("export3d:gold"), QStringLiteral("asset:admin.p1")});
  // The order matters: the tagged build follows one whose exports were granted, so a right carried
  // over would show. An empty tag list counts as untagged, like a missing one.
  const struct {
    const char* properties;
    bool exports;
  } builds[] = {{R"({"projectid":"p1"})", true}, {R"({"projectid":"p1","tags":["gold"]})", false},
                {R"({"projectid":"p1","tags":[]})", true}};
  for (const auto& row : builds) {
    SCOPED_TRACE(row.properties);
    of::ofBuildProperties build;
    ASSERT_TRUE(build.initFromJson(row.properties));
    services.setBuildProperties(build);
    // With false this derives nothing, so the user's export3d:gold tag cannot open the build
    // tagged gold. The answers below come from setLocalExportRights alone.
    services.setUserRights(false);
    services.setLocalExportRights();
    EXPECT_EQ(services.canExport3D(), row.exports);
    EXPECT_EQ(services.canExport2D(), row.exports);
    // The user does hold the admin tag of project p1, but local rights do not look at it.
    EXPECT_FALSE(services.isAssetAdmin()) << "exports only";
  }
}

TEST(LumerisPluginCommonServices, ScriptsSettingsAndTheCompleter) {
  CommonServices services(nullptr);
  const QVariantMap annotation{{QStringLiteral("size"), 3}};
  // Settings are kept per task name, and a name without an entry gives an empty map rather than an
  // error.
  services.setDefaultSettings({{QStringLiteral("AnnotationTask"), annotation}});
  EXPECT_EQ(services.getDefaultSettings(QStringLiteral("AnnotationTask")), annotation);
  EXPECT_TRUE(services.getDefaultSettings(QStringLiteral("SlideTask")).isEmpty());
  services.setDefaultSettings({{QStringLiteral("SlideTask"), annotation}});
  EXPECT_TRUE(services.getDefaultSettings(QStringLiteral("AnnotationTask")).isEmpty())
      << "replaced, not merged";
  services.setDefaultSettings({{QStringLiteral("Bad"), 4}});
  EXPECT_TRUE(services.getDefaultSettings(QStringLiteral("Bad")).isEmpty()) << "not a map";

  // The task library reads the annotation script as a project document.
  services.setTaskScripts({{QStringLiteral("AnnotationTask"), QStringLiteral("cnVuKCk7")}});
  // Both getters return the stored text byte for byte, without decoding it.
  EXPECT_EQ(services.getProjectDocument(QStringLiteral("AnnotationTask")), QByteArray("cnVuKCk7"));
  EXPECT_EQ(services.getTaskScript(QStringLiteral("AnnotationTask")), QByteArray("cnVuKCk7"));
  EXPECT_TRUE(services.getProjectDocument(QStringLiteral("Other")).isEmpty());
  // An empty map replaces the earlier scripts, so the document disappears too.
  services.setTaskScripts({});
  EXPECT_TRUE(services.getProjectDocument(QStringLiteral("AnnotationTask")).isEmpty());

  EXPECT_NE(services.getAttributesDictionnary(), nullptr);
  EXPECT_TRUE(services.getStaticConfList().empty()) << "no metadata engine";
  ASSERT_NE(services.getCompleter(), nullptr);
  EXPECT_EQ(services.getCompleter()->property("class").toString(), QStringLiteral("defaultBack"));
  // Qt::ToolTip is made of several bits, one of them shared with ordinary windows. Comparing the
  // masked value with the whole flag demands every bit, where a plain non-zero test would pass for
  // any top-level window.
  EXPECT_EQ(services.getCompleter()->windowFlags() & Qt::ToolTip, Qt::ToolTip);
  EXPECT_EQ(services.getCompleter()->parentWidget(), nullptr);

  qzCameraFrame frame = services.getCurrentCameraFrame();
  // The value 7 differs from the vector's default of 0, so a failed call that reset its output
  // would be noticed.
  QVector3D location(7, 7, 7), centre;
  QQuaternion orientation;
  float frustum[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(services.getCameraParameters(location, orientation, frustum, centre)) << "no engine";
  EXPECT_EQ(location, QVector3D(7, 7, 7)) << "outputs untouched";
  EXPECT_EQ(frame, qzCameraFrame());
}

TEST(LumerisPluginCommonServices, SolversGetTheAdaptersImplementation) {
  kv::client::MetadataEngine engine(QStringLiteral("kevrane"), nullptr);
  CommonServices services(nullptr);
  kv::client::FilterSolver solver;
  services.addFilterSolverImplementation(&solver);
  EXPECT_EQ(solver.getImplementations().size(), 1u);
  // A null solver must be tolerated; the check is that the call returns.
  services.addFilterSolverImplementation(nullptr);
}

TEST(LumerisPluginCommonServices, ObbRangeOfThePluginsCache) {
  lumerisplugintest::StartedViewer viewer;
  ASSERT_TRUE(viewer.ok);
  CommonServices* services = viewer.plugin->editCommonServices();
  // Unloading comes first because a loaded build would answer the empty id list with its own range
  // instead of 0 to 0.
  viewer.plugin->unloadDMU();  // the start opened its installed build
  // The result is a list holding one range: minimum, maximum, two flags and an empty variant.
  // Without usable data the range is 0 to 0, whereas services without a plug-in return an empty
  // outer list.
  const QVariantList none{QVariantList{0.0f, 0.0f, true, true, QVariant()}};
  EXPECT_EQ(services->getOBBDiagonalSquaredList({}), none) << "no ids, no cache loaded";
  EXPECT_EQ(services->getOBBDiagonalSquaredList({1, 2}), none)
      << "ids the empty cache does not know";
  EXPECT_TRUE(CommonServices(nullptr).getOBBDiagonalSquaredList({}).isEmpty()) << "no plug-in";

  // A loaded build: instances 1 and 3 have the squared diagonal 3, instance
  // 2 is a hole (0); the build's own range is 1 to 1.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  graphicstest::writeBuildTables(folder.path().toStdString(), {1, 0, 1}, 1);
  ASSERT_TRUE(viewer.plugin->editGeometricDbCache()->loadGeometricDbCache(folder.path().toStdString()));
  // The explicit QVariant keeps the inner list as a single element of the outer one.
  const auto range = [](float minimum, float maximum) {
    return QVariantList{QVariant(QVariantList{minimum, maximum, true, true, QVariant()})};
  };
  // Counting the hole would pull the minimum down to 0. Since the build's own range is 1 and the
  // instances give 3, the numbers also tell which source answered.
  EXPECT_EQ(services->getOBBDiagonalSquaredList({1, 2, 3}), range(3, 3)) << "the hole is passed over";
  EXPECT_EQ(services->getOBBDiagonalSquaredList({}), range(1, 1)) << "no ids: the build's range";
  EXPECT_EQ(services->getOBBDiagonalSquaredList({2}), range(1, 1)) << "only a hole: the build's range";
}

// The dictionary of a build of the test cluster, read by the adapter over
// PostgreSQL and labelled by the project script, feeds the completer.
class CommonServicesDictionary : public adaptertest::AdapterDatabase {
protected:
  void SetUp() override {
    AdapterDatabase::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so this one has to
    // stop by itself before using the database.
    if (HasFatalFailure()) return;
    // The index document declares four attributes: an integer, two texts and one of an unknown
    // type. The empty string expected from run means that the statements succeeded.
    ASSERT_EQ(run(R"(CREATE TABLE "Metadata"."AnnotationViewTypes" (typeid int4, typename text);
        INSERT INTO "Metadata"."AnnotationViewTypes" VALUES (1, 'Plan');
        INSERT INTO "Metadata".elasticsearchscroll VALUES ('com.3davavi:indexinfo',
        convert_to('{"internal":{"metadata":{"len":{"type":"integer"},"mass":{"type":"text"},
                     "odd":{"type":"mystery"},"secret":{"type":"text"}}}}', 'UTF8'),
        'indexdocument', ARRAY['compressionlevel=-2']);)"),
              "");
    mEngine = std::make_unique<kv::client::MetadataEngine>(QStringLiteral("kevrane"), nullptr);
  }
  // The engine was connected through the base fixture's pool, so the services and the engine go
  // before the base is torn down.
  void TearDown() override {
    mServices.reset();
    mEngine.reset();
    AdapterDatabase::TearDown();
  }

  /// The proposals the completer shows for a field name being typed.
  QStringList proposals() {
    QLineEdit editor;
    kal::kalDMCompleter* completer = mServices->getCompleter();
    // Plays a user who has typed a colon, with the cursor after it; the proposals can be read as
    // soon as the call returns.
    completer->onEditing(&editor, QStringLiteral(":"), 1);
    QStringList shown;
    for (int row = 0; row < completer->results()->count(); ++row)
      shown << completer->results()->item(row)->text();
    // The completer is a window of its own without a parent, so it is hidden before the local
    // editor is destroyed.
    completer->hide();
    return shown;
  }

  std::unique_ptr<kv::client::MetadataEngine> mEngine;
  std::unique_ptr<CommonServices> mServices = std::make_unique<CommonServices>(nullptr);
};

TEST_F(CommonServicesDictionary, TheCompleterProposesTheVisibleTypedAttributesByLabel) {
  ASSERT_TRUE(mEngine->connectToDB("t", mDmuInfo, mPool.get(), mParameters, nullptr, mQueryUrl,
                                   mToken, mGeometricCache, mServices.get()));
  kv::client::GuiScriptCustomizer script;
  // The script labels len as "Length" and hides secret. It says nothing of mass, which therefore
  // appears under its own name.
  ASSERT_TRUE(script.initializeScriptCustomizer(QStringLiteral(R"(
      function version_getVersion() { return 7; }
      function idcard_compute(b) { return {}; }
      function attribute_getInfo() { return { len: { label: "Length" }, secret: { hide: true } }; })")));
  kv::client::AttributesDictionnary* dictionary = mServices->editAttributesDictionnary();
  dictionary->requestInitializeDictionnary(mEngine->getKvDbAdapter(), &script);
  // The request finishes asynchronously, so the dictionary may not be read before isInitialized
  // answers true.
  ASSERT_TRUE(adaptertest::WaitFor([&] { return dictionary->isInitialized(); }));
  // The dictionary keeps the hidden and the untyped attribute as well; they are left out later,
  // when the completer is filled.
  ASSERT_EQ(dictionary->getDictionnary().size(), 4u);

  EXPECT_TRUE(proposals().isEmpty()) << "filled only when the build is loaded";
  mServices->onBuildLoaded();
  // "odd" has no known type, "secret" is hidden.
  EXPECT_EQ(proposals(), (QStringList{"Length", "mass"}));
  // Clearing the dictionary is followed by another onBuildLoaded, which refills the completer from
  // what the dictionary holds now: nothing.
  dictionary->clearDictionnary();
  mServices->onBuildLoaded();
  EXPECT_TRUE(proposals().isEmpty()) << "the next build's model replaces the last";
}

} // namespace
