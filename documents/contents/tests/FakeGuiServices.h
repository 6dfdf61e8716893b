/*
 * Keeps displayed annotation views in a map by display id and the selected ids in a set, and
 * appends camera moves, focus requests, listener changes and re-placed views to vectors in call
 * order. Adding, removing and selecting work on the map and the set together, so that through
 * these methods an id can be selected only while its view is displayed. The records are public for
 * tests to read and compare directly. The remaining overrides ignore their arguments and return
 * fixed neutral values.
 */
#pragma once

// A stand-in for the review plug-in's GUI services: the plug-in, which
// draws annotation views in its 3D view and moves its camera, is not a
// library these tests can link. It keeps the displayed views and their
// selection as the plug-in does (display ids from 1, freed ones given
// again first) and records the camera moves, the re-placed views and the
// selection listeners; the rest answers nothing.

#include <TaskCore/GuiServicesInterface.h>

#include <qzSceneGraph/qzAnnotationView.h>

#include <Wm4/Box3.h>
#include <Wm4/Vector3.h>

#include <QSize>

#include <map>
#include <set>
#include <vector>

namespace contenttest {

class FakeGuiServices : public kv::client::GuiServicesInterface {
public:
  kal::qzDMIApplication* getApplication() override { return nullptr; }
  kv::client::FilterEditorWidgetInterface* getFilterEditor(
      const kv::client::tServicesFilterType&) override {
    return nullptr;
  }
  void requestUpdateDisplay() override {}
  void showMessage(const QString&, const QString&, QObject*, const char*, int, int) override {}
  void showStatusMessage(const QString&, int) override {}
  void moveToFrame(const Wm4::Vector3<float>&, const Wm4::Vector3<float>&,
                   const Wm4::Vector3<float>&, const Wm4::Vector3<float>&, int) override {}
  void moveToCenterOfInterest(const Wm4::Vector3<float>&, int) override {}
  void fitOnInstances(const kv::tGIIDVector&, int) override {}
  // Stores the address and not a copy of the camera, so a test can check which camera was passed
  // but may read through it only while that camera lives.
  void moveToCamera(const kv::client::CameraModel* camera, int transition) override {
    mCameraMoves.push_back({camera, transition});
  }
  void getRasterData(const std::string&, QByteArray&, std::string&) override {}
  bool areAnnotationsUpToDate() override { return true; }
  void setApplicationStatus(kal::qzDMIApplication::AppStatus, const QString&) override {}
  void setProgress(float) override {}
  kal::qzDMIApplication::AppStatus getApplicationStatus() override {
    return kal::qzDMIApplication::AppStatus();
  }
  void setAnnotationEditingEnabled(bool) override {}
  void setUpdateEngineEnabled(bool) override {}
  // The same value as a default QSize, which Qt reports as invalid.
  QSize get3DViewSize() override { return QSize(-1, -1); }
  Wm4::Box3<float> getVisibleGeometriesBoundingBox() override { return Wm4::Box3<float>(); }
  void pickPoint(int, int, unsigned int&, Wm4::Vector3<float>&) override {}
  int execConfigurationSelector(const QByteArray&) override { return 0; }
  void setCentralWidgetAspectRatio(float) override {}
  kv::drawing::controller::DrawingController* getDrawingController() override { return nullptr; }
  bool isDisplayUpToDate() override { return true; }
  bool addResizeListener(kal::kalResizeInterface*) override { return false; }
  bool removeResizeListener(kal::kalResizeInterface*) override { return false; }
  std::vector<unsigned int> getAnnotationIdsOfView(unsigned int) override { return {}; }

  // Does not raise mSelectionCalls, which counts calls of selectAnnotationViews alone.
  void clearAnnotationSelection(bool) override { mSelected.clear(); }
  // Records the request without checking that the view is displayed.
  void moveToAnnotationView(unsigned int viewId, int transition, bool toAnchor) override {
    mFocused.push_back({viewId, transition, toAnchor});
  }
  // Takes the lowest free id: with 1, 2 and 3 displayed and 2 removed, the next view gets 2. Zero
  // is never given out.
  unsigned int addAnnotationView(qz::qzPointer<qz::qzAnnotationView> view) override {
    unsigned int id = 1;
    while (mDisplayed.count(id)) ++id;
    mDisplayed[id] = view;
    return id;
  }
  // The selection has to go too, because the id can be given out again and the new view would then
  // appear selected. An unknown id changes nothing.
  void removeAnnotationView(unsigned int viewId) override {
    mDisplayed.erase(viewId);
    mSelected.erase(viewId);
  }
  // Counts one call however many ids it brings, even none. An id that is not displayed is not
  // selected: asking for 1 and 9 with only 1 displayed selects 1.
  void selectAnnotationViews(const std::vector<unsigned int>& viewIds, bool selected) override {
    ++mSelectionCalls;
    for (unsigned int id : viewIds) {
      if (selected && mDisplayed.count(id))
        mSelected.insert(id);
      else
        mSelected.erase(id);
    }
  }
  bool isAnnotationDisplaySelected(unsigned int displayId) override {
    return mSelected.count(displayId) != 0;
  }
  // Starting and stopping to listen are both recorded, told apart by the flag. The receiver is
  // never notified, so a test has to trigger its reaction itself.
  bool listenAnnotationSelection(QObject* receiver, bool listen) override {
    mListeners.push_back({receiver, listen});
    return true;
  }
  void recomputeAnnotationViewPosition(qz::qzPointer<qz::qzAnnotationView> view) override {
    // A bare address, meant for comparing which view was passed; it does not keep the view alive.
    mRecomputed.push_back(view.get());
  }

  struct CameraMove {
    const kv::client::CameraModel* camera;
    int transition;
  };
  struct Focus {
    unsigned int viewId;
    int transition;
    bool toAnchor;
    // Lets a test compare the whole vector with an expected one in a single EXPECT_EQ.
    bool operator==(const Focus& o) const {
      return viewId == o.viewId && transition == o.transition && toAnchor == o.toAnchor;
    }
  };
  struct Listener {
    QObject* receiver;
    bool listen;
    bool operator==(const Listener& o) const {
      return receiver == o.receiver && listen == o.listen;
    }
  };

  std::map<unsigned int, qz::qzPointer<qz::qzAnnotationView>> mDisplayed;
  std::set<unsigned int> mSelected;
  int mSelectionCalls = 0;
  std::vector<CameraMove> mCameraMoves;
  std::vector<Focus> mFocused;
  std::vector<Listener> mListeners;
  std::vector<const qz::qzAnnotationView*> mRecomputed;
};

} // namespace contenttest
