#pragma once
// A started plug-in whose asset driver works on a database and an index of
// its own, for the tests of the cloud actions and of the pages that use them.

#include "CouchTestSupport.h"
#include "DriverRequests.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/GuiServices.h>

#include <KalKernel/kalActionManager.h>
#include <TaskCore/Container.h>
#include <TaskCore/PrivateContainer.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumerisplugintest {

// Tasks are made outside the session and written to the database or the
// index.
struct CloudViewer : lumerisplugintest::OwnDatabaseViewer {
  explicit CloudViewer(const std::string& db) : OwnDatabaseViewer(db), index(database) {
    if (!ok) return;
    qz::http::HttpConnection connection;
    const qz::Url es = qztest::Es();
    qz::http::HttpHelpers::HttpDelete(connection, es.toUrl(index, {}));
    ok = qz::http::HttpHelpers::HttpPut(connection, es.toUrl(index, {}), "{}", 200);
  }
  template <class tAction> tAction* action(const char* name) const {
    return qobject_cast<tAction*>(
        plugin->getApplication().getActionManager()->getActionByName(name));
  }
  // A task of the user, or shared with that team only.
  std::unique_ptr<kv::asset::Container> task(const QString& name, const QStringList& tags,
                                             const QByteArray& team = {}) {
    auto container = std::make_unique<kv::asset::Container>();
    container->setApplicationType(QStringLiteral("AnnotationTask"));
    container->setName(name);
    container->setTags(tags);
    if (team.isEmpty())
      container->editSecurityDescriptor().setUserAccessRights(user, 3);
    else
      container->editSecurityDescriptor().setTeamAccessRights(team, 3);
    container->editSecurityDescriptor().setProjectId(project);
    return container;
  }
  void indexTasks(const std::vector<const kv::asset::Container*>& tasks) {
    std::string bulk;
    for (const kv::asset::Container* container : tasks) {
      kv::asset::PrivateContainer record;
      container->toPrivateContainer(record);
      qz::qzVariant::qzVariantMapImpl map;
      record.toVariantMap(map, false);
      map["_id"] = container->getContainerId().toStdString();
      std::string text;
      ASSERT_TRUE(qz::json::Json2Variant::Convert(map, text, false));
      bulk += R"({"index":{"_id":")" + container->getContainerId().toStdString() + "\"}}\n" + text +
              "\n";
    }
    qz::http::HttpConnection connection;
    ASSERT_TRUE(qz::http::HttpHelpers::HttpPost(connection, qztest::Es().toUrl(index, "_bulk", {}),
                                                bulk, 200));
  }
  QString toast() const { return plugin->getGuiServices()->getShownMessage().mText; }
  // Runs the event loop until the condition holds, at most 5 s.
  bool until(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 5000) 
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
  }

  const std::string index;
};

} // namespace lumerisplugintest
