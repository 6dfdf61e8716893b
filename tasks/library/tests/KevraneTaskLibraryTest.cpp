/*
 * Drives the task library on recording services: it fills new containers, serves them with tasks,
 * refuses those it cannot serve, follows the active-task signal and loads the annotation script.
 * Tasks are looked up by container id, and serving a container makes a visual context under that
 * id which lasts until the task is removed. The tests hand over containers or emit the context's
 * signal, then read the container, the task lookup and the recorded calls.
 */
#include <LumerisTasks/AnnotationTask.h>
#include <LumerisTasks/KevraneTaskLibrary.h>
#include <LumerisTasks/LumerisTasksVersion.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationList.h>
#include <LumerisTasks/MetaAnnotationModel.h>

#include <MigrationEngine/MigrationManager.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/Container.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/VisibilityModel.h>
#include <TaskCore/factory.h>

#include "QzLogCapture.h"
#include "support/LibraryServices.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace {

using kv::client::AnnotationTask;
using kv::client::KevraneTaskLibrary;

class KevraneTaskLibraryTest : public ::testing::Test, protected tasklibtest::LibraryServices {
protected:
  void SetUp() override {
    mLibrary = std::make_unique<KevraneTaskLibrary>(nullptr, nullptr, &mBundle);
  }

  /// A new annotation container, already served by a task.
  kv::asset::Container* served() {
    // The container is returned even when serving fails, as a function with a return value can
    // only use EXPECT.
    auto* container = newContainer();
    EXPECT_TRUE(mLibrary->instantiateTask(container));
    return container;
  }
  // The fixture owns the container and callers get a plain pointer, which stays good while the
  // vector grows because the container itself is on the heap. The empty default version marks a
  // container as new, to be filled when it is served.
  kv::asset::Container* newContainer(const QString& version = QString()) {
    mContainers.push_back(std::make_unique<kv::asset::Container>());
    kv::asset::Container* container = mContainers.back().get();
    container->setApplicationType("AnnotationTask");
    container->setApplicationVersion(version);
    return container;
  }

  // Members are destroyed in reverse order: the library and its tasks go before the containers,
  // and both go before the services in the base class.
  std::vector<std::unique_ptr<kv::asset::Container>> mContainers;
  std::unique_ptr<KevraneTaskLibrary> mLibrary;
};

TEST(TaskLibraryVersion, Strings) {
  EXPECT_STREQ(LumerisTasks::Version::GetDescStringMajorMinorReleaseRevision(false), "3.2.18.237");
  EXPECT_STREQ(LumerisTasks::Version::GetDescStringMajorMinorReleaseRevisionDate(),
               "3.2.18.237 2026-6");
}

TEST_F(KevraneTaskLibraryTest, DescriptorsVersionKeysAndContentTypes) {
  const auto descriptors = mLibrary->getTaskDescriptors();
  // Stops the test here, as the checks below index the first three entries, whose order they also
  // fix.
  ASSERT_EQ(descriptors.size(), 3u);
  EXPECT_EQ(descriptors[0].mTaskType, "DatapackageTask");
  EXPECT_EQ(descriptors[0].mVersion, "1.2");
  EXPECT_EQ(descriptors[1].mTaskType, "PresentationTask");
  EXPECT_EQ(descriptors[1].mColor, "lightseagreen");
  EXPECT_EQ(descriptors[2].mTaskType, "AnnotationTask");
  EXPECT_EQ(descriptors[2].mVersion, "1.0");
  EXPECT_EQ(descriptors[2].mColor, "#554EA6");
  EXPECT_EQ(descriptors[2].mIconPath, ":/taskIcons/TaskIcons/annotationType.png");
  // An image that cannot be loaded is null, so this also proves that the icon resources are linked
  // into the test.
  for (const auto& descriptor : descriptors)
    EXPECT_FALSE(QImage(descriptor.mIconPath).isNull()) << descriptor.mIconPath.toStdString();

  std::unique_ptr<kv::asset::Content> made(
      kv::asset::factory::CreateContent("metaAnnotation", QByteArray()));
  EXPECT_NE(made, nullptr);
  // The content factory is global, but the types are known to it only while the library lives: the
  // same call that made an annotation before returns null afterwards.
  mLibrary.reset();
  std::unique_ptr<kv::asset::Content> after(
      kv::asset::factory::CreateContent("metaAnnotation", QByteArray()));
  EXPECT_EQ(after, nullptr);
}

