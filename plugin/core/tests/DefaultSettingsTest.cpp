/*
 * Declares the plug-in's default settings into the control center's registry, runs each key's
 * check on good and bad values, then applies project documents to a started viewer with the
 * deferred engine and reads back camera, profiles and culling. The registry and the host's thread
 * count are reached through static calls, so they outlive a test: the tests that declare settings
 * clear the registry before and after. The viewer tests build a viewer of their own and send it
 * documents through one helper, which returns once the document is applied.
 */
#include "ViewerWithHub.h"

#include <LumerisPlugin/HostResources.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/PluginSettingsChecks.h>

#include <JsonQtKit/Json2Qt.h>
#include <KalControlCenter/KalControlCenter.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMRenderer.h>
#include <KalViewer/kalBackfaceCullingAction.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <QzLogCapture.h>

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using lumerisplugintest::StartedViewer;
using qztest::LogCapture;

const QVariantMap kDeferred{{"engine", "deferred"}};

TEST(LumerisPluginSettings, TheKeysTheirDefaultsAndChecks) {
  // A declaration already in the registry would win over the one below, so it has to start empty.
  kal::KalControlCenter::ClearSettingsValues();
  kv::KevranePlugin().declareDefaultSettings();
  // Two threads fewer than the machine offers, but at least one: 8 gives 6, and 2 gives max(1, 0)
  // = 1.
  const QString threads = QString::number(std::max(1, QThread::idealThreadCount() - 2));
  const std::vector<std::pair<QString, QString>> expected = {
      {"Clash/noWorkerThreads", "4"}, {"Clash/maxNoTrianglesPerBatch", "6000000"},
      {"Clash/maxNoTrianglesInCache", "1000000"}, {"backgroundColor", "#c0c0c0"},
      {"deferred/useSSAO", "false"}, {"deferred/useFXAA", "true"}, {"deferred/useED", "false"},
      {"deferred/uniformBackground", "false"}, {"deferred/hardwareInstancing", "true"},
      {"deferred/geometryOptimization", "true"}, {"deferred/useOQ", "true"}, {"SoftRenderer/noThreads", "4"},
      {"SoftRenderer/maxNoLoadedTriangles", "3000000"}, {"SoftRenderer/maxNoLoadedInstances", "10000"},
      {"SoftRenderer/contouringEnabled", "false"}, {"SoftRenderer/contouringFastMode", "true"},
      {"Annotation/orientationPolicy", "Automatic"}, {"Annotation/scaleFactor", "100"},
      {"Security/verifySSLPeer", "true"}, {"Security/enableHttpProxy", "true"},
      {"Resources/MaxGPUMemoryMB", "1024"}, {"Resources/MaxCPUMemoryMB", "768"},
      {"Resources/MaxTriangleCount", "24000000"}, {"Resources/DynamicModelProfile", "1"},
      {"Resources/visiblerscount", "10000"}, {"Resources/loaderthreadcount", threads}};
  const auto& registry = kal::KalControlCenter::GetDefaultSettingsValues();
  // The loop below finds missing or changed keys only; a key added to the plug-in without a row
  // here shows up in this count.
  EXPECT_EQ(registry.size(), expected.size());
  for (const auto& [key, value] : expected) EXPECT_EQ(kal::KalControlCenter::GetDefaultSettingsValue(key), value) << key.toStdString();

  // Each value through its key's check: what it becomes.
  const QString ideal = QString::number(QThread::idealThreadCount());
  // Limits are inclusive and a refused value becomes the default: a scale factor of 50 or 500
  // stays, 49 and 501 become 100. The checks treat text that is no number differently: "abc"
  // becomes 100 as a scale factor but is kept as MaxCPUMemoryMB. Orientation policies are
  // case-sensitive, so "Lock" stays and "lock" becomes "Automatic".
  const struct {
    const char* key;
    QString value;
    QString after;
  } cases[] = {
      {"Annotation/scaleFactor", "49", "100"},        {"Annotation/scaleFactor", "abc", "100"},
      {"Annotation/scaleFactor", "500", "500"},       {"Annotation/scaleFactor", "50", "50"},
      {"Annotation/orientationPolicy", "billboard", "Automatic"},
      {"Annotation/orientationPolicy", "Lock", "Lock"},
      {"Annotation/orientationPolicy", "lock", "Automatic"}, {"Annotation/scaleFactor", "501", "100"},
      {"Resources/MaxCPUMemoryMB", "-1", "768"},      {"Resources/MaxCPUMemoryMB", "4294967296", "4294967296"},
      {"Resources/MaxCPUMemoryMB", "4294967297", "768"}, {"Resources/MaxCPUMemoryMB", "abc", "abc"},
      {"Resources/DynamicModelProfile", "0", "0"},    {"Resources/DynamicModelProfile", "2", "2"},
      {"Resources/DynamicModelProfile", "3", "1"},    {"Resources/DynamicModelProfile", "-1", "1"},
      {"Resources/visiblerscount", "0", "10000"},     {"Resources/visiblerscount", "x", "10000"},
      {"Resources/visiblerscount", "1", "1"},         {"Resources/loaderthreadcount", ideal, ideal},
      {"Resources/loaderthreadcount", QString::number(QThread::idealThreadCount() + 1), threads},
      {"Resources/loaderthreadcount", "x", threads},  {"backgroundColor", "#abc", "#abc"},
      {"backgroundColor", "red", "red"},              {"backgroundColor", "#12345", "#c0c0c0"},
      {"backgroundColor", "#ff0000", "#ff0000"},      {"backgroundColor", "no colour", "#c0c0c0"},
  };
  for (const auto& c : cases) {
    const auto& [defaultValue, check] = registry.at(QString::fromLatin1(c.key));
    // The check rewrites its argument in place, so it gets a copy and the row keeps the input for
    // the failure text.
    QString value = c.value;
    // Starting from a non-empty text also reveals a check that merely empties the message.
    QString message = "untouched";
    // The check returns true even when it replaces the value, so the result doesn't tell whether a
    // correction took place; only comparing the value does.
    EXPECT_TRUE(check(QString::fromLatin1(c.key), defaultValue, value, message));
    EXPECT_EQ(value, c.after) << c.key << " " << c.value.toStdString();
    EXPECT_EQ(message, "untouched");
  }
  kal::KalControlCenter::ClearSettingsValues();
}

