/*
 * Runs the presentation task: it fills or checks the container, shows the panel, and keeps the
 * shared context, the status message and the drawn legend in step with the selected slide. Factory
 * builds the task, and the first activation creates its panel. Selecting a slide passes its
 * content ids to the context, whose activeLegendIdChanged signal comes back here so that the
 * legend is followed. Changes to that legend, its title or its colours, and view resizes, rebuild
 * mLegendDrawing, which is lent to the sketch controller. The selected slides and the slide being
 * edited are separate states.
 */
#include <LumerisTasks/PresentationTask.h>

#include <LumerisTasks/AnnotationTool.h>
#include <LumerisTasks/KevraneTaskLibrary.h>
#include <LumerisTasks/PresentationContainer.h>
#include <LumerisTasks/PresentationModel.h>
#include <LumerisTasks/PresentationProfilModel.h>
#include <LumerisTasks/PresentationSettingsModel.h>
#include <LumerisTasks/SlideModel.h>

#include <Drawing/DrawingController.h>
#include <Drawing/ImageResourceId.h>
#include <Drawing/PrimitiveImage.h>
#include <Drawing/PrimitiveModel.h>
#include <Drawing/PrimitiveRectangle.h>
#include <Drawing/PrimitiveText.h>
#include <KalKernel/kalActionManager.h>
#include <LumerisWidgets/WidgetBuilder.h>
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/LegendModel.h>
#include <TaskCore/ServicesInterface.h>

#include <qzGlView/qzQtUtils.h>

#include "ExportProfilOnlyBuilder.h"
#include "TaskServices.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMenu>
#include <QFontMetrics>
#include <QPixmap>
#include <QSize>

#include <algorithm>

