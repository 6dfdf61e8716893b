#pragma once

#include <LumerisTasks/LumerisTasksExport.h>
#include <LumerisTasks/SlideModel.h>

#include <LumerisWidgets/GenericContentContainer.h>

#include <TaskCore/AssetIds.h>

#include <QPointer>
#include <QWidget>

class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kv::client {

class AnnotationTool;
class CameraTool;
class ColorTool;
class CommentaryTool;
class CutPlaneTool;
class ConfigurationTool;
class GenericMoveReceiver;
class GenericTools;
class LegendTool;
class PresentationModel;
class PresentationTask;
class SlideWidget;
class ToolsContainer;
class VisibilityTool;
class WidgetBuilder;

/// The task panel of a presentation: the slides as a vertical strip of
/// cards with the presentation-wide buttons above it, or, while one slide
/// is open for editing, a header with its name above the review tools of
/// that slide. Every document change goes through the viewer's named
/// actions, so each is undoable; the panel follows the documents' signals.
///
/// Owned by its presentation task, which must outlive it; the builder's
/// shared tools and the services are not owned. GUI thread only.
class LUMERISTASKS_EXPORT PresentationContainer : public QWidget,
                                                  public GenericContentContainer<SlideModel> {
  Q_OBJECT

public:
  /// The drag and clipboard type of slides.
  static constexpr const char* cSlideMimeType = "application/x-com.3davavi:slide";

  PresentationContainer(WidgetBuilder* builder, ServicesInterface* services, PresentationTask* task,
                        QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~PresentationContainer() override;

  /// Points the panel at a task container of the session and rebuilds the
  /// strip; the same pair changes nothing.
  void setPresentationModelId(kv::asset::Session* session, const QByteArray& containerId);
  /// Registers the tools and points them at the active view state, or
  /// resets and unregisters them.
  void setActive(bool active);
  QByteArray getPresentationModelId() const;
  /// The presentation list of the task container, or null.
  PresentationModel* getPresentationModel() const;
  /// The ratio the export captures slides at: the presentation's, or the
  /// 3D view's when it is not set; -1 when neither is usable.
  float getExportRatio() const;
  /// The account's default export folder; the documents folder when there
  /// is no such account.
  QString getExportStartFolder() const;

  /// The panel's commentary tool, which slide cards show in their pop-up.
  CommentaryTool* getCommentaryTool() const { return mCommentaryTool; }
  /// The panel's annotation tool, which follows the edited slide.
  AnnotationTool* getAnnotationTool() const { return mAnnotationTool; }
  /// The slide cards placed in the strip, in the order they were placed
  /// (the strip's layout holds them in presentation order). Lent by the
  /// widget builder; none without a builder that makes slide cards.
  const std::vector<SlideWidget*>& getSlideCards() const { return mCards; }

  void onContentClicked() override;
  void activeContent(const QByteArray& id) override;

public slots:
  void setBlackFrameVisible(bool visible);
  void onSlideModelAdded(const kv::asset::tContentId& id);
  void onSlideModelMoved(const kv::asset::tContentId& id);
  void onSlideModelRemoved(const kv::asset::tContentId& id);
  void onSlideNameChanged(const QString& name);
  void onEditingSlideIdChanged(const kv::asset::tContentId& id);
  void on_newSlideButton_clicked();
  void on_backButton_clicked();
  void on_exportSlideShowButton_clicked();
  void on_slideNameEdit_editingFinished();
  void on_confButton_clicked();
  void onEditAspectRatio();
  void onMove(int from, int to);
  void onClone(const kv::asset::tContentId& id, int to);
  void onDrop(QDropEvent* event);
  void onExportFinished();
  void onExportCanceled();
  void recomputeScrollAreaViewport();
  void updateConfButton();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  /// Fills the strip's context menu for a right click `y` pixels below the
  /// strip's top: pasted slides go first when it is within the header.
  void fillStripMenu(QMenu& menu, int y, Qt::KeyboardModifiers modifiers);

private:
  void buildForm();
  kal::kalActionManager* actionManager() const;
  /// The named action as `Action`, or null.
  template <class Action> Action* action(const char* name) const;
  std::vector<GenericTools*> tools() const;
  /// The card's signals undone, the card pointed at nothing and lent back to
  /// the builder, pooled under the strip for the panel's next cards.
  void giveBack(SlideWidget* card);
  /// Where the slide stands in the presentation list, clamped to the cards
  /// the strip holds.
  int stripIndexOf(const QByteArray& slideId) const;

  WidgetBuilder* mBuilder;
  std::unique_ptr<GenericMoveReceiver> mMoveReceiver;
  VisibilityTool* mVisibilityTool = nullptr;
  CameraTool* mCameraTool = nullptr;
  LegendTool* mLegendTool = nullptr;
  ConfigurationTool* mConfigurationTool = nullptr;
  ColorTool* mColorTool = nullptr;
  CutPlaneTool* mCutPlaneTool = nullptr;
  CommentaryTool* mCommentaryTool = nullptr;
  AnnotationTool* mAnnotationTool = nullptr;
  PresentationTask* mTask;
  QFrame* mBlackFrame = nullptr;
  std::vector<SlideWidget*> mCards;
  bool mActive = false;

  QWidget* mSlideFrames = nullptr;
  QWidget* mHeaderDropFrame = nullptr;
  QPushButton* mConfButton = nullptr;
  QScrollArea* mScrollArea = nullptr;
  QWidget* mSlidesFrame = nullptr;
  QVBoxLayout* mSlidesLayout = nullptr;
  QWidget* mEditSlideFrame = nullptr;
  QLineEdit* mSlideNameEdit = nullptr;
  ToolsContainer* mToolContainer = nullptr;
  /// The slide whose name the header follows.
  QPointer<SlideModel> mFollowedSlide;
};

} // namespace kv::client