// The loader's threads follow the machine; the first declaration of a key
// stays when another declares it again.
TEST(LumerisPluginSettings, LoaderThreadsFollowTheMachineAndTheFirstDeclarationStays) {
  using CC = kal::KalControlCenter;
  const QString key = QStringLiteral("Resources/loaderthreadcount");
  // The upper limit for a stored value is the machine's thread count, not the default: with 8
  // threads the default is 6, yet "8" is kept and only "9" falls back to "6". With 2 threads, "2"
  // is kept although the default is "1".
  const struct {
    int threads;
    QString defaultValue;
    std::vector<std::pair<QString, QString>> checked;
  } machines[] = {
      {2, "1", {{"1", "1"}, {"2", "2"}, {"3", "1"}, {"0", "1"}}},
      {8, "6", {{"8", "8"}, {"9", "6"}, {"6", "6"}, {"-1", "6"}}},
  };
  for (const auto& machine : machines) {
    SCOPED_TRACE(machine.threads);
    // Without this the second machine would still see the default "1" declared for the first.
    CC::ClearSettingsValues();
    // Has to come before the declaration, which works out the default from this count.
    kv::HostResources::setIdealThreadCount(machine.threads);
    kv::KevranePlugin().declareDefaultSettings();
    const auto& [defaultValue, check] = CC::GetDefaultSettingsValues().at(key);
    EXPECT_EQ(defaultValue, machine.defaultValue);
    for (const auto& [stored, after] : machine.checked) {
      QString value = stored;
      QString message;
      EXPECT_TRUE(check(key, defaultValue, value, message));
      EXPECT_EQ(value, after) << stored.toStdString();
    }
  }
  // A second declaration on a 2-thread machine keeps the 8-thread default,
  // and another default and check of a key already declared change nothing.
  kv::HostResources::setIdealThreadCount(2);
  kv::KevranePlugin().declareDefaultSettings();
  // 7 lies below the scale factor's lower limit of 50, so it tells the two checks apart: had the
  // no-op replaced the first one, the 7 passed below would come back unchanged instead of as 100.
  CC::RegisterSetting(QStringLiteral("Annotation/scaleFactor"), QStringLiteral("7"), &CC::noOp);
  EXPECT_EQ(CC::GetDefaultSettingsValue(key), "6");
  EXPECT_EQ(CC::GetDefaultSettingsValue(QStringLiteral("Annotation/scaleFactor")), "100");
  const auto& [scaleDefault, scaleCheck] = CC::GetDefaultSettingsValues().at(QStringLiteral("Annotation/scaleFactor"));
  QString value = QStringLiteral("7");
  QString message;
  scaleCheck(QStringLiteral("Annotation/scaleFactor"), scaleDefault, value, message);
  EXPECT_EQ(value, "100");
  EXPECT_EQ(CC::GetDefaultSettingsValues().size(), 26u);
  // Otherwise the count of 2 set above would stay in force for tests that run later in this
  // process.
  kv::HostResources::setIdealThreadCount(0);
  CC::ClearSettingsValues();
}

