// The camera tool over a real camera of a task container: binding, the
// thumbnail and its size, the sketch-editing switch and the context menu.

#include <LumerisWidgets/CameraTool.h>

#include "ExportTestSupport.h"
#include "WidgetsTestSupport.h"

#include <TaskCore/CameraModel.h>
#include <TaskCore/CopyContentAction.h>
#include <TaskCore/PasteContentToContentAction.h>
#include <TaskCore/UpdateAction.h>
#include <TaskCore/UpdateCameraModelAction.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QQuaternion>
#include <QResizeEvent>
#include <QUndoStack>
#include <QVector3D>

namespace {

using kv::client::CameraModel;

/// Counts the thumbnails the cameras ask for, answering none.
class ThumbnailCount : public exporttest::TestExportServices {
public:
  bool generateThumbnail(QPixmap&, float) override {
    ++mRequests;
    return false;
  }
  int mRequests = 0;
};

/// Keeps the active camera and its sketch flag as the plug-in does,
/// telling a changed flag.
class CameraContext : public widgettest::ActiveGroupContext {
public:
  const QByteArray& getActiveCameraId() override { return mCamera; }
  void setActiveCameraId(const QByteArray& id, bool allow) override {
    mCamera = id;
    if (allow == mAllow) return;
    mAllow = allow;
    emit allowDrawingEditChanged(allow);
  }
  QByteArray mCamera;
  bool mAllow = false;
};

/// Tells how many receivers its thumbnail signal has.
class ListenedCamera : public CameraModel {
public:
  int listeners() const { return receivers(SIGNAL(thumbnailReady())); }
};

/// Exposes the context menu's entries without running the menu.
class TestCameraTool : public kv::client::CameraTool {
public:
  using CameraTool::CameraTool;
  using CameraTool::fillContextMenu;
};

class CameraToolTest : public widgettest::SessionFixture {
protected:
  void SetUp() override {
    makeTask(0);
    mServices.mContext = &mCameraContext;
    mServices.mExportServices = &mThumbnails;
    mCameraContext.mSession = &mSession;
    mCamera = contenttest::Add(*mContainer, new ListenedCamera());
    mCamera->initializeWithServices(&mServices);
    mTool = std::make_unique<TestCameraTool>(&mServices, "camera", "Camera");
  }
  QLabel* thumbnail() { return mTool->findChild<QLabel*>(QStringLiteral("thumbnailLabel")); }
  void bind() { mTool->setActiveCameraId(&mSession, taskId(), mCamera->getContentId()); }
  void resizeTo(int width) {
    QResizeEvent event(QSize(width, 260), mTool->size());
    QApplication::sendEvent(mTool.get(), &event);
  }

  CameraContext mCameraContext;
  ThumbnailCount mThumbnails;
  ListenedCamera* mCamera = nullptr;
  std::unique_ptr<TestCameraTool> mTool;
};

TEST_F(CameraToolTest, ThumbnailFollowsOneConnectionAndKeepsItsRatio) {
  bind();
  bind();
  QImage picture(400, 200, QImage::Format_RGB32);
  picture.fill(Qt::green);
  // The camera scales what it stores; the tool shows what it answers.
  mCamera->setThumbnail(QPixmap::fromImage(picture));
  const QSize stored = mCamera->getThumbnail().size();
  ASSERT_FALSE(stored.isEmpty());
  EXPECT_EQ(thumbnail()->pixmap()->size(), stored);

  EXPECT_EQ(mCamera->listeners(), 1);
  mTool->setActiveCameraId(nullptr, QByteArray(), QByteArray());
  EXPECT_EQ(mCamera->listeners(), 0);

  // The sizes with a 400 x 200 picture shown.
  thumbnail()->setPixmap(QPixmap::fromImage(picture));
  resizeTo(300);
  EXPECT_EQ(thumbnail()->maximumSize(), QSize(274, 137));
  EXPECT_EQ(thumbnail()->minimumSize(), QSize(274, 137));
  resizeTo(600);
  EXPECT_EQ(thumbnail()->maximumSize(), QSize(400, 200));
}

TEST_F(CameraToolTest, UnboundToolShowsTheIconAndButtonsDoNothing) {
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::green);
  mCamera->setThumbnail(QPixmap::fromImage(picture));
  bind();
  ASSERT_EQ(thumbnail()->pixmap()->size(), mCamera->getThumbnail().size());
  mTool->setActiveCameraId(nullptr, QByteArray(), QByteArray());
  // The camera icon, not the thumbnail of the camera left.
  EXPECT_EQ(thumbnail()->pixmap()->size(),
            QPixmap(QStringLiteral(":/icons/icons/camera.png")).size());
  for (const char* name : {"cameraButton", "gotoButton", "exportButton", "refreshButton"})
    mTool->findChild<QPushButton*>(QString::fromLatin1(name))->click();
  mCameraContext.setActiveCameraId(QByteArray(), true);
  mCameraContext.setActiveCameraId(QByteArray(), false);
  EXPECT_EQ(mThumbnails.mRequests, 0);
  QMenu menu;
  mTool->fillContextMenu(menu);
  EXPECT_TRUE(menu.isEmpty());
}