namespace kv::client {

namespace {

constexpr int cStatusClearMs = 1750;
constexpr const char* cCheckerIcon = ":/icons/icons/checker.png";
constexpr const char* cUndefinedIcon = ":/icons/icons/undefined.png";

// Legend box layout, in canvas units.
constexpr int cMargin = 28;
constexpr int cRowHeight = 66;
// Added once to the rows: two buckets give a box 66 * 2 + 38 = 170 high.
constexpr int cBoxExtra = 38;
constexpr int cNameExtra = 18;
constexpr int cNameMax = 628;
constexpr int cBoxSide = 122;
// Equals cNameMax + cBoxSide, 628 + 122, so the box reaches this width when a name reaches its own
// limit.
constexpr int cBoxMax = 750;
constexpr int cSwatch = 48;
constexpr int cTextOffset = 94;
constexpr int cTitleExtra = 12;
constexpr int cTitleBottomGap = 40;

using taskservices::ContextOf;

GuiServicesInterface* GuiOf(const KevraneTaskLibrary* library) {
  ServicesInterface* services = taskservices::ServicesOf(library);
  return services ? services->mGuiServices : nullptr;
}

kv::drawing::controller::DrawingController* SketchControllerOf(const KevraneTaskLibrary* library) {
  GuiServicesInterface* gui = GuiOf(library);
  return gui ? gui->getDrawingController() : nullptr;
}

/// The picture as a container resource named the way sketches name theirs.
QByteArray AddPictureResource(kv::asset::Container* container, const char* path) {
  // The PNG bytes are stored under the id that is returned, so an image primitive can refer to the
  // picture by that id. Without a container the id is still returned, but nothing is stored.
  const QPixmap picture(QString::fromLatin1(path));
  const QByteArray id = kv::drawing::controller::ImageResourceId::fromPixmap(picture);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  if (container) container->addResource(id, png);
  return id;
}

// The drawing takes primitives as variant maps, so drawLegend can build them as locals and let
// them go out of scope.
QVariantMap Stored(const kv::drawing::model::PrimitiveInterface& primitive) {
  QVariantMap map;
  primitive.toQVariantMap(map);
  return map;
}

/// The origin of a box `width` wide (or `height` high) for the dock bits;
/// later bits win.
int DockX(int anchors, int left, int right, int width) {
  // With left -500, right 499 and width 240, docking left gives -472, centre gives -120 and right
  // gives 499 - 240 - 28 = 231. No horizontal bit gives 0.
  int x = 0;
  if (anchors & LegendModel::ANCHOR_LEFT) x = left + cMargin;
  if (anchors & LegendModel::ANCHOR_HCENTER) x = -width / 2;
  if (anchors & LegendModel::ANCHOR_RIGHT) x = right - width - cMargin;
  return x;
}

// The gap at the bottom is a parameter because the colour box keeps cMargin there and the title
// keeps cTitleBottomGap. With bottom 499, a title 20 high starts at 499 - 20 - 40 = 439.
int DockY(int anchors, int top, int bottom, int height, int bottomGap) {
  int y = 0;
  if (anchors & LegendModel::ANCHOR_TOP) y = top + cMargin;
  if (anchors & LegendModel::ANCHOR_VCENTER) y = 0;
  if (anchors & LegendModel::ANCHOR_BOTTOM) y = bottom - height - bottomGap;
  return y;
}

} // namespace

PresentationTask::PresentationTask(kv::asset::Container* container, KevraneTaskLibrary* library)
    : kv::asset::TaskInterface(container), mLibrary(library) {}

// The panel goes first, as it was built with a pointer to this task. The later steps withdraw what
// outside objects still hold of it. This also runs for a task that Factory gives up, so each step
// must cope with things that were not set up.
PresentationTask::~PresentationTask() {
  if (mPanel) mPanel->setActive(false);
  mPanel.reset();
  // The sketch controller must not keep drawing a legend that goes now.
  if (mDrawingHanded) handLegendDrawing(nullptr);
  if (GuiServicesInterface* gui = GuiOf(mLibrary)) gui->removeResizeListener(this);
  // Only a task whose claim succeeded removes the visual context; one whose claim failed leaves it
  // alone.
  if (mOwnsVisualContext) {
    if (ContextInterface* context = ContextOf(mLibrary))
      context->removeVisualContext(getContainerId());
  }
}

kv::asset::TaskDescriptor PresentationTask::GetTaskDescriptor() {
  kv::asset::TaskDescriptor descriptor;
  descriptor.mTaskType = QString::fromLatin1(cTaskType);
  descriptor.mVersion = QString::fromLatin1(cTaskVersion);
  descriptor.mDisplayName = QCoreApplication::translate("", "Presentation");
  descriptor.mColor = QStringLiteral("lightseagreen");
  descriptor.mIconPath = QStringLiteral(":/taskIcons/TaskIcons/presentationType.png");
  return descriptor;
}

// The unique_ptr owns the task until release(), so a return of nullptr after its creation runs the
// destructor. An empty version marks a container that is still to be filled, and a version other
// than cTaskVersion is refused before the container is changed.
kv::asset::TaskInterface* PresentationTask::Factory(kv::asset::Container* container,
                                                    KevraneTaskLibrary* library) {
  if (!container) return nullptr;
  auto task = std::make_unique<PresentationTask>(container, library);
  const QString& version = container->getApplicationVersion();
  if (!version.isEmpty() && version != QLatin1String(cTaskVersion)) return nullptr;
  if (version.isEmpty()) task->fillNewContainer();

  if (!taskservices::ClaimVisualContext(library, container->getContainerId())) return nullptr;
  // Set right after the claim, so that a failure further down gives the context back through the
  // destructor.
  task->mOwnsVisualContext = true;
  const auto settings = container->getContentsOfType<PresentationSettingsModel>();
  // Exactly one settings object is accepted, whether it was loaded or just made by
  // fillNewContainer. None or two would leave mSettings without a clear choice.
  if (settings.size() != 1) return nullptr;
  task->mSettings = settings.front();
  return task.release();
}

// Factory calls this only for a container without a version. Setting the version here keeps a
// later Factory call from filling the same container again.
void PresentationTask::fillNewContainer() {
  kv::asset::Container* container = editContainer();
  ServicesInterface* services = taskservices::ServicesOf(mLibrary);
  CommonServicesInterface* common = services ? services->mCommonServices : nullptr;
  container->setName(QCoreApplication::translate("PresentationTask", "Presentation task"));
  container->setDescription(QCoreApplication::translate(
      "PresentationTask", "Presentation task is used to create slides."));
  container->setApplicationVersion(QString::fromLatin1(cTaskVersion));
  auto* presentation = new PresentationModel();
  container->addContent(presentation, nullptr, false);

  // The first slide comes from the registered create action. Without the manager or the action the
  // list starts empty, which onTaskActiveChanged answers with an empty selection.
  kal::kalActionManager* manager = common ? common->getActionManager() : nullptr;
  if (auto* create = manager ? dynamic_cast<CreateAction<SlideModel>*>(
                                   manager->getActionByName(cCreateSlideAction))
                             : nullptr) {
    // The action is found by name and knows nothing of this container, so its targets must be set
    // before trigger(). It gets only the id of the list, which is why the list was added to the
    // container first.
    create->mContainer = container;
    create->mListId = presentation->getContentId();
    create->mServices = services;
    create->mUndoable = false;
    create->trigger();
  }

  auto* settings = new PresentationSettingsModel();
  container->addContent(settings, nullptr, false);
  mSettings = settings;
  // The default is optional: without common services, or when the default is missing or refused,
  // the ratio stays unset.
  if (common)
    settings->setAspectRatioFromDefaults(
        common->getDefaultSettings(QString::fromLatin1(cTaskType)));
  auto* applicableConf = new ApplicableConf();
  container->addContent(applicableConf, nullptr, false);
  // The two contents are tied by id only. This is the configuration that applies when a slide has
  // none of its own.
  settings->setApplicableConfId(applicableConf->getContentId());
}

void PresentationTask::getExportProfilBuilders(tExportProfilBuilders& builders) const {
  builders.emplace_back(PresentationProfilModel::cProfilType,
                        new ExportProfilOnlyBuilder<PresentationProfilModel>());
}

// Takes the first list if there are several; null when there is no container or no list.
PresentationModel* PresentationTask::getPresentationModel() const {
  kv::asset::Container* container = editContainer();
  if (!container) return nullptr;
  const auto lists = container->getContentsOfType<PresentationModel>();
  return lists.empty() ? nullptr : lists.front();
}

SlideModel* PresentationTask::slide(const QByteArray& id) const {
  kv::asset::Container* container = editContainer();
  return container && !id.isEmpty() ? container->getContent<SlideModel>(id) : nullptr;
}

// Looked up by id on each call instead of being kept as a pointer, so callers must expect null
// once the legend is gone.
LegendModel* PresentationTask::activeLegend() const {
  kv::asset::Container* container = editContainer();
  return container && !mActiveLegendId.isEmpty()
             ? container->getContent<LegendModel>(mActiveLegendId)
             : nullptr;
}

kv::drawing::model::PrimitiveModel* PresentationTask::getLegendDrawing() const {
  return mLegendDrawing.get();
}

PresentationContainer* PresentationTask::getPanel() const { return mPanel.get(); }

ServicesInterface* PresentationTask::getServices() const {
  return taskservices::ServicesOf(mLibrary);
}

const tSlideIds& PresentationTask::getSelectedSlideIds() const { return mSelectedSlideIds; }

const kv::asset::tContentId& PresentationTask::getEditingSlideId() const { return mEditingSlideId; }

QByteArray PresentationTask::getApplicableConfId() const {
  return mSettings ? mSettings->getApplicableConfId() : QByteArray();
}

Wm4::Vector2<int> PresentationTask::getAspectRatio() const {
  // Without settings this is the unset ratio, which RatioOf maps to cNoRatio.
  return mSettings ? mSettings->getAspectRatio() : Wm4::Vector2<int>(-1, 1);
}

// The settings ignore an unchanged ratio, but the widget is told each time. A part of zero or less
// reaches the widget as cNoRatio.
void PresentationTask::setAspectRatio(int width, int height) {
  const Wm4::Vector2<int> ratio(width, height);
  if (mSettings) mSettings->setAspectRatio(ratio);
  if (GuiServicesInterface* gui = GuiOf(mLibrary))
    gui->setCentralWidgetAspectRatio(PresentationSettingsModel::RatioOf(ratio));
}

// The controller only borrows the drawing and mLegendDrawing stays its owner, so null has to be
// handed over before the drawing is destroyed. The flag changes only when there was a controller
// to tell.
void PresentationTask::handLegendDrawing(kv::drawing::model::PrimitiveModel* drawing) {
  if (auto* controller = SketchControllerOf(mLibrary)) {
    controller->setLegendModel(drawing);
    mDrawingHanded = drawing != nullptr;
  }
}

void PresentationTask::onTaskActiveChanged(bool active) {
  ContextInterface* context = ContextOf(mLibrary);
  GuiServicesInterface* gui = GuiOf(mLibrary);
  if (active) {
    // Panel, drawing and connection are made once and survive deactivation. Connecting outside
    // this block would add one more connection per activation, and a legend change would then be
    // handled several times.
    if (!mPanel) {
      mPanel = std::make_unique<PresentationContainer>(WidgetBuilder::GetWidgetBuilder(),
                                                       getServices(), this);
      mLegendDrawing = std::make_unique<kv::drawing::model::PrimitiveModel>();
      if (context)
        connect(context, &ContextInterface::activeLegendIdChanged, this,
                &PresentationTask::onActiveLegendIdChanged);
    }
    if (context) {
      context->setActiveVisualContextId(getContainerId());
      context->setActiveTaskWidget(mPanel.get());
      context->setActiveObjectGroup(QByteArray());
      context->setActiveVisibility(QByteArray(), true);
      context->setActiveApplicableConfId(getApplicableConfId());
    }
    if (gui) {
      gui->setCentralWidgetAspectRatio(PresentationSettingsModel::RatioOf(getAspectRatio()));
      handLegendDrawing(mLegendDrawing.get());
      gui->addResizeListener(this);
    }
  } else {
    if (gui) {
      // Takes back what activation gave to the GUI, so that an inactive task neither hears of
      // resizes nor keeps its ratio and legend on the view.
      gui->removeResizeListener(this);
      gui->setCentralWidgetAspectRatio(PresentationSettingsModel::cNoRatio);
      handLegendDrawing(nullptr);
    }
    if (mLegendDrawing) mLegendDrawing->clear();
  }
  // No panel means that the task has not been active yet, so there is nothing to hide or save.
  if (!mPanel) return;
  if (active) {
    mPanel->setPresentationModelId(context ? context->editSession(false) : nullptr,
                                   getContainerId());
    mPanel->setActive(true);
    // Coming back restores the selection saved on leaving. With none saved the first slide is
    // taken, and an empty list gives an empty selection.
    tSlideIds selection;
    PresentationModel* presentation = getPresentationModel();
    if (presentation && !presentation->getContentList().empty()) {
      selection = mSavedSelection;
      if (selection.empty()) selection.push_back(presentation->getContentList().front());
    }
    setSelectedSlides(selection, false);
    setActiveSlide(QByteArray());
    mPanel->show();
  } else {
    // Must come before setSelectedSlides empties mSelectedSlideIds below, or the next activation
    // would find nothing to restore.
    mSavedSelection = mSelectedSlideIds;
    mPanel->hide();
    mPanel->setPresentationModelId(nullptr, QByteArray());
    mPanel->setActive(false);
    setSelectedSlides(tSlideIds(), false);
    setActiveSlide(QByteArray());
  }
}

// Marks the slides, then points the context at the first id only, so a selection of several slides
// still shows one of them. An unchanged selection returns early unless force is set, which applies
// the slide's contents to the context again.
void PresentationTask::setSelectedSlides(const tSlideIds& ids, bool force) {
  if (ids == mSelectedSlideIds && !force) return;
  mSelectedSlideIds = ids;
  if (PresentationModel* presentation = getPresentationModel()) {
    for (const QByteArray& id : presentation->getContentList()) {
      if (SlideModel* each = slide(id))
        each->setSelected(std::find(ids.begin(), ids.end(), id) != ids.end());
    }
  }
  ContextInterface* context = ContextOf(mLibrary);
  GuiServicesInterface* gui = GuiOf(mLibrary);
  // With nothing selected the context returns to the container's own id and configuration, and the
  // remaining ids are emptied so that nothing of the last slide stays active.
  if (ids.empty()) {
    if (context) {
      context->setActiveVisualContextId(getContainerId());
      context->setActiveVisibility(QByteArray(), false);
      context->setActiveColorsModel(QByteArray(), true);
      context->setActiveCutPlanesId(QByteArray());
      context->setActiveAnnotationId(QByteArray(), false);
      context->setEditingCutPlaneId(QByteArray());
      context->setActiveCameraId(QByteArray(), false);
      context->setActiveApplicableConfId(getApplicableConfId());
      context->setActiveLegendId(QByteArray());
    }
    if (gui) gui->showStatusMessage(QString(), cStatusClearMs);
    if (mLegendDrawing) mLegendDrawing->clear();
  } else if (SlideModel* first = slide(ids.front()); first && context) {
    kv::asset::Container* container = editContainer();
    // A slide is its own visual context under its content id, where the empty selection uses the
    // container id.
    context->setActiveVisualContextId(first->getContentId());
    context->setActiveVisibility(first->getVisibilityId(), false);
    context->setActiveColorsModel(first->getColorsId(), true);
    context->setActiveCutPlanesId(first->getCutPlanesId());
    context->setActiveAnnotationId(first->getAnnotationId(), false);
    context->setActiveCameraId(first->getCameraId(), false);
    // When this changes the active legend, the context's signal runs onActiveLegendIdChanged,
    // which sets the mActiveLegendId that generateDrawing reads below.
    context->setActiveLegendId(first->getLegendId());
    if (auto* conf = container->getContent<ApplicableConf>(first->getApplicableConfId())) {
      // A slide's configuration counts only if it holds something; an empty one falls back to the
      // one named in the settings.
      if (conf->getApplicableConf().empty()) {
        context->setActiveApplicableConfId(QByteArray());
        context->setActiveApplicableConfId(getApplicableConfId());
      } else {
        context->setActiveApplicableConfId(first->getApplicableConfId());
      }
    }
    if (auto* camera = container->getContent<CameraModel>(first->getCameraId())) camera->moveTo();
    auto* legend = container->getContent<LegendModel>(first->getLegendId());
    if (gui && legend &&
        legend->getLegendConfiguration().testFlag(LegendModel::LEGEND_DESCRIPTION)) {
      gui->showStatusMessage(QString(), 0);
      gui->showStatusMessage(first->getDescription(), 0);
    }
    generateDrawing();
  }
  emit activeSlideIdsChanged(mSelectedSlideIds);
}

// An id starts editing that slide and also makes it the whole selection; an empty id ends editing
// and leaves the selection as it is. An id that finds no slide gets the same context as an empty
// one.
void PresentationTask::setActiveSlide(const kv::asset::tContentId& id) {
  if (id == mEditingSlideId) return;
  // Set before the selection changes, so a listener of activeSlideIdsChanged that asks for the
  // editing slide gets the new one.
  mEditingSlideId = id;
  ContextInterface* context = ContextOf(mLibrary);
  if (!id.isEmpty()) {
    setSelectedSlides(tSlideIds{id}, false);
    if (SlideModel* edited = slide(id)) {
      if (context) {
        // setSelectedSlides may have returned early because the slide was already the selection,
        // so the ids are passed again. The annotation goes with true here, where the other calls
        // in this class pass false.
        context->setActiveVisibility(edited->getVisibilityId(), false);
        context->setActiveColorsModel(edited->getColorsId(), true);
        context->setActiveCutPlanesId(edited->getCutPlanesId());
        context->setActiveAnnotationId(edited->getAnnotationId(), true);
        context->setActiveCameraId(edited->getCameraId(), false);
        context->setActiveObjectGroup(QByteArray());
      }
      emit editingSlideIdChanged(id);
      return;
    }
  }
  if (context) {
    context->setActiveVisibility(QByteArray(), true);
    context->setActiveColorsModel(QByteArray(), true);
    context->setActiveAnnotationId(QByteArray(), false);
    context->setActiveCutPlanesId(QByteArray());
    context->setEditingCutPlaneId(QByteArray());
    context->setActiveCameraId(QByteArray(), false);
    context->setActiveObjectGroup(QByteArray());
  }
  emit editingSlideIdChanged(id);
}

// Connects this task to what the legend drawing depends on, or disconnects it. Both directions
// look the objects up through the legend's ids, so the old legend must be released while it can
// still be found.
void PresentationTask::followLegend(LegendModel* legend, bool follow) {
  kv::asset::Container* container = editContainer();
  if (!legend || !container) return;
  auto* notable = container->getContent<kv::asset::Notable>(legend->getNotableContentId());
  auto* colors = container->getContent<ColorsModel>(legend->getColorsContentId());
  if (!follow) {
    if (notable) disconnect(notable, nullptr, this, nullptr);
    if (colors) {
      disconnect(colors, nullptr, this, nullptr);
      // The buckets were connected one by one in onColorsModelChanged, so disconnecting the
      // colours model alone would leave them triggering redraws.
      for (const QByteArray& id : colors->getContentList()) {
        if (auto* bucket = container->getContent<ColorBucketModel>(id))
          disconnect(bucket, nullptr, this, nullptr);
      }
    }
    disconnect(legend, nullptr, this, nullptr);
    return;
  }
  if (notable) {
    connect(notable, &kv::asset::Notable::nameChanged, this, &PresentationTask::generateDrawing);
    connect(notable, &kv::asset::Notable::descriptionChanged, this,
            &PresentationTask::showDescription);
  }
  if (colors) {
    connect(colors, &ColorsModel::added, this, &PresentationTask::onColorsModelChanged);
    connect(colors, &ColorsModel::deleted, this, &PresentationTask::onColorsModelChanged);
    // Called directly because buckets already in the list send no added signal; it connects them
    // and draws the legend as well.
    onColorsModelChanged();
  }
  connect(legend, &LegendModel::configurationChanged, this, &PresentationTask::generateDrawing);
  connect(legend, &LegendModel::configurationChanged, this, &PresentationTask::showDescription);
  connect(legend, &LegendModel::parametersChanged, this, &PresentationTask::generateDrawing);
  showDescription();
}

void PresentationTask::onActiveLegendIdChanged(const kv::asset::tContentId& pLegendId) {
  if (mLegendDrawing) mLegendDrawing->clear();
  // Must come before mActiveLegendId changes, because activeLegend() finds the old legend through
  // it.
  followLegend(activeLegend(), false);
  if (!isTaskActive()) return;
  // Has to be set before following: followLegend calls onColorsModelChanged and showDescription,
  // and both read the legend through activeLegend().
  mActiveLegendId = pLegendId;
  followLegend(activeLegend(), true);
}

void PresentationTask::onColorsModelChanged() {
  kv::asset::Container* container = editContainer();
  LegendModel* legend = activeLegend();
  // The container needs no test of its own, since activeLegend() returns a legend only when there
  // is a container.
  auto* colors =
      legend ? container->getContent<ColorsModel>(legend->getColorsContentId()) : nullptr;
  if (!colors) return;
  for (const QByteArray& id : colors->getContentList()) {
    // This runs again whenever a bucket is added or deleted. The unique connection keeps a bucket
    // that is already followed from causing several redraws per change.
    if (auto* bucket = container->getContent<ColorBucketModel>(id))
      connect(bucket, &kv::asset::Content::contentModified, this,
              &PresentationTask::generateDrawing, Qt::UniqueConnection);
  }
  generateDrawing();
}

void PresentationTask::showDescription() {
  kv::asset::Container* container = editContainer();
  LegendModel* legend = activeLegend();
  auto* notable =
      legend ? container->getContent<kv::asset::Notable>(legend->getNotableContentId()) : nullptr;
  const bool flag =
      legend && legend->getLegendConfiguration().testFlag(LegendModel::LEGEND_DESCRIPTION);
  GuiServicesInterface* gui = GuiOf(mLibrary);
  if (notable && !notable->getDescription().isEmpty() && flag) {
    // A shown text is sent again only if it differs from the last one or the flag was off before,
    // so an unrelated configuration change does not touch the status message.
    if (!mDescriptionShown || notable->getDescription() != mLastDescription) {
      if (gui) gui->showStatusMessage(notable->getDescription(), 0);
      mLastDescription = notable->getDescription();
    }
  } else {
    if (gui) gui->showStatusMessage(QString(), 0);
    // Cleared so that the same text counts as new later: if "A" is emptied and then typed again
    // while the flag stays on, it is shown again.
    mLastDescription.clear();
  }
  mDescriptionShown = flag;
}

// The size passed in is not needed, as drawLegend asks the GUI for the view size.
void PresentationTask::onResize(int, int) { generateDrawing(); }

void PresentationTask::addContextMenuActions(QMenu* menu, const QPoint&) const {
  // The tool belongs to the panel, so before the first activation nothing is added to the menu.
  AnnotationTool* tool = mPanel ? mPanel->getAnnotationTool() : nullptr;
  AnnotationModel* model = tool ? tool->getAnnotationModel() : nullptr;
  if (!menu || !model || model->getAnnotationSelectedCount() <= 0) return;
  menu->addAction(QIcon(QStringLiteral(":/icons/icons/metadata.png")),
                  QCoreApplication::translate("", "Edit annotation properties"), this,
                  &PresentationTask::showAnnotationProperties);
  menu->addSeparator();
}

void PresentationTask::showAnnotationProperties() {
  if (AnnotationTool* tool = mPanel ? mPanel->getAnnotationTool() : nullptr)
    tool->execAnnotationProperties();
}

void PresentationTask::generateDrawing() {
  // There is no drawing before the first activation.
  if (!mLegendDrawing) return;
  mLegendDrawing->clear();
  if (LegendModel* legend = activeLegend()) drawLegend(*legend);
  // Handed over even when no legend was drawn, so the controller gets the emptied drawing in place
  // of the old content.
  handLegendDrawing(mLegendDrawing.get());
}

void PresentationTask::drawLegend(const LegendModel& legend) {
  namespace model = kv::drawing::model;
  GuiServicesInterface* gui = GuiOf(mLibrary);
  kv::asset::Container* container = editContainer();
  if (!gui || !container) return;
  // A view without area has no canvas to draw in.
  const QSize view = gui->get3DViewSize();
  if (view.width() <= 0 || view.height() <= 0) return;
  // The canvas is centred on 0,0; one side is cCanvasWidth and the other follows this ratio of the
  // view.
  const float r = static_cast<float>(view.width()) / static_cast<float>(view.height());
  const auto* controller = gui->getDrawingController();
  const float half = cCanvasWidth / 2.0f;
  int left, top, width, height;
  // Resize mode fixes the width, otherwise the height is fixed. Calling cCanvasWidth W, a view of
  // 1600 by 800 has r = 2, which gives W by W/2 in resize mode and 2W by W otherwise.
  if (controller && controller->getResizeMode()) {
    left = -static_cast<int>(half);
    top = static_cast<int>(-half / r);
    width = cCanvasWidth;
    height = static_cast<int>(cCanvasWidth / r);
  } else {
    left = static_cast<int>(-half * r);
    top = -static_cast<int>(half);
    width = static_cast<int>(cCanvasWidth * r);
    height = cCanvasWidth;
  }
  // Right and bottom are the last units inside the canvas: left -500 with width 1000 gives 499.
  const int right = left + width - 1;
  const int bottom = top + height - 1;
  const auto configuration = legend.getLegendConfiguration();

  auto* colors = container->getContent<ColorsModel>(legend.getColorsContentId());
  if (colors && configuration.testFlag(LegendModel::LEGEND_COLOR)) {
    const LegendModel::Parameters& parameters = legend.getParameters(LegendModel::LEGEND_COLOR);
    const QFont font(parameters.fontFamily, parameters.fontSize);
    const QFontMetrics metrics(font);
    const QByteArray checker = AddPictureResource(container, cCheckerIcon);
    const QByteArray undefined = AddPictureResource(container, cUndefinedIcon);

    std::vector<ColorBucketModel*> buckets;
    std::vector<int> nameWidths;
    int widest = 0;
    // The names are measured in a pass of their own because the box width, and with it the docked
    // position of each row, depends on the widest one.
    for (const QByteArray& id : colors->getContentList()) {
      auto* bucket = container->getContent<ColorBucketModel>(id);
      // A missing bucket keeps its slot as null. It counts in the box height and leaves a blank
      // row, and the index still matches nameWidths.
      buckets.push_back(bucket);
      // A name 100 wide takes 118, and one 700 wide is limited to 628.
      const int w =
          bucket ? std::min(metrics.horizontalAdvance(bucket->getName()) + cNameExtra, cNameMax)
                 : 0;
      nameWidths.push_back(w);
      widest = std::max(widest, w);
    }
    // A widest entry of 118 gives a box 118 + 122 = 240 wide.
    const int boxWidth = std::min(widest + cBoxSide, cBoxMax);
    const int boxHeight = cRowHeight * static_cast<int>(buckets.size()) + cBoxExtra;
    const int x = DockX(parameters.anchors, left, right, boxWidth);
    const int y = DockY(parameters.anchors, top, bottom, boxHeight, cMargin);

    for (std::size_t i = 0; i < buckets.size(); ++i) {
      const ColorBucketModel* bucket = buckets[i];
      if (!bucket) continue;
      // Measured from the top of the box: row 0 starts at 28 and row 2 at 28 + 66 * 2 = 160.
      const int rowTop = cMargin + cRowHeight * static_cast<int>(i);
      if (bucket->getVisualState() == 3) {
        model::PrimitiveRectangle swatch;
        swatch.setBorderSize(1);
        swatch.setRect(QRectF(x + cMargin, y + rowTop, cSwatch, cSwatch));
        swatch.setFillColor(bucket->getColor());
        mLegendDrawing->addPrimitive(Stored(swatch));
      } else {
        model::PrimitiveImage image;
        // State 1 gets the undefined picture. What remains gets the checker, including state 2,
        // which the export describes as transparent.
        const bool isUndefined = bucket->getVisualState() == 1;
        image.setResourceId(isUndefined ? undefined : checker);
        image.setScale(isUndefined ? 1 : 3);
        // An image is placed by its centre and the swatch by its corner, so half a swatch, 24, is
        // added to put both on the same middle.
        image.setCenter(QPointF(x + cMargin + cSwatch / 2, y + rowTop + cSwatch / 2));
        mLegendDrawing->addPrimitive(Stored(image));
      }
      model::PrimitiveText text;
      text.setBorderSize(0);
      text.setFillColor(Qt::transparent);
      text.setIsRichText(false);
      text.setColor(parameters.fontColor);
      text.setFont(font);
      text.setHtml(bucket->getName());
      text.setWidth(static_cast<float>(nameWidths[i]));
      // Centres the name on the swatch: a name 20 high starts 24 - 10 = 14 below the top of the
      // row.
      text.setPos(
          QPointF(x + cTextOffset,
                  y + rowTop + cSwatch / 2 - metrics.boundingRect(bucket->getName()).height() / 2));
      mLegendDrawing->addPrimitive(Stored(text));
    }
    model::PrimitiveRectangle background;
    background.setBorderSize(1);
    background.setRect(QRectF(x, y, boxWidth, boxHeight));
    background.setFillColor(parameters.backgroundColor);
    // Goes in at index 0, ahead of the swatches and names already added, so that it lies behind
    // them.
    mLegendDrawing->insertPrimitive(Stored(background), 0);
  }

  auto* notable = container->getContent<kv::asset::Notable>(legend.getNotableContentId());
  // The title does not depend on the colour box. An empty name draws nothing, which avoids a strip
  // of bare background.
  if (notable && !notable->getName().isEmpty() &&
      configuration.testFlag(LegendModel::LEGEND_TITLE)) {
    const LegendModel::Parameters& parameters = legend.getParameters(LegendModel::LEGEND_TITLE);
    const QFont font(parameters.fontFamily, parameters.fontSize);
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(notable->getName());
    model::PrimitiveText title;
    title.setBorderSize(0);
    title.setFillColor(parameters.backgroundColor);
    title.setIsRichText(false);
    title.setColor(parameters.fontColor);
    title.setFont(font);
    title.setHtml(notable->getName());
    title.setWidth(static_cast<float>(textWidth + cTitleExtra));
    // Docks with the same width that setWidth was given. Text 100 wide makes 112, so with right at
    // 499 the title starts at 499 - 112 - 28 = 359.
    const int x = DockX(parameters.anchors, left, right, textWidth + cTitleExtra);
    const int y = DockY(parameters.anchors, top, bottom, metrics.lineSpacing(), cTitleBottomGap);
    title.setPos(QPointF(x, y));
    mLegendDrawing->addPrimitive(Stored(title));
  }
}

} // namespace kv::client
