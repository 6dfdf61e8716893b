/*
 * Tests moving the view to a frame or to instances, and copying the view's camera into a camera
 * content. Fakes replace the view: one logs navigation calls as strings, one gives fixed camera
 * parameters and one paints thumbnails in a single colour. The camera under test starts with other
 * values and a blue thumbnail, so red means updated and blue means untouched or undone.
 */
#include <TaskCore/CameraModel.h>
#include <TaskCore/GotoAction.h>
#include <TaskCore/UpdateCameraModelAction.h>

#include "ActionTestSupport.h"
#include "ExportTestSupport.h"
#include "FakeGuiServices.h"

#include <QImage>
#include <QPixmap>
#include <QQuaternion>
#include <QVector3D>

#include <vector>

namespace {

using Vec = Wm4::Vector3<float>;

/// Records the navigation calls (the plug-in's navigation moves the view).
class NavigationLog : public contenttest::FakeGuiServices {
public:
  // Only the location's X and the duration are logged. std::to_string writes a float with six
  // decimals, so X = 3 and 700 read "frame 3.000000 700".
  void moveToFrame(const Vec& location, const Vec&, const Vec&, const Vec&,
                   int duration) override {
    mCalls.push_back("frame " + std::to_string(location.X()) + " " + std::to_string(duration));
  }
  void moveToCenterOfInterest(const Vec& centre, int duration) override {
    mCalls.push_back("coi " + std::to_string(centre.X()) + " " + std::to_string(duration));
  }
  void fitOnInstances(const kv::tGIIDVector& ids, int duration) override {
    // Counts the ids of the build source only; a set with nothing but secondary ids is logged as
    // "fit 0".
    mCalls.push_back("fit " + std::to_string(ids.size(kv::BuildSource)) + " " +
                     std::to_string(duration));
  }
  std::vector<std::string> mCalls;
};

TEST(GotoActionTest, InstancesWinUntilAFrameIsSetAfterThem) {
  NavigationLog gui;
  kal::kalActionManager manager(nullptr);
  kv::client::GotoAction action(&gui, &manager);
  EXPECT_EQ(action.getActionStdName(), "GotoAction");
  EXPECT_EQ(action.text(), "Goto");
  kv::tGIIDVector ids;
  ids.insert(kv::BuildSource, 4);

  action.setData(Vec(1, 0, 0), Vec(0, 0, -1), Vec(0, 1, 0), Vec(1, 0, 0), Vec(2, 0, 0), 300);
  // Set after the frame, the instances replace it: the first trigger logs "fit 1 500" and no frame
  // call.
  action.setData(ids, 500);
  action.trigger();
  action.setData(Vec(3, 0, 0), Vec(0, 0, -1), Vec(0, 1, 0), Vec(1, 0, 0), Vec(5, 0, 0), 700);
  action.trigger();
  // Instances of another source count too.
  kv::tGIIDVector secondary;
  secondary.insert(kv::SecondarySource, 8);
  action.setData(secondary, 100);
  action.trigger();
  // The frame trigger makes two calls: first the centre of interest with duration 0, X = 5 from
  // the fifth vector, then the frame with the full 700, X = 3 from the first.
  EXPECT_EQ(gui.mCalls, (std::vector<std::string>{"fit 1 500", "coi 5.000000 0",
                                                   "frame 3.000000 700", "fit 0 100"}));
}

/// Common services with a camera: fixed parameters, as the 3D view gives,
/// and the fixture's action manager.
class CameraServices : public contenttest::BackendServices {
public:
  kal::kalActionManager* getActionManager() override { return mManager; }
  kal::kalActionManager* mManager = nullptr;
  bool getCameraParameters(QVector3D& location, QQuaternion& orientation, float frustum[6],
                           QVector3D& centreOfInterest) override {
    // Returning false leaves the caller's variables as they were.
    if (!mHasCamera) return false;
    location = QVector3D(1, 2, 3);
    orientation = QQuaternion(0.5f, 0.5f, 0.5f, 0.5f);
    // Gives 0.5, 1, 1.5 up to 3. The six values differ, so a swapped pair would show, and a float
    // holds each exactly, so they can be compared with ==.
    for (int i = 0; i < 6; ++i) frustum[i] = float(i + 1) / 2;
    centreOfInterest = QVector3D(7, 8, 9);
    return true;
  }
  bool mHasCamera = true;
};

// The colour is read when a thumbnail is generated, so a test can change mColor between two
// triggers to see whether a new one was made.
class Thumbnails : public exporttest::TestExportServices {
public:
  bool generateThumbnail(QPixmap& pixmap, float) override {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(mColor);
    pixmap = QPixmap::fromImage(image);
    return true;
  }
  QColor mColor = Qt::red;
};

class UpdateCameraModelActionTest : public actiontest::ActionFixture {
protected:
  void SetUp() override {
    // The services go into the bundle before the base set-up, which already initialises the group
    // and the layer with that bundle.
    mBundle.mCommonServices = &mCameraServices;
    mBundle.mExportServices = &mThumbnails;
    mCameraServices.mManager = &manager();
    ActionFixture::SetUp();
    mCamera = contenttest::Add(*mContainer, new kv::client::CameraModel());
    mCamera->initializeWithServices(&mBundle);
    mCamera->setLocation(QVector3D(-1, -1, -1));
    mCamera->setCOI(QVector3D(-2, -2, -2));
    QImage old(8, 6, QImage::Format_RGB32);
    old.fill(Qt::blue);
    mCamera->setThumbnail(QPixmap::fromImage(old));
    // These two keep the model's own defaults, noted here so that undo can be compared with them.
    mOldFrustum = mCamera->getFrustum();
    mOldOrientation = mCamera->getOrientation();
  }

