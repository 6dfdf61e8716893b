#pragma once

#include <TaskCore/QueryModelForward.h>
#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/qzDMIApplication.h>

#include <qzSceneGraph/qzPointer.h>
#include <qzSystem/qzTypes.h>

#include <QObject>
#include <QVector3D>

#include <string>
#include <vector>

class QByteArray;
class QSize;
class QString;

namespace Wm4 {
template <typename Real> class Box3;
template <typename Real> class Vector3;
} // namespace Wm4

namespace kal {
class kalResizeInterface;
}

namespace qz {
class qzAnnotationView;
}

namespace kv::drawing::controller {
class DrawingController;
}

namespace kv::client {

class CameraModel;
class FilterEditorWidgetInterface;

/// What the review plug-in's user interface offers contents, actions and
/// task libraries: messages over the view, camera moves, annotation views,
/// the 3D view itself and the application's status. The plug-in implements
/// it once; widgets and controllers returned stay owned by the plug-in.
/// GUI thread only; nothing is locked.
class TASKCORE_EXPORT GuiServicesInterface : public QObject {
  Q_OBJECT

public:
  ~GuiServicesInterface() override;

  virtual kal::qzDMIApplication* getApplication() = 0;
  /// The main window's editor for filters of that type; null for a type
  /// without one.
  virtual FilterEditorWidgetInterface* getFilterEditor(const tServicesFilterType& type) = 0;
  virtual void requestUpdateDisplay() = 0;
  /// A transient message over the view, with an optional button connected to
  /// `member` of `receiver`; an empty text removes the message shown.
  virtual void showMessage(const QString& text, const QString& buttonLabel, QObject* receiver,
                           const char* member, int duration, int priority) = 0;
  /// showMessage without button and with priority 0.
  virtual void showStatusMessage(const QString& text, int duration) = 0;
  /// Nothing when there is no navigation.
  virtual void moveToFrame(const Wm4::Vector3<float>& position,
                           const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& up,
                           const Wm4::Vector3<float>& side, int transition) = 0;
  virtual void moveToCenterOfInterest(const Wm4::Vector3<float>& point, int transition) = 0;
  /// Nothing for no instances or instances without a box.
  virtual void fitOnInstances(const kv::tGIIDVector& ids, int transition) = 0;
  /// Nothing for an invalid camera.
  virtual void moveToCamera(const CameraModel* camera, int transition) = 0;
  /// The bytes and extension of an annotation's picture: a non-zero
  /// decimal name among the annotation views' pictures first, else among the
  /// active task's resources; an unknown name gives the built-in placeholder
  /// ("png") and a WARNING line.
  virtual void getRasterData(const std::string& name, QByteArray& data,
                             std::string& extension) = 0;
  /// False while the view's annotations are being retrieved.
  virtual bool areAnnotationsUpToDate() = 0;
  virtual void setApplicationStatus(kal::qzDMIApplication::AppStatus status,
                                    const QString& text) = 0;
  virtual void setProgress(float progress) = 0;
  virtual kal::qzDMIApplication::AppStatus getApplicationStatus() = 0;
  virtual void setAnnotationEditingEnabled(bool enabled) = 0;
  /// Stops (false) or resumes the per-frame engine updates.
  virtual void setUpdateEngineEnabled(bool enabled) = 0;
  /// (-1, -1) when there is no view.
  virtual QSize get3DViewSize() = 0;
  virtual Wm4::Box3<float> getVisibleGeometriesBoundingBox() = 0;
  /// The instance id and 3D point at a pixel of the view.
  virtual void pickPoint(int x, int y, unsigned int& instanceId, Wm4::Vector3<float>& point) = 0;
  /// Shows the configuration selector, set to `id`, as a modal dialog; its
  /// result code.
  virtual int execConfigurationSelector(const QByteArray& id) = 0;
  virtual void setCentralWidgetAspectRatio(float ratio) = 0;
  virtual kv::drawing::controller::DrawingController* getDrawingController() = 0;
  virtual void clearAnnotationSelection(bool alsoApplicationAnnotations) = 0;
  /// The display has drawn every pending change.
  virtual bool isDisplayUpToDate() = 0;
  /// The listener is told of each resize of the view; not owned.
  virtual bool addResizeListener(kal::kalResizeInterface* listener) = 0;
  /// False when it was not registered.
  virtual bool removeResizeListener(kal::kalResizeInterface* listener) = 0;
  /// Nothing for a view without annotations.
  virtual void moveToAnnotationView(unsigned int viewId, int transition, bool toAnchor) = 0;
  /// The new view's id; ids of removed views are given again first.
  virtual unsigned int addAnnotationView(qz::qzPointer<qz::qzAnnotationView> view) = 0;
  virtual void removeAnnotationView(unsigned int viewId) = 0;
  virtual void selectAnnotationViews(const std::vector<unsigned int>& viewIds, bool selected) = 0;
  /// Empty for an unknown view.
  virtual std::vector<unsigned int> getAnnotationIdsOfView(unsigned int viewId) = 0;
  /// Connects (or disconnects) the views' selection change to the
  /// receiver's annotationSelectionChanged() signal; the connection's result.
  virtual bool listenAnnotationSelection(QObject* receiver, bool listen) = 0;
  virtual void recomputeAnnotationViewPosition(qz::qzPointer<qz::qzAnnotationView> view) = 0;

  // The calls that contents make on views they display themselves, by the
  // display id that addAnnotationView gave.
  /// At least one annotation of the displayed view is selected.
  virtual bool isAnnotationDisplaySelected(unsigned int displayId) = 0;
  /// selectAnnotationViews, by default.
  virtual void setSelectedAnnotations(const std::vector<unsigned int>& displayIds, bool selected);
  /// Brings the first annotation of the displayed view on screen:
  /// moveToAnnotationView, by default.
  virtual void focusAnnotationView(unsigned int displayId, int transition, bool toAnchor);

signals:
  /// The user moved an annotation of a displayed view.
  void annotationMoved(const QVector3D& pOldPosition, const QVector3D& pNewPosition,
                       qzUInt32 pDisplayId, int);
  void displayUpdated();

protected:
  GuiServicesInterface();
};

} // namespace kv::client