struct SettingsViewer : StartedViewer {
  SettingsViewer() : StartedViewer(false, kDeferred) {}
  void apply(const QVariantMap& document) {
    // The direct connection runs the method in this thread before returning, so callers can read
    // the results at once. The assertion leaves only this helper when the call fails; the calling
    // test goes on.
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "applyProjectSettings", Qt::DirectConnection,
                                          Q_ARG(QVariantMap, document)));
  }
  qz::qzEngineInterface* engine() const { return viewer.getDMRenderer()->getEngine(); }
  float verticalFov() const { return engine()->getCameraNode()->editCamera(false, false)->GetVerticalFov(); }
  std::uint64_t profile(kv::client::DynamicModelProfile p) const { return plugin->getProfileSetting(p); }
};

// Wraps the values as a project document does. An empty map still gives a document with a
// "settings" entry, only with nothing in it.
QVariantMap settings(const QVariantMap& values) { return QVariantMap{{"settings", values}}; }

// One viewer serves all the cases, so the row order matters: "x" follows 179 and must give 25,
// which shows that a bad angle brings back the default and not the previous angle. 5 and 179 are
// themselves allowed. An unknown orientation is reported but leaves the angle in use, as 40 with
// "Horizontal" shows.
TEST(LumerisPluginSettings, TheFieldOfViewAndItsOrientation) {
  SettingsViewer v;
  ASSERT_TRUE(v.ok);
  const struct {
    QVariantMap fov;
    float vertical;
    std::string line;
  } cases[] = {
      {{}, 25.0f, ""},
      {{{"degree", 5}}, 5.0f, ""},
      {{{"degree", 179}}, 179.0f, ""},
      {{{"degree", "x"}}, 25.0f, "Field of view 0 degrees is out of bounds"},
      {{{"degree", 4.9}}, 25.0f, "Field of view 4.9 degrees is out of bounds"},
      {{{"degree", 179.5}}, 25.0f, "Field of view 179.5 degrees is out of bounds"},
      {{{"degree", 40}, {"orientation", "Horizontal"}}, 40.0f, "Invalid field of view orientation 'Horizontal'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A new capture for each case, so that the count below covers this application alone.
    LogCapture log;
    // The case without an angle leaves the key out altogether instead of passing an empty map.
    v.apply(c.fov.isEmpty() ? settings({}) : settings({{"fieldofview", c.fov}}));
    EXPECT_FLOAT_EQ(v.verticalFov(), c.vertical);
    EXPECT_EQ(v.engine()->getConstantFovOrientation(), qz::qzCamera::CONSTANT_VERTICAL_FOV);
    if (!c.line.empty()) EXPECT_EQ(log.count(c.line), 1);
  }
  // Kept out of the loop, which expects a constant vertical angle after each case. The lower-case
  // spelling is the accepted one.
  v.apply(settings({{"fieldofview", QVariantMap{{"degree", 60}, {"orientation", "horizontal"}}}}));
  EXPECT_EQ(v.engine()->getConstantFovOrientation(), qz::qzCamera::CONSTANT_HORIZONTAL_FOV);
}

TEST(LumerisPluginSettings, TheDynamicModelProfiles) {
  SettingsViewer v;
  ASSERT_TRUE(v.ok);
  using kv::client::DMP_High;
  using kv::client::DMP_Standard;
  {
    LogCapture log;
    v.apply(settings({}));
    EXPECT_EQ(log.count("Could not find dynamic model profiles definitions. Using default values."), 1);
    EXPECT_EQ(v.profile(DMP_Standard), 1048576u);
    EXPECT_EQ(v.profile(DMP_High), 2097152u);
    EXPECT_EQ(v.profile(kv::client::DMP_Disabled), 0u);
  }
  {
    LogCapture log;
    // When the order is wrong the higher profile is raised, not the lower one reduced: high goes
    // from 1000000 to 3000000.
    v.apply(settings({{"dynamiclowdefprofiles", QVariantMap{{"standard", 3000000}, {"high", 1000000}}}}));
    EXPECT_EQ(v.profile(DMP_Standard), 3000000u);
    EXPECT_EQ(v.profile(DMP_High), 3000000u);
    EXPECT_EQ(log.count("Dynamic model profile setting increased to be at least as good as lower quality profile."),
              1);
  }
  {
    LogCapture log;
    // An unknown name alone gives three warnings: both known profiles are missing and take their
    // defaults, and "low" is ignored. The comparison below also fixes their order.
    v.apply(settings({{"dynamiclowdefprofiles", QVariantMap{{"low", 5}}}}));
    std::vector<std::string> lines;
    for (const auto& line : log.lines())
      if (line.type == qz::WARNING && line.message.find("dynamic model profile") != std::string::npos)
        lines.push_back(line.message);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Could not find a valid dynamic model profile 'high'. Using default value 2097152",
                         "Could not find a valid dynamic model profile 'standard'. Using default value 1048576",
                         "Ignoring invalid dynamic model profile 'low'."}));
  }
  {
    LogCapture log;
    // A known name with a bad value is reported once, as missing a valid value, and not a second
    // time as an unknown name. High stays at 4000000 since it is above the default 1048576 that
    // standard takes.
    v.apply(settings({{"dynamiclowdefprofiles", QVariantMap{{"standard", -1}, {"high", 4000000}}}}));
    EXPECT_EQ(v.profile(DMP_Standard), 1048576u);
    EXPECT_EQ(v.profile(DMP_High), 4000000u);
    EXPECT_EQ(log.count("Could not find a valid dynamic model profile 'standard'. Using default value 1048576"), 1);
    EXPECT_EQ(log.count("Ignoring invalid dynamic model profile 'standard'."), 0);
  }
}

