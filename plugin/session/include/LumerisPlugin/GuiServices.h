#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/GuiServicesInterface.h>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <cstdint>

namespace kv::client {

class AnnotationViewManager;
class KevraneDisplay;
class KevraneWidget;

/// The plug-in's GUI services over the application, the main widget, the
/// display, the drawing controller and the plug-in's annotation view
/// manager, none of them owned. The display may be null (a start without
/// one): every call that needs it then does nothing and answers its neutral
/// value (no camera move, up to date). The camera moves go through the
/// application's navigation manager and do nothing without one. The
/// annotation calls go to the manager; without it (or before a build binds
/// its renderer) views get no id and nothing is selected. The views added
/// here report their drags as `annotationMoved`. GUI thread only.
class LUMERISPLUGIN_EXPORT GuiServices : public GuiServicesInterface {
  Q_OBJECT

public:
  GuiServices(kal::qzDMIApplication* application, KevraneWidget* mainWidget, KevraneDisplay* display,
              kv::drawing::controller::DrawingController* drawingController);
  ~GuiServices() override;

  /// A toast of the plug-in of that application, through its GUI services;
  /// nothing without them.
  static void Toast(kal::qzDMIApplication* application, const QString& text, int duration,
                    const QString& buttonLabel = QString(), QObject* receiver = nullptr,
                    const char* member = nullptr);

  /// The toast last handed to the main widget's overlay by showMessage; its
  /// text is empty once removed. The overlay may have dropped it by
  /// priority.
  struct ShownMessage {
    QString mText;
    QString mButtonLabel;
    QPointer<QObject> mReceiver;
    QByteArray mMember;
    int mDuration = 0;
    int mPriority = 0;
  };
  const ShownMessage& getShownMessage() const { return mMessage; }

  kal::qzDMIApplication* getApplication() override { return mApplication; }
  /// The main widget's editor by filter type: for a filter set (type 3) the
  /// create-filter menu (set type 0, a new filter), the attribute values
  /// editor (set type 2) or the compound editor (set type 3); the attribute
  /// values editor for a dynamic attribute values filter (type 7); null for
  /// every other type, or before the main widget made its editors.
  FilterEditorWidgetInterface* getFilterEditor(const tServicesFilterType& type) override;
  void requestUpdateDisplay() override;
  void showMessage(const QString& text, const QString& buttonLabel, QObject* receiver, const char* member,
                   int duration, int priority) override;
  void showStatusMessage(const QString& text, int duration) override;
  void moveToFrame(const Wm4::Vector3<float>& position, const Wm4::Vector3<float>& direction,
                   const Wm4::Vector3<float>& up, const Wm4::Vector3<float>& side, int transition) override;
  void moveToCenterOfInterest(const Wm4::Vector3<float>& point, int transition) override;
  void fitOnInstances(const kv::tGIIDVector& ids, int transition) override;
  void moveToCamera(const CameraModel* camera, int transition) override;
  void getRasterData(const std::string& name, QByteArray& data, std::string& extension) override;
  bool areAnnotationsUpToDate() override;
  void setApplicationStatus(kal::qzDMIApplication::AppStatus status, const QString& text) override;
  void setProgress(float progress) override;
  kal::qzDMIApplication::AppStatus getApplicationStatus() override;
  void setAnnotationEditingEnabled(bool enabled) override;
  void setUpdateEngineEnabled(bool enabled) override;
  QSize get3DViewSize() override;
  Wm4::Box3<float> getVisibleGeometriesBoundingBox() override;
  void pickPoint(int x, int y, unsigned int& instanceId, Wm4::Vector3<float>& point) override;
  int execConfigurationSelector(const QByteArray& id) override;
  void setCentralWidgetAspectRatio(float ratio) override;
  kv::drawing::controller::DrawingController* getDrawingController() override { return mDrawingController; }
  void clearAnnotationSelection(bool alsoApplicationAnnotations) override;
  bool isDisplayUpToDate() override;
  bool addResizeListener(kal::kalResizeInterface* listener) override;
  bool removeResizeListener(kal::kalResizeInterface* listener) override;
  void moveToAnnotationView(unsigned int viewId, int transition, bool toAnchor) override;
  unsigned int addAnnotationView(qz::qzPointer<qz::qzAnnotationView> view) override;
  void removeAnnotationView(unsigned int viewId) override;
  void selectAnnotationViews(const std::vector<unsigned int>& viewIds, bool selected) override;
  std::vector<unsigned int> getAnnotationIdsOfView(unsigned int viewId) override;
  bool listenAnnotationSelection(QObject* receiver, bool listen) override;
  void recomputeAnnotationViewPosition(qz::qzPointer<qz::qzAnnotationView> view) override;
  bool isAnnotationDisplaySelected(unsigned int displayId) override;

private:
  AnnotationViewManager* annotations() const;
  /// The move callback of the views added here: `context` is the services.
  static void OnAnnotationMoved(const float start[3], const float anchor[3], std::uint32_t viewId, int value,
                                void* context);

  kal::qzDMIApplication* mApplication;
  KevraneWidget* mMainWidget;
  KevraneDisplay* mDisplay;
  kv::drawing::controller::DrawingController* mDrawingController;
  ShownMessage mMessage;
};

} // namespace kv::client
