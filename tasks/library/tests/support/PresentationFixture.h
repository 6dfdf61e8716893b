/*
 * Builds the surroundings a presentation task runs in under test: fakes that log calls and answer
 * from public fields, five actions in one manager, and a library that serves tasks. SetUp()
 * registers the actions and creates the library; after that serve() makes a task in the session,
 * and addSlide() and slides() work on it. The parts reach each other through the one services
 * record, mBundle, which points at the fixture's own members. A test sets a fake's field before
 * the step it drives and reads the logs afterwards.
 */
#pragma once

// A served presentation task over real documents, a real action manager
// with the slide list actions registered under the viewer's names, a real
// sketch controller over a scene, services that record what the task
// asks of the context and of the 3D view, and export services whose frame
// updater the test drives (support/FrameExportServices.h). The plug-in,
// which implements the services, is not a library these tests link.

#include <LumerisTasks/KevraneTaskLibrary.h>
#include <LumerisTasks/PresentationModel.h>
#include <LumerisTasks/PresentationSettingsModel.h>
#include <LumerisTasks/PresentationTask.h>
#include <LumerisTasks/SlideModel.h>

#include <Drawing/DrawingController.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateAction.h>

#include "ContentModelsTestSupport.h"
#include "FakeGuiServices.h"
#include "support/FrameExportServices.h"
#include "support/RecordingContext.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QSize>

#include <memory>

namespace tasklibtest {

/// Also records the view-state ids, and announces the active legend as the
/// plug-in's context does.
class PresentationContext : public RecordingContext {
public:
  // These entries go into the base class's mCalls, so one list shows the order of view-state calls
  // and visual context calls together. The flag is dropped here and for the camera.
  void setActiveColorsModel(const QByteArray& id, bool) override { mCalls << "colors " + id; }
  void setActiveCameraId(const QByteArray& id, bool) override { mCalls << "camera " + id; }
  void setActiveAnnotationId(const QByteArray& id, bool mode) override {
    // The flag is written as a number: id "a1" with true gives "annotation a1 1".
    mCalls << QStringLiteral("annotation %1 %2").arg(QString::fromUtf8(id)).arg(mode);
  }
  void setActiveLegendId(const QByteArray& id) override {
    mCalls << "legend " + id;
    // Emitted after the entry is logged, so calls made by directly connected slots appear behind
    // the "legend" entry.
    emit activeLegendIdChanged(id);
  }
};

class PresentationGui : public contenttest::FakeGuiServices {
public:
  // The controller receives the scene's address, so mScene must stay declared before mController:
  // it is then built first and destroyed last.
  explicit PresentationGui(kal::kalActionManager* manager) : mController(&mScene, manager) {}
  void showStatusMessage(const QString& text, int duration) override {
    // Text and duration are kept in one string, for example "Saved|2000".
    mStatus << QStringLiteral("%1|%2").arg(text).arg(duration);
  }
  QSize get3DViewSize() override { return mViewSize; }
  void setCentralWidgetAspectRatio(float ratio) override { mRatios.push_back(ratio); }
  kv::drawing::controller::DrawingController* getDrawingController() override {
    return &mController;
  }
  // Counts calls, not distinct listeners: adding the same one twice gives 2. mListeners is back at
  // 0 once each add has had its remove.
  bool addResizeListener(kal::kalResizeInterface*) override { return ++mListeners, true; }
  bool removeResizeListener(kal::kalResizeInterface*) override { return --mListeners, true; }
  void setApplicationStatus(kal::qzDMIApplication::AppStatus status, const QString&) override {
    mStatuses.push_back(status);
  }
  void setProgress(float progress) override { mProgress.push_back(progress); }
  // This answer and the next come straight from flags, so a test can hold the view "not ready" for
  // as long as it likes.
  bool areAnnotationsUpToDate() override { return mAnnotationsReady; }
  bool isDisplayUpToDate() override { return mDisplayUpToDate; }