  // One pixel is enough, since the test images are filled with a single colour.
  QRgb thumbnailColor() const { return mCamera->getThumbnail().toImage().pixel(0, 0); }

  CameraServices mCameraServices;
  Thumbnails mThumbnails;
  kv::client::CameraModel* mCamera = nullptr;
  QVariantList mOldFrustum;
  QQuaternion mOldOrientation;
  // Built before SetUp runs, but it keeps a pointer to the bundle, so it sees the services that
  // SetUp puts there.
  kv::client::UpdateCameraModelAction mAction{&mBundle, &mServices.mManager};
};

TEST_F(UpdateCameraModelActionTest, OneUndoRestoresTheFourPropertiesAndTheThumbnail) {
  mAction.setData(mCamera, true);
  mAction.trigger();
  EXPECT_EQ(mCamera->getLocation(), QVector3D(1, 2, 3));
  EXPECT_EQ(mCamera->getCOI(), QVector3D(7, 8, 9));
  EXPECT_EQ(mCamera->getOrientation(), QQuaternion(0.5f, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(mCamera->getFrustum(), (QVariantList{0.5f, 1.f, 1.5f, 2.f, 2.5f, 3.f}));
  EXPECT_EQ(thumbnailColor(), QColor(Qt::red).rgb());
  // Four property updates and the thumbnail command, yet one entry on the stack: the macro holds
  // them all.
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().text(0), "Update camera parameters");

  stack().undo();
  EXPECT_EQ(mCamera->getLocation(), QVector3D(-1, -1, -1));
  EXPECT_EQ(mCamera->getCOI(), QVector3D(-2, -2, -2));
  EXPECT_EQ(mCamera->getOrientation(), mOldOrientation);
  EXPECT_EQ(mCamera->getFrustum(), mOldFrustum);
  EXPECT_EQ(thumbnailColor(), QColor(Qt::blue).rgb());

  // The camera was forgotten: a second trigger changes nothing.
  stack().redo();
  // A renewed thumbnail would now be green. It stays red, which shows that the trigger stopped
  // before asking for one.
  mThumbnails.mColor = Qt::green;
  mAction.trigger();
  EXPECT_EQ(stack().count(), 1);
  EXPECT_EQ(thumbnailColor(), QColor(Qt::red).rgb());
}

TEST_F(UpdateCameraModelActionTest, NotUndoableOpensNoMacroAndRenewsTheThumbnailAtOnce) {
  mAction.setData(mCamera, false);
  mAction.trigger();
  EXPECT_EQ(stack().count(), 0);
  EXPECT_EQ(mCamera->getLocation(), QVector3D(1, 2, 3));
  EXPECT_EQ(mCamera->getFrustum().size(), 6);
  // With no command to renew it, the thumbnail has to be red as soon as trigger returns.
  EXPECT_EQ(thumbnailColor(), QColor(Qt::red).rgb());
  // An undo step pushed now stands alone: no macro was left open.
  stack().push(new QUndoCommand("after"));
  EXPECT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().text(0), "after");
}

TEST_F(UpdateCameraModelActionTest, WithoutCameraParametersOrUpdateActionNothingChanges) {
  struct Case {
    const char* name;
    bool hasCamera;
    bool updateRegistered;
  };
  // The case that removes the update action comes last, because the removal lasts beyond its pass;
  // the action is registered again below.
  for (const Case& test : {Case{"no camera in the view", false, true},
                           Case{"no update action", true, false}}) {
    SCOPED_TRACE(test.name);
    mCameraServices.mHasCamera = test.hasCamera;
    if (!test.updateRegistered) manager().removeAction(&mUpdate);
    // Set in each pass, since a run that finds no camera in the view forgets its camera model.
    mAction.setData(mCamera, true);
    mAction.trigger();
    EXPECT_EQ(stack().count(), 0);
    EXPECT_EQ(mCamera->getLocation(), QVector3D(-1, -1, -1));
    EXPECT_EQ(thumbnailColor(), QColor(Qt::blue).rgb());
    // While a macro is open, pushed commands join it and count() does not grow. A count of 1 shows
    // that none was open.
    stack().push(new QUndoCommand("after"));
    EXPECT_EQ(stack().count(), 1);
    stack().clear();
  }

  // A camera in no container, and a camera destroyed after setData.
  manager().addAction(&mUpdate);
  mCameraServices.mHasCamera = true;
  // With the view's camera and the update action both back, only the missing container or the
  // destroyed camera can stop these two runs.
  kv::client::CameraModel loose;
  mAction.setData(&loose, true);
  mAction.trigger();
  auto* doomed = new kv::client::CameraModel();
  mAction.setData(doomed, true);
  delete doomed;
  mAction.trigger();
  EXPECT_EQ(stack().count(), 0);
}

} // namespace