TEST_F(CameraToolTest, AClosedSessionIsNeitherReadNorTakenForANewOne) {
  // A second session whose camera the tool shows, closed before the tool
  // is told: the tool must not reach into it afterwards, and a new binding
  // (a new session may take the old one's address) connects the new camera.
  auto other = std::make_unique<kv::asset::Session>();
  auto* container = new kv::asset::Container();
  ASSERT_TRUE(other->addContainer(container, -1));
  auto* camera = contenttest::Add(*container, new ListenedCamera());
  const QByteArray task = container->getContainerId();
  const QByteArray cameraId = camera->getContentId();
  mTool->setActiveCameraId(other.get(), task, cameraId);
  other.reset();

  for (const char* name : {"cameraButton", "gotoButton", "exportButton", "refreshButton"})
    mTool->findChild<QPushButton*>(QString::fromLatin1(name))->click();
  QMenu menu;
  mTool->fillContextMenu(menu);
  EXPECT_TRUE(menu.isEmpty());
  EXPECT_EQ(mThumbnails.mRequests, 0);

  bind();
  EXPECT_EQ(mCamera->listeners(), 1);
}

TEST_F(CameraToolTest, EditingOffRequestsAThumbnailOnDoesNot) {
  bind();
  auto* edit = mTool->findChild<QPushButton*>(QStringLiteral("editButton"));
  edit->setChecked(true);
  EXPECT_TRUE(mCameraContext.mAllow);
  EXPECT_EQ(mThumbnails.mRequests, 0);
  edit->setChecked(false);
  EXPECT_FALSE(mCameraContext.mAllow);
  EXPECT_EQ(mThumbnails.mRequests, 1);
  // The context clearing the flag elsewhere unchecks the button too.
  mCameraContext.setActiveCameraId(QByteArray(), true);
  EXPECT_TRUE(edit->isChecked());
  mCameraContext.setActiveCameraId(QByteArray(), false);
  EXPECT_FALSE(edit->isChecked());
  EXPECT_EQ(mThumbnails.mRequests, 2);
}

TEST_F(CameraToolTest, PasteIsEnabledOnlyForACameraOnTheClipboard) {
  kv::client::CopyContentAction copy(&mServices, &mCommon.mManager);
  kv::client::PasteContentToContentAction paste(&mServices, &mCommon.mManager);
  mCommon.mManager.addAction(&copy);
  mCommon.mManager.addAction(&paste);
  bind();
  struct Case {
    const char* mimeType;
    bool enabled;
  };
  for (const Case& c : {Case{"application/x-com.3davavi:camera", true},
                        Case{"application/x-com.3davavi:legend", false}}) {
    auto* data = new QMimeData();
    data->setData(QString::fromLatin1(c.mimeType), QByteArray("{}"));
    QApplication::clipboard()->setMimeData(data);
    QMenu menu;
    mTool->fillContextMenu(menu);
    ASSERT_EQ(menu.actions().size(), 4) << c.mimeType; // copy, paste, separator, clear
    EXPECT_EQ(menu.actions().at(1), &paste);
    EXPECT_EQ(paste.isEnabled(), c.enabled) << c.mimeType;
  }
  QApplication::clipboard()->clear();
}

/// Common services whose 3D view has a fixed camera.
class ViewCameraServices : public contenttest::ActionServices {
public:
  bool getCameraParameters(QVector3D& location, QQuaternion& orientation, float frustum[6],
                           QVector3D& centreOfInterest) override {
    location = QVector3D(1, 2, 3);
    orientation = QQuaternion(1, 0, 0, 0);
    for (int i = 0; i < 6; ++i) frustum[i] = float(i + 1);
    centreOfInterest = QVector3D(4, 5, 6);
    return true;
  }
};

TEST_F(CameraToolTest, SetCurrentViewIsOneUndoStep) {
  ViewCameraServices common;
  mServices.mCommonServices = &common;
  kv::client::UpdateAction update(&common.mManager);
  kv::client::UpdateCameraModelAction store(&mServices, &common.mManager);
  common.mManager.addAction(&update);
  common.mManager.addAction(&store);
  bind();
  mTool->findChild<QPushButton*>(QStringLiteral("cameraButton"))->click();
  EXPECT_EQ(mCamera->getLocation(), QVector3D(1, 2, 3));
  QUndoStack& stack = common.mManager.editUndoStack();
  ASSERT_EQ(stack.count(), 1);
  EXPECT_EQ(stack.text(0), QStringLiteral("Update camera parameters"));
  mServices.mCommonServices = &mCommon;
}

} // namespace
