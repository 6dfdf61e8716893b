#pragma once

#include <LumerisWidgets/GenericTools.h>
#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QByteArray>
#include <QPointer>

#include <memory>

class QMenu;

namespace kv::asset {
class Container;
class Session;
} // namespace kv::asset

namespace kv::client {

namespace impl {
struct CameraToolForm;
}
class CameraModel;
class DrawingModel;
struct ServicesInterface;

/// The tool of one camera content of a task, the camera of the slide
/// being edited: its thumbnail, kept to the panel's width with its aspect
/// ratio, and buttons that store the current view into it, move the view
/// to it, export a picture of it and switch the editing of its sketch. Its
/// context menu copies, pastes into and clears the sketch of the camera.
/// The camera and its sketch are looked up again on each use and never
/// kept. Session and services are not owned; a session destroyed while
/// bound leaves the tool unbound. GUI thread only.
class LUMERISWIDGETS_EXPORT CameraTool : public GenericTools {
  Q_OBJECT
public:
  CameraTool(ServicesInterface* services, const QString& internalName, const QString& name,
             QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CameraTool() override;

  QWidget* getHeader() override;
  QWidget* getContent() override;

  /// Binds the tool to the camera of that id in that task of the session
  /// (a null session and empty ids unbind it).
  void setActiveCameraId(const kv::asset::Session* session, const QByteArray& taskContainerId,
                         const QByteArray& cameraId);

protected:
  kv::asset::Container* editTaskContainer() const;
  CameraModel* getCameraModel() const;
  DrawingModel* getDrawingModel() const;
  /// The entries of the context menu for the bound camera; none without.
  void fillContextMenu(QMenu& menu);
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

protected slots:
  void onThumbnailReady();
  void on_cameraButton_clicked();
  void on_gotoButton_clicked();
  void on_refreshButton_clicked();
  void on_exportButton_clicked();
  void on_editButton_toggled(bool pChecked);
  void onEditor2DEditableChanged(bool allowed);
  void onClearSketch();

private:
  /// Keeps the thumbnail within the width less the panel's margins.
  void fitThumbnail(int width);

  std::unique_ptr<impl::CameraToolForm> mUi;
  ServicesInterface* mServices;
  /// Not owned; null once the session is destroyed, so a closed session is
  /// never read and never taken for a new one at the same address.
  QPointer<const kv::asset::Session> mSession;
  QByteArray mTaskContainerId;
  QByteArray mCameraId;
};

} // namespace kv::client