TEST_F(KevraneTaskLibraryTest, NewContainerIsFilledAndServed) {
  kv::asset::Container* container = served();
  EXPECT_EQ(container->getName(), "Annotation task");
  EXPECT_EQ(container->getApplicationVersion(), "1.0");
  EXPECT_EQ(container->getContentsOfType<kv::client::MetaAnnotationList>().size(), 1u);
  EXPECT_EQ(container->getContentsOfType<kv::client::ApplicableConf>().size(), 1u);
  const auto visibility = container->getContentsOfType<kv::client::VisibilityModel>();
  const auto layers = container->getContentsOfType<kv::client::LayerModel>();
  ASSERT_EQ(visibility.size(), 1u);
  ASSERT_EQ(layers.size(), 1u);
  // The visibility content refers to its layer by id, so both have to be in the same container.
  EXPECT_EQ(visibility[0]->getContentList(), std::list<QByteArray>{layers[0]->getContentId()});
  EXPECT_NE(mLibrary->getTaskInterface(container->getContainerId()), nullptr);
  // A container without a version needs no migration to be accepted.
  EXPECT_TRUE(mLibrary->migrateContainer(newContainer()));
}

TEST_F(KevraneTaskLibraryTest, RefusalsTable) {
  struct Case {
    const char* what;
    QString type;
    QString version;
    bool twoLayers;
  };
  // The first three rows are refused for their type or version alone. The last needs a filled
  // container, so its type and version only serve the container that is replaced below.
  const Case cases[] = {
      {"older version", "AnnotationTask", "0.9", false},
      {"unknown type", "OtherTask", "", false},
      {"older data package", "DatapackageTask", "1.1", false},
      {"two layers", "AnnotationTask", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kv::asset::Container* container = newContainer(c.version);
    container->setApplicationType(c.type);
    if (c.twoLayers) {
      // A filled container with a second layer.
      served();
      // served() added its container last, so back() is the filled one and not the one made at the
      // top of the loop.
      kv::asset::Container* full = mContainers.back().get();
      // The task has to go first: with its context still alive, the refusal would come from that
      // and not from the second layer.
      ASSERT_TRUE(mLibrary->removeTask(full->getContainerId()));
      full->addContent(new kv::client::LayerModel(), nullptr, false);
      container = full;
    }
    EXPECT_FALSE(mLibrary->instantiateTask(container));
    EXPECT_EQ(mLibrary->getTaskInterface(container->getContainerId()), nullptr);
    // A refusal leaves no visual context behind under the id.
    EXPECT_EQ(mContext.mVisualContexts.count(container->getContainerId()), 0u);
  }
  EXPECT_FALSE(mLibrary->removeTask("unknown"));
}

TEST_F(KevraneTaskLibraryTest, SecondTaskForALiveContextIsRefusedAndTheFirstKeepsIt) {
  kv::asset::Container* container = served();
  qztest::LogCapture log;
  // The container is sound, but its id already has a context, so the second attempt fails at that
  // step.
  EXPECT_FALSE(mLibrary->instantiateTask(container));
  EXPECT_EQ(log.count("Unable to create visual context"), 1);
  // The failed attempt may not clean up a context it did not make; the first task still needs it.
  EXPECT_EQ(mContext.mVisualContexts.count(container->getContainerId()), 1u);
  EXPECT_TRUE(mLibrary->removeTask(container->getContainerId()));
  EXPECT_EQ(mContext.mVisualContexts.count(container->getContainerId()), 0u);
}

TEST_F(KevraneTaskLibraryTest, ActiveTaskFollowsTheContext) {
  kv::asset::Container* first = served();
  kv::asset::Container* second = served();
  kv::asset::TaskInterface* a = mLibrary->getTaskInterface(first->getContainerId());
  kv::asset::TaskInterface* b = mLibrary->getTaskInterface(second->getContainerId());
  // Serving both containers may have left calls behind; only those caused by the signal count
  // below.
  mContext.mCalls.clear();
  emit mContext.activeTaskChanged(first->getContainerId());
  EXPECT_TRUE(a->isTaskActive());
  EXPECT_FALSE(b->isTaskActive());
  EXPECT_TRUE(mContext.mCalls.contains("visual " + first->getContainerId()));
  // The task that was never active sets nothing on its deactivation.
  for (const QString& call : mContext.mCalls)
    EXPECT_FALSE(call.startsWith("visual ") && call != "visual " + first->getContainerId())
        << call.toStdString();
  // Naming the active task again has to do nothing, so the number of recorded calls stays the
  // same.
  const int calls = mContext.mCalls.size();
  emit mContext.activeTaskChanged(first->getContainerId());
  EXPECT_EQ(mContext.mCalls.size(), calls);
  // An id that no task has leaves no task active: the one that was active is switched off.
  emit mContext.activeTaskChanged("nobody");
  EXPECT_FALSE(a->isTaskActive());
  EXPECT_FALSE(b->isTaskActive());
  EXPECT_TRUE(mLibrary->clearTasks());
  EXPECT_EQ(mLibrary->getTaskInterface(first->getContainerId()), nullptr);
}

TEST_F(KevraneTaskLibraryTest, TaskOfAClosedContainerTouchesNoneOfItsContents) {
  kv::asset::Container* container = served();
  // Copied first, since pop_back() destroys the container and the id would go with it.
  const QByteArray id = container->getContainerId();
  mContainers.pop_back();
  mContext.mCalls.clear();
  emit mContext.activeTaskChanged(id);
  // The task still sets its visual context, which needs the id alone. A visibility or
  // configuration call here would mean that it had reached into the destroyed container.
  EXPECT_EQ(mContext.mCalls, QStringList{"visual " + id});
  EXPECT_TRUE(mLibrary->removeTask(id));
  EXPECT_EQ(mContext.mVisualContexts.count(id), 0u);
}

TEST_F(KevraneTaskLibraryTest, ProjectScriptLoadsOnBuildLoad) {
  const QString script = "function getVersion() { return 1; }\n"
                         "function getAnnotationType() { return ['Valve']; }\n"
                         "function getRasterData() { return []; }\n"
                         "function getFormEditor(t) { return []; }\n"
                         "function getInformationDisplay(t, j, k) { return {}; }\n"
                         "function onEvent(n, t, j, k) { if (n == 'migrate') { j.migrated = true; "
                         "return [j, k]; } return 0; }\n";
  // The script is stored in base64 under the task type; onDMULoaded() is the call that picks it
  // up.
  mCommon.mProjectDocuments.insert("AnnotationTask", script.toUtf8().toBase64());
  mLibrary->onDMULoaded();
  EXPECT_EQ(mLibrary->getMetaAnnotationCustomizer()->getAnnotationType(), QStringList{"Valve"});

  // The stored annotations meet the script at the task's first activation.
  kv::asset::Container* container = served();
  auto* list = container->getContentsOfType<kv::client::MetaAnnotationList>().front();
  auto* annotation = new kv::client::MetaAnnotationModel();
  annotation->setType("Valve");
  container->addContent(annotation, nullptr, false);
  // The annotation goes into the container and its id into the list, which names its entries by
  // id.
  list->push_back(annotation->getContentId());
  emit mContext.activeTaskChanged(container->getContainerId());
  // The script sets this mark for the "migrate" event only, so it proves that activation sent that
  // event and that the changed JSON was stored back.
  EXPECT_TRUE(annotation->getJsonContent().value("migrated").toBool());

  // With the document gone, the next load has to drop the old script and not keep it for a project
  // that has none.
  mCommon.mProjectDocuments.clear();
  mLibrary->onDMULoaded();
  EXPECT_FALSE(mLibrary->getMetaAnnotationCustomizer()->isScriptValid());
}

TEST_F(KevraneTaskLibraryTest, ScriptFileLoaderTakesOnlyAReadableNonEmptyFile) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Calls the loader by name through the meta-object system. The direct connection runs it before
  // the call returns, so results can be checked at once. A failed ASSERT leaves the lambda only,
  // not the test.
  const auto load = [&](const QString& path) {
    ASSERT_TRUE(QMetaObject::invokeMethod(mLibrary.get(), "autoAnnotationScriptLoader",
                                          Qt::DirectConnection, Q_ARG(QString, path)));
  };
  const QString empty = folder.filePath("empty.js");
  // The temporary closes at the end of the statement and leaves an empty file behind.
  QFile(empty).open(QIODevice::WriteOnly);
  load(empty);
  load(folder.filePath("missing.js"));
  EXPECT_FALSE(mLibrary->getMetaAnnotationCustomizer()->isScriptValid());

  const QString path = folder.filePath("types.js");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("function getVersion() { return 1; }\n"
             "function getAnnotationType() { return ['Pump']; }\n"
             "function getRasterData() { return []; }\n"
             "function getFormEditor(t) { return []; }\n"
             "function getInformationDisplay(t, j, k) { return {}; }\n"
             "function onEvent(n, t, j, k) { return 0; }\n");
  // Closing writes out the buffered text; before that the loader could find the file still empty.
  file.close();
  // Started just before the load, so the text compared below is the loader's output alone.
  testing::internal::CaptureStdout();
  load(path);
  const std::string printed = testing::internal::GetCapturedStdout();
  // The notice stands between three lines of 64 signs above and three below.
  const std::string rule(64, '#');
  EXPECT_EQ(printed, rule + "\n" + rule + "\n" + rule +
                         "\nUsing Annotation Loader Test, not for release\n" + rule + "\n" + rule +
                         "\n" + rule + "\n");
  EXPECT_EQ(mLibrary->getMetaAnnotationCustomizer()->getAnnotationType(), QStringList{"Pump"});
}

} // namespace