// All four pairs of earlier and wanted state are tried, because code that merely toggled the
// action would fail only for some, such as checked before and checked wanted.
TEST(LumerisPluginSettings, BackFaceCullingEndsCheckedExactlyWhenAsked) {
  SettingsViewer v;
  ASSERT_TRUE(v.ok);
  // The viewer's own culling action, as the viewer registers it.
  kal::kalBackfaceCullingAction action(&v.viewer);
  ASSERT_TRUE(v.viewer.getActionManager()->addAction(&action));
  kal::kalAction* cull = v.viewer.getActionManager()->getActionByName("CullState");
  // Makes sure that the name leads to this action, so the states read below are those the document
  // changes.
  ASSERT_EQ(cull, &action);
  for (bool before : {false, true})
    for (bool wanted : {false, true}) {
      cull->setChecked(before);
      v.apply(settings({{"backfaceculling", wanted}}));
      EXPECT_EQ(cull->isChecked(), wanted) << before << wanted;
    }
  // Without the key the action is left as it is.
  cull->setChecked(true);
  v.apply(settings({}));
  EXPECT_TRUE(cull->isChecked());
  // The action is a local declared after the viewer and is destroyed first, so it has to leave the
  // manager before that.
  v.viewer.getActionManager()->removeAction(&action);
}

// Every cut of a project document reads as some document, never a crash;
// the documents the project stores are read by the engine as bytes.
TEST(LumerisPluginSettings, EveryCutOfTheProjectDocumentsApplies) {
  SettingsViewer v;
  ASSERT_TRUE(v.ok);
  const std::string document =
      R"({"settings":{"backfaceculling":true,"frameorientation":{"dir":[0,0,1],"up":[0,1,0]},)"
      R"("fieldofview":{"degree":30,"orientation":"horizontal"},"dynamiclowdefprofiles":{"standard":5,"high":9},)"
      R"("profiles":[{"type":"image","name":"p"}]},"tasksettings":{"AnnotationTask":{"a":1}}})";
  // Each application centres the camera and reloads the profile file, a
  // second or so each here: every 19th cut, and the whole.
  std::vector<std::size_t> cuts;
  for (std::size_t length = 0; length < document.size(); length += 19) cuts.push_back(length);
  // The loop stops short of the full length, so the whole document is added exactly once and comes
  // last, which the final two checks rely on.
  cuts.push_back(document.size());
  for (std::size_t length : cuts) {
    QVariantMap map;
    // The length is passed because the rest of the text still follows the cut in memory. The
    // outcome is not looked at: a cut may leave the map empty or partly filled, and it is applied
    // either way.
    qz::json::Json2Qt::Convert(document.data(), length, map);
    v.apply(map);
    // Holds for every cut, whichever of the two profiles it still contains, because a high value
    // below standard is raised to it.
    EXPECT_LE(v.profile(kv::client::DMP_Standard), v.profile(kv::client::DMP_High)) << length;
  }
  // These come from the whole document, applied last; 5 is below 9, so neither value is adjusted.
  EXPECT_EQ(v.profile(kv::client::DMP_Standard), 5u);
  EXPECT_EQ(v.profile(kv::client::DMP_High), 9u);
}

} // namespace
