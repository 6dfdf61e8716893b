#pragma once

// A user session with the plug-in's context over it, and tasks holding a
// visibility model with one layer, a colours model with one colour bucket
// and an exports model with one export bucket. The filters, solvers and
// contexts get the database adapter's implementations through real common
// services; the adapter's engine is not connected, so their requests stay
// queued and nothing completes.
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/VisualContext.h>

#include <KevraneDBAdapter/MetadataEngine.h>

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/ExportsModel.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/VisibilityContext.h>
#include <TaskCore/VisibilityModel.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace lumerisplugintest {

class ContextFixture : public ::testing::Test {
protected:
  struct Task {
    kv::asset::Container* container = nullptr;
    QByteArray id;
    kv::client::VisibilityModel* visibility = nullptr;
    kv::client::LayerModel* layer = nullptr;
    kv::client::ColorsModel* colors = nullptr;
    kv::client::ColorBucketModel* color = nullptr;
    kv::client::ExportsModel* exports = nullptr;
    kv::client::ExportBucketModel* exportBucket = nullptr;
  };

  void SetUp() override {
    qRegisterMetaType<kv::asset::tContainerId>("kv::asset::tContainerId");
    qRegisterMetaType<kv::asset::tContentId>("kv::asset::tContentId");
    session->initialize(nullptr);
    services.mCommonServices = &commonServices;
    context = std::make_unique<kv::client::Context>(nullptr, session.get(), nullptr);
    services.mContext = context.get();
  }

  /// Adds `content` to the task, with the database implementations.
  template <typename T> T* add(Task& task, T* content) {
    EXPECT_TRUE(task.container->addContent(content, nullptr, true));
    if constexpr (std::is_base_of_v<kv::client::ObjectGroupModel, T>)
      content->createImplementation(&services, false);
    return content;
  }

  /// A task in the user session; `layers` layers in its visibility model.
  Task addTask(int layers = 1) {
    Task task;
    task.container = new kv::asset::Container();
    task.id = task.container->getContainerId();
    EXPECT_TRUE(session->editAssetSession()->addContainer(task.container, -1));
    task.visibility = add(task, new kv::client::VisibilityModel());
    for (int index = 0; index < layers; ++index) {
      task.layer = add(task, new kv::client::LayerModel());
      task.visibility->push_back(task.layer->getContentId());
    }
    task.colors = add(task, new kv::client::ColorsModel());
    task.color = add(task, new kv::client::ColorBucketModel());
    task.colors->push_back(task.color->getContentId());
    task.exports = add(task, new kv::client::ExportsModel());
    task.exportBucket = add(task, new kv::client::ExportBucketModel());
    task.exports->push_back(task.exportBucket->getContentId());
    return task;
  }

  /// Lets the contexts' once-per-turn announcements go out.
  static void settle() {
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
  }

  // The engine's adapter holds the filter manager that every implementation
  // registers with: it is made first and goes last.
  kv::client::MetadataEngine engine{QStringLiteral("kevrane"), nullptr};
  kv::client::CommonServices commonServices{nullptr};
  kv::client::ServicesInterface services;
  std::unique_ptr<kv::client::Session> session = std::make_unique<kv::client::Session>();
  std::unique_ptr<kv::client::Context> context;
};

} // namespace lumerisplugintest
