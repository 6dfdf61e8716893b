#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <LumerisTasks/PressTimer.h>

#include <LumerisWidgets/ContentContainerUserInterface.h>

#include <TaskCore/AssetIds.h>

#include <QPoint>
#include <QWidget>

#include <memory>

class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace kv::asset {
class Container;
class Session;
} // namespace kv::asset

namespace kv::client {

class AnnotationModel;
class ApplicableConf;
class CameraModel;
class ColorsModel;
class CutPlanes;
class DrawingModel;
class GenericMoveEmitter;
class GenericTools;
class LegendModel;
class SlideModel;
class VisibilityModel;
struct ServicesInterface;

/// One card of the presentation panel's slide strip: the slide's name and
/// thumbnail, nine qualifier buttons telling which parts of its view state
/// are filled and opening the matching tool in the builder's pop-up, and
/// the mouse handling that selects, opens, renames and drags the slide and
/// places dropped slides before or after it. Changes go through the panel
/// and the viewer's named actions only.
///
/// Pooled by the widget builder; the services, session and panel are not
/// owned and must outlive the card or be unset first. GUI thread only.
class LUMERISTASKS_EXPORT SlideWidget : public QWidget, public ContentContainerUserInterface {
  Q_OBJECT

public:
  SlideWidget(ServicesInterface* services, QWidget* parent = nullptr,
              Qt::WindowFlags flags = Qt::WindowFlags());
  ~SlideWidget() override;

  /// The builder's factory: a new card without parent.
  static QWidget* WidgetFactory(ServicesInterface* services, void* userData);

  /// Points the card at a slide; a null session and empty ids: at nothing.
  void setSlideModelId(kv::asset::Session* session, const QByteArray& taskContainerId,
                       const QByteArray& slideId);
  const QByteArray& getSlideModelId() const { return mSlideId; }
  void setContentContainerInterface(ContentContainerInterface* container) override;
  void setMoveEmitterScrollArea(QScrollArea* scrollArea);
  /// Resets what the card shows of its last slide before it is pooled.
  void onWidgetReturnedToBuilder();
  /// Test seam: the clock of the press timer (null: the steady clock).
  void setClock(PressTimer::tClock clock) { mPressTime.setClock(std::move(clock)); }

signals:
  void showDropFrame(int position);
  void move(int from, int to);
  void clone(const kv::asset::tContentId& id, int to);

public slots:
  void onSlideSelectedChanged();
  void on_removeButton_clicked();
  void updateQualifiers();
  void fillUi();
  /// A drop from the move emitter; `correction` is 1 on the card's lower
  /// half. Drops whose payload is not exactly one slide id are ignored.
  void onDrop(QDropEvent* event, int correction);
  void onSlideNameChanged(const QString& name);
  void updateNameElision();
  void on_slideNameEdit_editingFinished();
  void onSketchEditChanged(bool editable);
  void onEditor2DEditableChanged(bool editable);
  void on_filterButton_clicked();
  void on_cameraButton_clicked();
  void on_sketchButton_clicked();
  void on_colorButton_clicked();
  void on_legendButton_clicked();
  void on_commentaryButton_clicked();
  void on_cutPlaneButton_clicked();
  void on_annotationButton_clicked();
  void on_confButton_clicked();
  void onPopupToolContainerVisibleChanged(bool visible);
  void editSlide();
  void gotoSlideCamera();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void connectQualifiers(bool connect);

private:
  struct Form;

  kv::asset::Container* editTaskContainer() const;
  SlideModel* getSlideModel() const;
  CameraModel* getCameraModel() const;
  VisibilityModel* getVisibilityModel() const;
  ColorsModel* getColorsModel() const;
  CutPlanes* getCutPlanes() const;
  AnnotationModel* getAnnotationModel() const;
  ApplicableConf* getApplicableConf() const;
  LegendModel* getLegendModel() const;
  DrawingModel* getDrawingModel() const;
  void selectFirst();
  void click(Qt::KeyboardModifiers modifiers);
  bool nameEditRelease(QMouseEvent* event);
  void startDrag();
  void showContextMenu(QContextMenuEvent* event);
  void showPopupTool(GenericTools* tool, QPushButton* button);

  std::unique_ptr<Form> mForm;
  std::unique_ptr<GenericMoveEmitter> mMoveEmitter;
  ServicesInterface* mServices;
  kv::asset::Session* mSession = nullptr;
  ContentContainerInterface* mContentContainer = nullptr;
  QByteArray mTaskContainerId;
  QByteArray mSlideId;
  QPoint mPressPosition;
  PressTimer mPressTime;
  bool mDoubleClicked = false;
};

} // namespace kv::client