  QGraphicsScene mScene;
  kv::drawing::controller::DrawingController mController;
  QSize mViewSize{1000, 500};
  QStringList mStatus;
  std::vector<float> mRatios;
  int mListeners = 0;
  std::vector<int> mStatuses;
  std::vector<float> mProgress;
  bool mAnnotationsReady = true;
  bool mDisplayUpToDate = true;
};

class PresentationCommon : public contenttest::ActionServices {
public:
  // Any key but "PresentationTask" gets an empty map, so defaults asked for under another name
  // stay invisible even when mDefaults is filled.
  QVariantMap getDefaultSettings(const QString& key) override {
    return key == "PresentationTask" ? mDefaults : QVariantMap();
  }
  bool canExport2D() override { return mCanExport2D; }
  kv::client::AccountDatabase* getAccountDatabase() override { return mAccounts; }
  QString getCurrentAccountId() override { return mAccountId; }
  /// The 3D view's camera: a unit frustum looking down -Z from (1, 2, 3).
  bool getCameraParameters(QVector3D& location, QQuaternion& orientation, float frustum[6],
                           QVector3D& centreOfInterest) override {
    location = QVector3D(1, 2, 3);
    orientation = QQuaternion();
    // Even indices get -1 and odd ones 1, which gives {-1, 1, -1, 1, -1, 1}.
    for (int i = 0; i < 6; ++i) frustum[i] = i % 2 ? 1.f : -1.f;
    centreOfInterest = QVector3D();
    return true;
  }
  QVariantMap mDefaults;
  bool mCanExport2D = true;
  // Not owned; null until a test points it at a database that outlives its use.
  kv::client::AccountDatabase* mAccounts = nullptr;
  QString mAccountId;
};

class PresentationFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt needs the type registered under this name to carry it through queued signals.
    qRegisterMetaType<kv::asset::tContentId>("kv::asset::tContentId");
    // A refused action ends SetUp() here, before the library exists; gtest then skips the test
    // body but still runs TearDown(), where resetting the null pointer does nothing.
    for (kal::kalAction* action :
         std::initializer_list<kal::kalAction*>{&mCreate, &mMove, &mClone, &mPaste, &mUpdate})
      ASSERT_TRUE(mCommon.mManager.addAction(action));
    // Only these three actions are given the services record; mMove and mUpdate are left without
    // it.
    mCreate.mServices = mClone.mServices = mPaste.mServices = &mBundle;
    mContext.mSession = &mSession;
    mLibrary = std::make_unique<kv::client::KevraneTaskLibrary>(nullptr, nullptr, &mBundle);
  }
  // Destroys the library before any member goes, including those a derived fixture adds, which
  // would otherwise be destroyed ahead of mLibrary.
  void TearDown() override { mLibrary.reset(); }

  /// A new presentation container of the session, served by its task.
  kv::client::PresentationTask* serve() {
    auto* container = new kv::asset::Container();
    container->setApplicationType("PresentationTask");
    // EXPECT, because gtest's ASSERT macros need a void function. After a failure the steps go on,
    // and the result may be null.
    EXPECT_TRUE(mSession.addContainer(container, -1));
    EXPECT_TRUE(mLibrary->instantiateTask(container));
    return dynamic_cast<kv::client::PresentationTask*>(
        mLibrary->getTaskInterface(container->getContainerId()));
  }
  // Returns a copy of the ids, so a list taken before a step can be compared with one taken after
  // it.
  static std::vector<QByteArray> slides(const kv::client::PresentationTask& task) {
    const auto& list = task.getPresentationModel()->getContentList();
    return {list.begin(), list.end()};
  }
  /// Appends a slide without undo step; its id.
  QByteArray addSlide(kv::client::PresentationTask& task) {
    // The one mCreate is aimed anew on each call, so calls for different tasks can alternate.
    mCreate.mContainer = task.editContainer();
    mCreate.mListId = task.getPresentationModel()->getContentId();
    // Stays false after the call; a test that triggers mCreate itself and wants an undo step must
    // set it again.
    mCreate.mUndoable = false;
    mCreate.trigger();
    // Relies on trigger() having added the slide by the time it returns, since back() needs a
    // non-empty list.
    return slides(task).back();
  }
  int undoSteps() const { return mCommon.mManager.getUndoStack().count(); }

  contenttest::RegisteredContentModels mModels;
  PresentationCommon mCommon;
  // Takes the manager inside mCommon, as the actions below do, so mCommon must be declared before
  // them.
  PresentationGui mGui{&mCommon.mManager};
  PresentationContext mContext;
  FrameExportServices mExports;
  kv::client::ServicesInterface mBundle{&mCommon, &mGui, &mContext, &mExports};
  kv::asset::Session mSession;
  kv::client::CreateAction<kv::client::SlideModel> mCreate{"CreateSlideModelAction", "Create slide",
                                                           &mCommon.mManager};
  kv::client::MoveAction<kv::client::SlideModel> mMove{"MoveSlideModelAction", "Move slide",
                                                       &mCommon.mManager};
  kv::client::CloneAction<kv::client::SlideModel> mClone{"CloneSlideModelAction", "Clone slide",
                                                         &mCommon.mManager};
  kv::client::PasteContentToContentListAction<kv::client::SlideModel> mPaste{
      "PasteSlideModelAction", "Paste", &mCommon.mManager};
  kv::client::UpdateAction mUpdate{&mCommon.mManager};
  std::unique_ptr<kv::client::KevraneTaskLibrary> mLibrary;
};

} // namespace tasklibtest
