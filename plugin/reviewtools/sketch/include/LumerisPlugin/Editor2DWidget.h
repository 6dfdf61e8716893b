#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalResizeInterface.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class QIODevice;

namespace kal {
class qzDMIApplication;
}

namespace kv::drawing::controller {
class DrawingController;
}

namespace kv::asset {
class Container;
}

namespace kv::client {

class CameraModel;
class ContextInterface;
class DrawingModel;
class Session;

/// Ties the plug-in's sketch controller to the active camera of the active
/// task and to the overlay's editor bar. Each camera gets its own drawing,
/// made the first time the camera is shown; the sketch is visible only while
/// the view camera matches the drawing's camera (it fades out and in) and
/// it scales with the 3D view. While the sketch is editable, camera
/// navigation is off and the bar shows the creation tool and the style,
/// and gives back the user's choices.
///
/// Not a widget: an engine controller (priority 1000) and a resize
/// listener of the main widget, both registered for the editor's lifetime;
/// its meta-cast answers both interface names.
/// The application, session, context and bar are not owned; everything
/// else is reached through the application when needed, and an operation
/// whose neighbour is missing does nothing. GUI thread only (the engine
/// calls `updateController` inside the frame, on the GUI thread).
class LUMERISPLUGIN_EXPORT Editor2DWidget : public QObject,
                                            public qz::qzGenericControllerInterface,
                                            public kal::kalResizeInterface {
  Q_OBJECT

public:
  /// The modal dialogs, replaceable so that tests answer them. Each member
  /// must be set.
  struct Dialogs {
    /// The chosen picture file, or an empty text; `folder` is where to start.
    std::function<QString(const QString& folder)> openPicture;
    /// The chosen colour; the initial one when cancelled.
    std::function<QColor(const QColor& initial)> chooseColor;
    /// Tells the user why nothing was inserted.
    std::function<void(const QString& title, const QString& text)> refuse;
  };

  Editor2DWidget(kal::qzDMIApplication* application, QObject* parent);
  ~Editor2DWidget() override;

  /// Binds the session, the context and (the first time only) the bar.
  void setContext(Session* session, ContextInterface* context, QObject* quickEditor);
  void setDialogs(const Dialogs& dialogs);

  void updateController(qz::qzGenericRenderingContext* context) override;
  void clearController() override {}
  void onResize(int width, int height) override;

  /// The controller is editable and visible and has selected primitives.
  bool hasPrimitivesToDelete() const;
  /// The controller's parameter, invalid when it holds no such key.
  QVariant getParameterValue(const QString& key) const;
  /// Changes a key the controller's parameters already hold and restyles
  /// the selected primitives (one undo step); an absent key is not added.
  void setParameterValue(const QString& key, const QVariant& value);
  /// Lets the user change a colour parameter in the colour dialog.
  void chooseColor(const QString& key);
  /// Puts the picture read from `device` into the active task's resources
  /// and onto the sketch; false when nothing was inserted (also when the
  /// sketch on view is not a drawing of the active task). Refuses, with the
  /// user told, a picture above 9 binary megapixels.
  bool insertPicture(QIODevice* device);

public slots:
  void onDrawingModelDestroyed();
  void onShapeTypeChanged(const QString& pShapeType);
  void updateQuickEditor2D();
  void onEditableChanged();
  void onActiveParametersChanged();
  void onFillColorClick();
  void onStrokeColorChanged();
  void onStrokeSizeChanged(int pValue);
  void onArrowHeadStartChanged(int pValue);
  void onArrowHeadEndChanged(int pValue);
  void onFontFamilyChanged(const QString& pFamily);
  void onFontSizeChanged(int pValue);
  void onFontColorChanged();
  void onCloseEditor();
  void onEditor2DSelectionChanged();
  void onDeleteButton();
  void onActiveCameraChanged();
  void onDrawingModelChanged();
  void onAllowDrawingEditChanged(bool pAllowed);
  void updateTargetCamera();
  void checkCameraIsAligned();

private:
  kv::drawing::controller::DrawingController* controller() const;
  kv::asset::Container* activeContainer() const;
  /// The active camera content in the active task's container, or null.
  CameraModel* activeCamera() const;
  void insertPictureFromFile();

  kal::qzDMIApplication* mApplication = nullptr;
  QPointer<Session> mSession;
  QPointer<ContextInterface> mContext;
  QPointer<QObject> mQuickEditor;
  bool mUpdatingEditor = false;
  QVariantMap mCurrentParameters;
  qz::qzCamera mTargetCamera;
  Dialogs mDialogs;
};

} // namespace kv::client
