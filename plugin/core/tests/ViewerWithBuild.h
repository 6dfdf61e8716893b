#pragma once

// A started plug-in with a build open, and the same over a build of the run's
// PostgreSQL cluster that declares three configurations ("option 1",
// "Option 2", "Option 10") and an attribute index.
#include "AdapterDatabase.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <KevraneDBAdapter/MetadataEngine.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/AssetDriver.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lumerisplugintest {

// A started plug-in with a build of project "p1" open, so that the recent
// files have their account record.
struct ViewerWithBuild : StartedViewer {
  ViewerWithBuild() {
    of::ofBuildProperties build;
    if (!ok || !build.initFromJson(R"({"projectid":"p1","buildid":"b1"})")) {
      ok = false;
      return;
    }
    plugin->editCommonServices()->setBuildProperties(build);
    session = plugin->editSession();
    context = plugin->editContext();
    qRegisterMetaType<kv::asset::tContainerId>("kv::asset::tContainerId");
  }
  // The stored text is the list joined by "|", empty parts and all.
  void storeRecent(const QString& value) const {
    kv::client::Session::setLastOpenedSessions(application(), value.split(QLatin1Char('|')));
  }
  QString storedRecent() const {
    return kv::client::Session::getLastOpenedSessions(application()).join(QLatin1Char('|'));
  }
  kal::qzDMIApplication* application() const { return &plugin->getApplication(); }
  // The text of the last toast shown.
  QString toast() const { return plugin->getGuiServices()->getShownMessage().mText; }
  // Delivers what the asset driver finished.
  void settle() const {
    plugin->editAssetDriver()->waitEndOfTask();
    QCoreApplication::processEvents();
  }
  // The user session's tasks, by name in their order.
  QStringList names() const {
    QStringList list;
    for (const kv::asset::Container* task : session->editAssetSession()->getContainers())
      list << task->getName();
    return list;
  }
  void removeAll() const {
    std::vector<kv::asset::tContainerId> ids;
    for (const kv::asset::Container* task : session->editAssetSession()->getContainers())
      ids.push_back(task->getContainerId());
    for (const auto& id : ids) session->removeContainer(id);
    QCoreApplication::processEvents();
  }
  std::vector<kv::client::SessionSettingsModel*> settingsModels() const {
    return session->editAssetSession()->getContentsOfType<kv::client::SessionSettingsModel>();
  }

  kv::client::Session* session = nullptr;
  kv::client::Context* context = nullptr;
};

// The static configurations and the attribute index of a build of the test
// cluster, read by the plug-in's metadata engine.
class BuildWithConfigurations : public adaptertest::AdapterDatabase {
protected:
  void SetUp() override {
    AdapterDatabase::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(run(R"(INSERT INTO "MetadataCache"."Confs" (json) VALUES
        ('{"id":"c10","name":"Option 10","description":"ten","effectivity":{"k":["10"]}}'),
        ('{"id":"c2","name":"Option 2","description":"two","effectivity":{"k":["2"]}}'),
        ('{"id":"c1","name":"option 1","description":"","exclusion":{"k":["x"]}}');
        INSERT INTO "Metadata".elasticsearchscroll VALUES ('com.3davavi:indexinfo',
        convert_to('{"internal":{"metadata":{"zone":{"type":"text","values":["B","A"]},"empty":{"type":"text"},
                     "len":{"type":"integer"},"mass":{"type":"integer","values":["1"]}}}}', 'UTF8'),
        'indexdocument', ARRAY['compressionlevel=-2']);)"),
              "");
    mViewer = std::make_unique<ViewerWithBuild>();
    ASSERT_TRUE(mViewer->ok);
    auto* engine =
        dynamic_cast<kv::client::MetadataEngine*>(mViewer->application()->getMetadataEngine(QStringLiteral("kevrane")));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->connectToDB("t", mDmuInfo, mPool.get(), mParameters, nullptr, mQueryUrl, mToken,
                                    mGeometricCache, mViewer->plugin->editCommonServices()));
  }
  // The plug-in's shut-down disconnects its engine before the pools go.
  void TearDown() override {
    mViewer.reset();
    AdapterDatabase::TearDown();
  }

  std::unique_ptr<ViewerWithBuild> mViewer;
};

} // namespace lumerisplugintest
