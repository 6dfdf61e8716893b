#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <TaskCore/AssetIds.h>
#include <TaskCore/TaskDescriptor.h>
#include <TaskCore/TaskInterface.h>

#include <KalKernel/kalResizeInterface.h>

#include <Wm4/Vector2.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace kv::drawing::model {
class PrimitiveModel;
}

namespace kv::client {

class KevraneTaskLibrary;
class LegendModel;
class PresentationContainer;
class PresentationModel;
class PresentationSettingsModel;
class ServicesInterface;
class SlideModel;

/// Slide ids in selection order.
using tSlideIds = std::vector<kv::asset::tContentId>;

/// The task of a container of type "PresentationTask": an ordered list of
/// slides, each a stored view state. While active it shows the presentation
/// panel, fixes the 3D area to the presentation's aspect ratio, applies the
/// view state of the first selected slide to the context and draws that
/// slide's legend over the 3D view.
///
/// The served container owns the contents the task points at. Created by
/// Factory, owned by the library; it owns its panel and the legend drawing.
/// GUI thread only.
class LUMERISTASKS_EXPORT PresentationTask : public kv::asset::TaskInterface,
                                             public kal::kalResizeInterface {
  Q_OBJECT

public:
  static constexpr const char* cTaskType = "PresentationTask";
  static constexpr const char* cTaskVersion = "1.1";
  /// The action that creates a slide with its view-state contents.
  static constexpr const char* cCreateSlideAction = "CreateSlideModelAction";
  /// Width of the legend's drawing canvas, in sketch units.
  static constexpr int cCanvasWidth = 1920;

  /// `library` may be null for an instance that only answers questions.
  PresentationTask(kv::asset::Container* container, KevraneTaskLibrary* library);
  /// Deletes the panel, takes the legend drawing back from the sketch
  /// controller, stops listening to resizes and removes the container's
  /// visual context when this task's factory created it.
  ~PresentationTask() override;

  static kv::asset::TaskDescriptor GetTaskDescriptor();
  /// The task of a container at version "1.1", or of a new one (which it
  /// fills with a first slide, the list and the settings); null when the
  /// container does not fit or its visual context already exists.
  static kv::asset::TaskInterface* Factory(kv::asset::Container* container,
                                           KevraneTaskLibrary* library);

  /// Appends the "presentation" profile kind.
  void getExportProfilBuilders(tExportProfilBuilders& builders) const override;

  /// Makes `ids` the selection (first one applied to the context) unless
  /// they are the current selection and `force` is false. An empty
  /// selection brings back the presentation's own visual context.
  void setSelectedSlides(const tSlideIds& ids, bool force);
  /// Opens `id` for editing (empty: none); the same id changes nothing.
  void setActiveSlide(const kv::asset::tContentId& id);
  const tSlideIds& getSelectedSlideIds() const;
  const kv::asset::tContentId& getEditingSlideId() const;
  /// The presentation's applicable configuration; empty without settings.
  QByteArray getApplicableConfId() const;
  /// (-1, 1), not set, without settings.
  Wm4::Vector2<int> getAspectRatio() const;
  /// Stores the ratio in the settings and fixes the 3D area to it (a ratio
  /// that is not set frees it).
  void setAspectRatio(int width, int height);
  /// The first presentation list of the container, or null.
  PresentationModel* getPresentationModel() const;
  /// The drawing of the active legend; null before the first activation.
  kv::drawing::model::PrimitiveModel* getLegendDrawing() const;
  /// The panel; null before the first activation.
  PresentationContainer* getPanel() const;
  ServicesInterface* getServices() const;

  void onResize(int width, int height) override;
  /// "Edit annotation properties" while annotations of the panel's
  /// annotation tool are selected.
  void addContextMenuActions(QMenu* menu, const QPoint& position) const override;

signals:
  void activeSlideIdsChanged(const tSlideIds& ids);
  void editingSlideIdChanged(const kv::asset::tContentId& id);

public slots:
  void onActiveLegendIdChanged(const kv::asset::tContentId& pLegendId);
  void onColorsModelChanged();
  void showDescription();
  /// Rebuilds the legend drawing for the active legend and the view size,
  /// and hands it to the sketch controller.
  void generateDrawing();
  /// Opens the properties of the annotation tool's selected annotations.
  void showAnnotationProperties();

protected:
  void onTaskActiveChanged(bool active) override;

private:
  void fillNewContainer();
  SlideModel* slide(const QByteArray& id) const;
  LegendModel* activeLegend() const;
  /// Connects (or disconnects) the legend's signals to this task.
  void followLegend(LegendModel* legend, bool follow);
  /// Hands `drawing` (null: none) to the sketch controller, if any.
  void handLegendDrawing(kv::drawing::model::PrimitiveModel* drawing);
  /// Draws the colour entries and the title of `legend` into the drawing.
  void drawLegend(const LegendModel& legend);

  KevraneTaskLibrary* mLibrary;
  std::unique_ptr<PresentationContainer> mPanel;
  tSlideIds mSelectedSlideIds;
  kv::asset::tContentId mEditingSlideId;
  PresentationSettingsModel* mSettings = nullptr;
  kv::asset::tContentId mActiveLegendId;
  std::unique_ptr<kv::drawing::model::PrimitiveModel> mLegendDrawing;
  tSlideIds mSavedSelection;
  QString mLastDescription;
  bool mDescriptionShown = false;
  /// Whether the sketch controller was last given the legend drawing.
  bool mDrawingHanded = false;
  /// Whether the factory created the container's visual context.
  bool mOwnsVisualContext = false;
};

} // namespace kv::client
