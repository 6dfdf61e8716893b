/*
 * Builds and runs the slide strip and the slide editor, two panes of which one is shown at a time.
 * User input does not change the slide list directly: buttons, drops and cards trigger actions,
 * the PresentationModel then reports added, deleted or moved, and the matching slot updates the
 * cards. Which pane shows follows the task's editing slide: onEditingSlideIdChanged switches panes
 * and points the tools at the slide. setPresentationModelId has to bind a container before there
 * is anything to show or edit. The dynamic properties "editing" and "isMultiSlideAdd" steer
 * onSlideModelAdded.
 */
#include <LumerisTasks/PresentationContainer.h>

#include <LumerisTasks/AspectRatioDialog.h>
#include <LumerisTasks/PresentationExportAction.h>
#include <LumerisTasks/PresentationModel.h>
#include <LumerisTasks/PresentationProfilModel.h>
#include <LumerisTasks/PresentationSettingsModel.h>
#include <LumerisTasks/PresentationTask.h>
#include <LumerisTasks/SlideWidget.h>

#include <KalKernel/kalActionManager.h>
#include <LumerisTasks/AnnotationTool.h>
#include <LumerisTasks/CommentaryTool.h>

#include <LumerisWidgets/CameraTool.h>
#include <LumerisWidgets/ColorTool.h>
#include <LumerisWidgets/ConfigurationTool.h>
#include <LumerisWidgets/CutPlaneTool.h>
#include <LumerisWidgets/DragPayload.h>
#include <LumerisWidgets/GenericMoveReceiver.h>
#include <LumerisWidgets/LegendTool.h>
#include <LumerisWidgets/ToolsContainer.h>
#include <LumerisWidgets/VisibilityTool.h>
#include <LumerisWidgets/WidgetBuilder.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateAction.h>

#include <qzGlView/qzDropShadowWidget.h>

#include "ExportTarget.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kv::client {

namespace {

constexpr int cStatusClearMs = 1750;
constexpr int cHeaderHeight = 42;
constexpr int cIconButtonSide = 28;

// The object name is more than a label: connectSlotsByName uses it, so "backButton" is what ties
// the button to on_backButton_clicked. The parent owns the button.
QPushButton* IconButton(QWidget* parent, const char* name, const char* icon, const QString& tip,
                        bool smallIcon) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(cIconButtonSide, cIconButtonSide);
  button->setIcon(QIcon(QString::fromLatin1(icon)));
  if (smallIcon) button->setIconSize(QSize(20, 20));
  button->setToolTip(tip);
  button->setProperty("class", QStringLiteral("iconButton"));
  return button;
}

} // namespace

PresentationContainer::PresentationContainer(WidgetBuilder* builder, ServicesInterface* services,
                                             PresentationTask* task, QWidget* parent,
                                             Qt::WindowFlags flags)
    : QWidget(parent, flags), GenericContentContainer<SlideModel>(services), mBuilder(builder),
      mTask(task) {
  // The form comes first, since the lines below use the scroll area and the frames it creates.
  buildForm();
  mMoveReceiver = std::make_unique<GenericMoveReceiver>(QString::fromLatin1(cSlideMimeType),
                                                        mScrollArea, Qt::Vertical);
  connect(mMoveReceiver.get(), &GenericMoveReceiver::drop, this, &PresentationContainer::onDrop);
  // eventFilter acts on mSlideFrames alone; events of the other two are passed on.
  mSlideFrames->installEventFilter(this);
  mSlidesFrame->installEventFilter(this);
  mScrollArea->installEventFilter(this);
  mSlidesFrame->setAcceptDrops(true);

  // These four depend on the builder and may be null, hence the tests in tools() and setActive.
  // The four created below always exist and are used without a test.
  if (mBuilder) {
    mVisibilityTool = mBuilder->getVisibilityTool();
    mLegendTool = mBuilder->getLegendTool();
    mColorTool = mBuilder->getColorTool();
    mCutPlaneTool = mBuilder->getCutPlaneTool();
  }
  mCameraTool = new CameraTool(services, QStringLiteral("camera"), tr("Camera"), this);
  mConfigurationTool =
      new ConfigurationTool(services, QStringLiteral("configuration"), tr("Configuration"), this);
  mCommentaryTool =
      new CommentaryTool(services, tr("Commentary"), QStringLiteral("commentary"), this);
  mAnnotationTool =
      new AnnotationTool(services, tr("Annotation"), QStringLiteral("annotation"), this);

  if (mTask)
    connect(mTask, &PresentationTask::editingSlideIdChanged, this,
            &PresentationContainer::onEditingSlideIdChanged);
  // Starts in the strip view with cleared tools. It needs the tools created above, because it
  // calls four of them without a null test.
  onEditingSlideIdChanged(QByteArray());

  // Created after the strip's other children, so it is stacked above them. It is in no layout;
  // recomputeScrollAreaViewport gives it its size.
  mBlackFrame = new QFrame(mSlideFrames);
  mBlackFrame->setStyleSheet(QStringLiteral("background-color:rgba(0,0,0,156);"));
  mBlackFrame->hide();
  // Has to run after the named children exist, because it looks them up to connect slots such as
  // on_newSlideButton_clicked.
  QMetaObject::connectSlotsByName(this);
}

PresentationContainer::~PresentationContainer() {
  // Unregisters the tools while the tool container still exists: QWidget deletes the children
  // after this body. Does nothing when already inactive.
  setActive(false);
  if (mFollowedSlide) disconnect(mFollowedSlide, nullptr, this, nullptr);
}

void PresentationContainer::buildForm() {
  setObjectName(QStringLiteral("PresentationContainer"));
  setWindowTitle(QStringLiteral("PresentationContainer"));
  resize(1077, 711);
  auto* columns = new QHBoxLayout(this);
  columns->setSpacing(0);
  columns->setContentsMargins(0, 0, 0, 0);

  mSlideFrames = new QWidget(this);
  mSlideFrames->setObjectName(QStringLiteral("slideFrames"));
  auto* strip = new QVBoxLayout(mSlideFrames);
  strip->setSpacing(0);
  strip->setContentsMargins(0, 0, 0, 0);
  auto* headerDrop = new qz::qzDropShadowWidget(mSlideFrames);
  headerDrop->setObjectName(QStringLiteral("headerDropFrame"));
  headerDrop->setElevationLevel(1);
  mHeaderDropFrame = headerDrop;
  auto* headerDropLayout = new QVBoxLayout(headerDrop);
  headerDropLayout->setSpacing(0);
  headerDropLayout->setContentsMargins(0, 0, 0, 6);
  auto* header = new QFrame(headerDrop);
  header->setObjectName(QStringLiteral("headerFrame"));
  header->setFixedHeight(cHeaderHeight);
  header->setProperty("class",
                      QStringList{QStringLiteral("sectionHeader"), QStringLiteral("defaultBack")});
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setSpacing(3);
  headerRow->setContentsMargins(3, 0, 3, 0);
  auto* label = new QLabel(tr("Slides"), header);
  label->setObjectName(QStringLiteral("label"));
  mConfButton = IconButton(header, "confButton", ":/icons/icons/applicableconf.png",
                           tr("Edit authorized configuration"), false);
  headerRow->addWidget(label);
  headerRow->addWidget(mConfButton);
  headerRow->addWidget(IconButton(header, "exportSlideShowButton", ":/icons/icons/export.png",
                                  tr("Export presentation"), true));
  headerRow->addWidget(
      IconButton(header, "newSlideButton", ":/icons/icons/new.png", tr("Create new slide"), true));
  headerDropLayout->addWidget(header);
  strip->addWidget(headerDrop);

  mScrollArea = new QScrollArea(mSlideFrames);
  mScrollArea->setObjectName(QStringLiteral("scrollArea"));
  mScrollArea->setFrameShape(QFrame::NoFrame);
  mScrollArea->setLineWidth(0);
  mScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The contents are not fitted to the view; recomputeScrollAreaViewport sets their size by hand.
  mScrollArea->setWidgetResizable(false);
  auto* contents = new QWidget();
  contents->setObjectName(QStringLiteral("widget"));
  auto* contentsLayout = new QVBoxLayout(contents);
  contentsLayout->setSpacing(0);
  contentsLayout->setContentsMargins(0, 0, 0, 0);
  mSlidesFrame = new QWidget(contents);
  mSlidesFrame->setObjectName(QStringLiteral("slidesFrame"));
  mSlidesLayout = new QVBoxLayout(mSlidesFrame);
  mSlidesLayout->setSpacing(0);
  mSlidesLayout->setContentsMargins(0, 0, 0, 0);
  contentsLayout->addWidget(mSlidesFrame);
  contentsLayout->addItem(new QSpacerItem(20, 397, QSizePolicy::Minimum, QSizePolicy::Expanding));
  // setWidget takes ownership, which is why contents was created without a parent.
  mScrollArea->setWidget(contents);
  mScrollArea->verticalScrollBar()->hide();
  strip->addWidget(mScrollArea);
  columns->addWidget(mSlideFrames);

  mEditSlideFrame = new QWidget(this);
  mEditSlideFrame->setObjectName(QStringLiteral("editSlideFrame"));
  mEditSlideFrame->setMinimumWidth(256);
  auto* editing = new QVBoxLayout(mEditSlideFrame);
  editing->setSpacing(0);
  editing->setContentsMargins(0, 0, 0, 0);
  auto* slideHeaderDrop = new qz::qzDropShadowWidget(mEditSlideFrame);
  slideHeaderDrop->setObjectName(QStringLiteral("slideHeaderDropFrame"));
  slideHeaderDrop->setElevationLevel(1);
  slideHeaderDrop->setMaximumHeight(48);
  auto* slideHeaderDropLayout = new QHBoxLayout(slideHeaderDrop);
  slideHeaderDropLayout->setSpacing(0);
  slideHeaderDropLayout->setContentsMargins(0, 0, 0, 6);
  auto* slideHeader = new QFrame(slideHeaderDrop);
  slideHeader->setObjectName(QStringLiteral("slideHeader"));
  slideHeader->setFixedHeight(cHeaderHeight);
  slideHeader->setProperty("class", QStringLiteral("defaultBack"));
  auto* slideHeaderRow = new QHBoxLayout(slideHeader);
  slideHeaderRow->setContentsMargins(3, 0, 3, 0);
  slideHeaderRow->addWidget(IconButton(slideHeader, "backButton", ":/icons/icons/arrow_back.png",
                                       tr("Back to presentation view"), true));
  mSlideNameEdit = new QLineEdit(slideHeader);
  mSlideNameEdit->setObjectName(QStringLiteral("slideNameEdit"));
  mSlideNameEdit->setFixedHeight(32);
  mSlideNameEdit->setPlaceholderText(tr("Unnamed slide"));
  mSlideNameEdit->setProperty("class", QStringLiteral("lineEditBorderless"));
  mSlideNameEdit->setStyleSheet(QStringLiteral("font-family:\"DejaVu Sans\"; font-size:14pt;"));
  slideHeaderRow->addWidget(mSlideNameEdit);
  slideHeaderDropLayout->addWidget(slideHeader);
  editing->addWidget(slideHeaderDrop);
  mToolContainer = new ToolsContainer(mEditSlideFrame);
  mToolContainer->setObjectName(QStringLiteral("toolContainer"));
  editing->addWidget(mToolContainer);
  columns->addWidget(mEditSlideFrame);
}

kal::kalActionManager* PresentationContainer::actionManager() const {
  ServicesInterface* services = getServices();
  if (!services || !services->mCommonServices) return nullptr;
  return services->mCommonServices->getActionManager();
}

// Null also when the name is registered with an action of another type, so callers need a single
// test.
template <class Action> Action* PresentationContainer::action(const char* name) const {
  kal::kalActionManager* manager = actionManager();
  return manager ? dynamic_cast<Action*>(manager->getActionByName(name)) : nullptr;
}

// The first PresentationModel found in the container counts; further ones are ignored.
PresentationModel* PresentationContainer::getPresentationModel() const {
  kv::asset::Container* container = editTaskContainer();
  if (!container) return nullptr;
  const auto lists = container->getContentsOfType<PresentationModel>();
  return lists.empty() ? nullptr : lists.front();
}

QByteArray PresentationContainer::getPresentationModelId() const { return getOrderedListModelId(); }

// Switches to another presentation: the old model and cards are released while the old container
// can still be looked up, then the new one is bound and its slides are run through
// onSlideModelAdded. Repeating the current session and id returns at once.
void PresentationContainer::setPresentationModelId(kv::asset::Session* session,
                                                   const QByteArray& containerId) {
  if (session == getSessionContainer() && containerId == getTaskId()) return;
  if (kv::asset::Container* old = editTaskContainer()) {
    if (auto* conf =
            mTask ? old->getContent<ApplicableConf>(mTask->getApplicableConfId()) : nullptr)
      disconnect(conf, nullptr, this, nullptr);
  }
  // getPresentationModel searches the current container, so this has to come before
  // setTaskContainer.
  if (PresentationModel* old = getPresentationModel()) disconnect(old, nullptr, this, nullptr);
  // Stays empty when the new container has no presentation, and on_newSlideButton_clicked then
  // does nothing.
  setOrderedListModelId(QByteArray());
  // exchange empties mCards first, so no code run by giveBack finds a card that is on its way out.
  for (SlideWidget* card : std::exchange(mCards, {})) giveBack(card);
  setTaskContainer(session, containerId);

  if (PresentationModel* presentation = getPresentationModel()) {
    setOrderedListModelId(presentation->getContentId());
    connect(presentation, &PresentationModel::added, this,
            &PresentationContainer::onSlideModelAdded);
    connect(presentation, &PresentationModel::deleted, this,
            &PresentationContainer::onSlideModelRemoved);
    connect(presentation, &PresentationModel::moved, this,
            &PresentationContainer::onSlideModelMoved);
    if (auto* conf = editTaskContainer()->getContent<ApplicableConf>(mTask->getApplicableConfId()))
      connect(conf, &ApplicableConf::applicableConfChanged, this,
              &PresentationContainer::updateConfButton);
    updateConfButton();
    // While this is set, onSlideModelAdded skips the viewport computation, which walks all cards:
    // loading 100 slides saves 100 passes.
    setProperty("isMultiSlideAdd", true);
    for (const QByteArray& id : presentation->getContentList()) onSlideModelAdded(id);
    setProperty("isMultiSlideAdd", false);
  }
  setProperty("editing", false);
  if (mTask) mTask->setActiveSlide(QByteArray());
}

// Runs for slides loaded in bulk and for slides added later. The card comes from the builder,
// without which none is made. If "editing" is set, the slide was asked for by
// on_newSlideButton_clicked, so it is selected and opened at once and the flag is cleared.
void PresentationContainer::onSlideModelAdded(const kv::asset::tContentId& id) {
  if (!getPresentationModel()) return;
  SlideWidget* card = mBuilder ? mBuilder->getWidget<SlideWidget>(mScrollArea) : nullptr;
  if (card) {
    card->setContentContainerInterface(this);
    card->setMoveEmitterScrollArea(mScrollArea);
    mSlidesLayout->insertWidget(stripIndexOf(id), card);
    card->show();
    mCards.push_back(card);
    connect(card, &SlideWidget::showDropFrame, mMoveReceiver.get(),
            &GenericMoveReceiver::setDropFramePosition);
    connect(card, &SlideWidget::move, this, &PresentationContainer::onMove);
    connect(card, &SlideWidget::clone, this, &PresentationContainer::onClone);
  }
  if (property("editing").toBool()) {
    onContentWidgetClicked(id, Qt::NoModifier, true);
    onContentWidgetDblClicked(id);
    setProperty("editing", false);
  } else if (!property("isMultiSlideAdd").toBool()) {
    recomputeScrollAreaViewport();
  }
  if (card) card->setSlideModelId(getSessionContainer(), getTaskId(), id);
}

// A slide the model does not know, or whose order lies past the cards placed so far, goes to the
// end. With three cards in the layout, order 1 gives 1, while order 5 and cNotFound give 3.
int PresentationContainer::stripIndexOf(const QByteArray& slideId) const {
  const PresentationModel* presentation = getPresentationModel();
  const unsigned int order = presentation ? presentation->getOrder(slideId) : PresentationModel::cNotFound;
  const int placed = mSlidesLayout->count();
  return order == PresentationModel::cNotFound || order > unsigned(placed) ? placed : int(order);
}

void PresentationContainer::onSlideModelMoved(const kv::asset::tContentId& id) {
  for (SlideWidget* card : mCards) {
    if (card->getSlideModelId() != id) continue;
    // Taken out first, so stripIndexOf counts the other cards. With four cards and a new order of
    // 3, three remain, 3 is not greater than 3, and the card lands last.
    mSlidesLayout->removeWidget(card);
    mSlidesLayout->insertWidget(stripIndexOf(id), card);
  }
}

void PresentationContainer::onSlideModelRemoved(const kv::asset::tContentId& id) {
  // Leaves the editor before the card goes, if the removed slide is the one being edited.
  if (mTask && id == mTask->getEditingSlideId()) mTask->setActiveSlide(QByteArray());
  // The cards to give back move behind the others, whose order is kept: a, b, c without b becomes
  // a, c and then b.
  const auto removed = std::stable_partition(mCards.begin(), mCards.end(), [&id](const SlideWidget* card) {
    return card->getSlideModelId() != id;
  });
  // Copied out, as erase invalidates this range; mCards is then already free of these cards when
  // giveBack runs.
  const std::vector<SlideWidget*> given(removed, mCards.end());
  mCards.erase(removed, mCards.end());
  for (SlideWidget* card : given) giveBack(card);
  recomputeScrollAreaViewport();
}

// Disconnects first, so hiding the card and clearing its slide cannot call back into this
// container. The card must end up without slide, container or layout place, since the builder may
// hand it out again.
void PresentationContainer::giveBack(SlideWidget* card) {
  disconnect(card, nullptr, mMoveReceiver.get(), nullptr);
  disconnect(card, nullptr, this, nullptr);
  card->hide();
  card->setSlideModelId(nullptr, QByteArray(), QByteArray());
  mSlidesLayout->removeWidget(card);
  card->setContentContainerInterface(nullptr);
  // Kept under the strip: its next slides take these cards again.
  card->setParent(mScrollArea);
  if (mBuilder)
    mBuilder->giveBackWidget(card);
  else
    delete card;
}

void PresentationContainer::onContentClicked() {
  if (mTask) mTask->setSelectedSlides(getSelectedIds(), false);
}

void PresentationContainer::activeContent(const QByteArray& id) {
  if (mTask) mTask->setActiveSlide(id);
}

// setText does not emit editingFinished, so a name coming from the model does not trigger another
// update.
void PresentationContainer::onSlideNameChanged(const QString& name) {
  mSlideNameEdit->setText(name);
}

// An empty id shows the strip, other ids the editor. An id with no slide behind it shows the
// editor too, with the tools cleared.
void PresentationContainer::onEditingSlideIdChanged(const kv::asset::tContentId& id) {
  mEditSlideFrame->setVisible(!id.isEmpty());
  // isHidden reports the pane's own state even when the whole container is not on screen. It is
  // read before setVisible below changes it, as is the scroll position, which is put back after
  // the contents are resized.
  const bool leaving = mSlideFrames->isHidden() && id.isEmpty();
  const int scroll = mScrollArea->verticalScrollBar()->value();
  mSlideFrames->setVisible(id.isEmpty());
  if (leaving) {
    recomputeScrollAreaViewport();
    mScrollArea->verticalScrollBar()->setValue(scroll);
  }
  // Drops the last slide's nameChanged connection; otherwise renaming that slide would overwrite
  // the name field.
  if (mFollowedSlide) disconnect(mFollowedSlide, nullptr, this, nullptr);
  mFollowedSlide = nullptr;
  kv::asset::Container* container = editTaskContainer();
  SlideModel* slide = container && !id.isEmpty() ? container->getContent<SlideModel>(id) : nullptr;
  if (slide) {
    mFollowedSlide = slide;
    connect(slide, &SlideModel::nameChanged, this, &PresentationContainer::onSlideNameChanged);
    mSlideNameEdit->setText(slide->getName());
    mCameraTool->setActiveCameraId(getSessionContainer(), getTaskId(), slide->getCameraId());
    mCommentaryTool->setSlideModelId(getSessionContainer(), getTaskId(), id);
    mAnnotationTool->setActiveAnnotationId(getSessionContainer(), getTaskId(),
                                           slide->getAnnotationId());
    mConfigurationTool->setApplicableConfId(slide->getApplicableConfId());
  } else {
    mCameraTool->setActiveCameraId(nullptr, QByteArray(), QByteArray());
    mCommentaryTool->setSlideModelId(nullptr, QByteArray(), QByteArray());
    mAnnotationTool->setActiveAnnotationId(nullptr, QByteArray(), QByteArray());
    mConfigurationTool->setApplicableConfId(QByteArray());
  }
}

// The order here is the order in which setActive registers the tools.
std::vector<GenericTools*> PresentationContainer::tools() const {
  std::vector<GenericTools*> all;
  for (GenericTools* tool : std::initializer_list<GenericTools*>{
           mCameraTool, mVisibilityTool, mColorTool, mCutPlaneTool, mLegendTool, mConfigurationTool,
           mAnnotationTool, mCommentaryTool})
    if (tool) all.push_back(tool);
  return all;
}

// On activation the tools are registered, and the visibility, color, annotation and cut plane
// tools take the ids active in the context. On deactivation those four get a null session and
// empty ids, the task's active slide is cleared and the tools are unregistered.
void PresentationContainer::setActive(bool active) {
  if (active == mActive) return;
  // Set before the work, so a nested call with the same value returns at once.
  mActive = active;
  ServicesInterface* services = getServices();
  ContextInterface* context = services ? services->mContext : nullptr;
  if (active) {
    for (GenericTools* tool : tools()) mToolContainer->registerTools(tool);
    mToolContainer->setActiveTools(QStringLiteral("visibility"));
    if (mVisibilityTool && context)
      mVisibilityTool->setActiveVisibility(getSessionContainer(), getTaskId(),
                                           context->getActiveVisibilityId());
    if (mColorTool && context)
      mColorTool->setActiveColor(getSessionContainer(), getTaskId(),
                                 context->getActiveColorsModelId());
    if (context)
      mAnnotationTool->setActiveAnnotationId(getSessionContainer(), getTaskId(),
                                             context->getActiveAnnotationId());
    if (mCutPlaneTool && context)
      mCutPlaneTool->setActiveCutplanes(getSessionContainer(), getTaskId(), context->getActiveCutPlanesId());
  } else {
    if (mVisibilityTool) mVisibilityTool->setActiveVisibility(nullptr, QByteArray(), QByteArray());
    if (mColorTool) mColorTool->setActiveColor(nullptr, QByteArray(), QByteArray());
    mAnnotationTool->setActiveAnnotationId(nullptr, QByteArray(), QByteArray());
    if (mCutPlaneTool) mCutPlaneTool->setActiveCutplanes(nullptr, QByteArray(), QByteArray());
    if (mTask) mTask->setActiveSlide(QByteArray());
    for (GenericTools* tool : tools()) mToolContainer->unregisterTools(tool);
  }
}

void PresentationContainer::on_newSlideButton_clicked() {
  auto* create = action<CreateAction<SlideModel>>(PresentationTask::cCreateSlideAction);
  if (!create || !editTaskContainer() || getOrderedListModelId().isEmpty()) return;
  // Set after the guards, so a click that returns early does not leave it on, and before trigger,
  // because onSlideModelAdded reads it when the new slide is reported.
  setProperty("editing", true);
  create->mContainer = editTaskContainer();
  create->mListId = getOrderedListModelId();
  create->mServices = getServices();
  create->mUndoable = true;
  create->trigger();
}

void PresentationContainer::onMove(int from, int to) {
  // A slide of another presentation has no place in this list.
  if (from < 0) return;
  auto* move = action<MoveAction<SlideModel>>("MoveSlideModelAction");
  if (!move || !editTaskContainer()) return;
  move->mContainer = editTaskContainer();
  move->mListId = getOrderedListModelId();
  move->mFrom = from;
  move->mTo = to;
  // The cards are not touched here: onSlideModelMoved follows when the list reports the move.
  move->trigger();
}

void PresentationContainer::onClone(const kv::asset::tContentId& id, int to) {
  auto* clone = action<CloneAction<SlideModel>>("CloneSlideModelAction");
  if (!clone || !editTaskContainer()) return;
  clone->mContainer = editTaskContainer();
  clone->mListId = getOrderedListModelId();
  clone->mContentId = id;
  clone->mIndex = to;
  clone->mServices = getServices();
  clone->trigger();
}

// Drops go to the end of the list. In a list of five, moving the slide at order 2 calls onMove(2,
// 5), and copying it calls onClone(id, 5). A payload without a readable id is ignored.
void PresentationContainer::onDrop(QDropEvent* event) {
  PresentationModel* presentation = getPresentationModel();
  if (!presentation || !event || !event->mimeData()) return;
  const auto id = DragPayload::ReadId(event->mimeData()->data(QString::fromLatin1(cSlideMimeType)));
  if (!id) return;
  const int count = static_cast<int>(presentation->getContentList().size());
  if (event->dropAction() == Qt::CopyAction) {
    onClone(*id, count);
  } else {
    const unsigned int order = presentation->getOrder(*id);
    // A slide that is not in this list is turned into -1, the value onMove rejects.
    onMove(order == PresentationModel::cNotFound ? -1 : static_cast<int>(order), count);
  }
}

void PresentationContainer::fillStripMenu(QMenu& menu, int y, Qt::KeyboardModifiers modifiers) {
  auto& translator = PasteContentSimpleTranslator::sGlobalInstace;
  // The translator is one global object, so it is set up again for each menu.
  translator.configureTranslator(getServices(), QStringList{QString::fromLatin1(cSlideMimeType)});
  // y is measured from the top of mSlideFrames. With a header frame 48 high, 48 still counts as
  // top and 49 does not.
  const bool atTop = y <= mHeaderDropFrame->height();
  onContentWidgetShowContextMenu(QByteArray(), modifiers, menu, &translator, true, atTop, nullptr,
                                 nullptr);
  menu.addSeparator();
  menu.addAction(QCoreApplication::translate("", "Edit aspect ratio"), this,
                 &PresentationContainer::onEditAspectRatio);
}

bool PresentationContainer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != mSlideFrames) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::Resize) {
    // Deferred so that the layout has taken in the new size first. With this as context, the timer
    // is dropped if the container is destroyed before it fires.
    QTimer::singleShot(1, this, &PresentationContainer::recomputeScrollAreaViewport);
  } else if (event->type() == QEvent::ContextMenu) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    QMenu menu;
    fillStripMenu(menu, menuEvent->pos().y(), menuEvent->modifiers());
    if (!menu.isEmpty()) {
      menu.exec(QCursor::pos());
      event->accept();
    }
  }
  // False lets mSlideFrames handle the event itself as well.
  return false;
}

void PresentationContainer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Cards count as visible only once the container is shown, so a height computed earlier has left
  // them out.
  recomputeScrollAreaViewport();
}

// Sends the text through UpdateAction instead of setting it on the slide. The id is read from the
// task at this moment, so the slide still has to be the one being edited.
void PresentationContainer::on_slideNameEdit_editingFinished() {
  auto* update = action<UpdateAction>("UpdateAction");
  if (update && mTask && editTaskContainer()) {
    update->setData(editTaskContainer(), mTask->getEditingSlideId(), QByteArrayLiteral("name"),
                    mSlideNameEdit->text(), true, nullptr);
    update->trigger();
  }
  mSlideNameEdit->clearFocus();
}

void PresentationContainer::on_backButton_clicked() {
  if (!mTask) return;
  // Clearing the active slide is what brings the strip back, by way of onEditingSlideIdChanged;
  // the selection is then applied again.
  mTask->setActiveSlide(QByteArray());
  mTask->setSelectedSlides(mTask->getSelectedSlideIds(), true);
}

void PresentationContainer::onEditAspectRatio() {
  if (!mTask) return;
  AspectRatioDialog dialog;
  dialog.setAspectRatio(mTask->getAspectRatio());
  if (dialog.exec() != QDialog::Accepted) return;
  const Wm4::Vector2<int> ratio = dialog.getAspectRatio();
  mTask->setAspectRatio(ratio.X(), ratio.Y());
}

void PresentationContainer::on_confButton_clicked() {
  ServicesInterface* services = getServices();
  if (mTask && services && services->mGuiServices)
    services->mGuiServices->execConfigurationSelector(mTask->getApplicableConfId());
}

// Shows the disabled icon when the configuration is empty. Without a container, task or
// ApplicableConf the icon stays as it is.
void PresentationContainer::updateConfButton() {
  kv::asset::Container* container = editTaskContainer();
  if (!container || !mTask) return;
  auto* conf = container->getContent<ApplicableConf>(mTask->getApplicableConfId());
  if (!conf) return;
  mConfButton->setIcon(QIcon(conf->getApplicableConf().empty()
                                 ? QStringLiteral(":/icons/icons/applicableconf_disabled.png")
                                 : QStringLiteral(":/icons/icons/applicableconf.png")));
}

// Uses the task's own ratio when it is positive, otherwise the shape of the 3D view: 1920 by 1080
// gives about 1.78. The casts matter, since integer division would give 1. An empty view gives
// cNoRatio and avoids dividing by zero.
float PresentationContainer::getExportRatio() const {
  if (!mTask) return PresentationSettingsModel::cNoRatio;
  const float ratio = PresentationSettingsModel::RatioOf(mTask->getAspectRatio());
  if (ratio > 0) return ratio;
  ServicesInterface* services = getServices();
  if (!services || !services->mGuiServices) return PresentationSettingsModel::cNoRatio;
  const QSize view = services->mGuiServices->get3DViewSize();
  if (view.width() <= 0 || view.height() <= 0) return PresentationSettingsModel::cNoRatio;
  return static_cast<float>(view.width()) / static_cast<float>(view.height());
}

QString PresentationContainer::getExportStartFolder() const {
  ServicesInterface* services = getServices();
  return services ? exporttarget::StartFolder(*services)
                  : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Checks the right to export, the slides and the action before asking for a file, so the user is
// not asked for a path that cannot be used. After trigger the result comes back through
// onExportFinished or onExportCanceled.
void PresentationContainer::on_exportSlideShowButton_clicked() {
  ServicesInterface* services = getServices();
  if (!services || !services->mCommonServices || !services->mGuiServices) return;
  GuiServicesInterface* gui = services->mGuiServices;
  if (!services->mCommonServices->canExport2D()) {
    gui->showStatusMessage(
        QCoreApplication::translate("kvExportTabWidget",
                                    "Unauthorized operation: you cannot access this feature"),
        0);
    return;
  }
  PresentationModel* presentation = getPresentationModel();
  if (!presentation) return;
  if (presentation->getContentList().empty()) {
    gui->showStatusMessage(QCoreApplication::translate(
                               "kvExportTabWidget", "Unable to export presentation with no slide"),
                           0);
    return;
  }
  kal::kalActionManager* manager = services->mCommonServices->getActionManager();
  auto* action = manager ? qobject_cast<PresentationExportAction*>(
                               manager->getActionByName("PresentationExportAction"))
                         : nullptr;
  ExportServicesInterface* exports = services->mExportServices;
  if (!action || !exports) return;

  const ExportServicesInterface::ExportFileNames names =
      exporttarget::Ask(*services, PresentationProfilModel::cProfilType);
  if (!names.isValid()) return;
  // Without a current profile of the kind the export takes the defaults.
  const auto* current = dynamic_cast<const PresentationProfilModel*>(
      exports->getExportProfilManager()->getCurrentProfilModel(
          PresentationProfilModel::cProfilType));
  // A copy, so the export works on its own profile and leaves the current one alone.
  PresentationProfilModel profile = current ? *current : PresentationProfilModel();

  // Blocks input during the export. onExportFinished lifts this, also after a cancel, so no return
  // may be added between here and trigger.
  if (parentWidget()) parentWidget()->setEnabled(false);
  action->setData(editTaskContainer(), presentation, names, std::move(profile), getExportRatio(),
                  this, SLOT(onExportFinished()), SLOT(onExportCanceled()));
  action->trigger();
}

// Also runs at the end of onExportCanceled, so both outcomes enable the parent again.
void PresentationContainer::onExportFinished() {
  if (parentWidget()) parentWidget()->setEnabled(true);
  if (mTask) mTask->setSelectedSlides(tSlideIds(mTask->getSelectedSlideIds()), true);
}

void PresentationContainer::onExportCanceled() {
  ServicesInterface* services = getServices();
  if (services && services->mGuiServices)
    services->mGuiServices->showStatusMessage(tr("Presentation export canceled"), cStatusClearMs);
  onExportFinished();
}

// Adds up the contents' height, because the scroll area does not resize them. Each visible card
// counts its maximum height plus 5: three cards of 100 and no margins give 315. A card therefore
// needs its own maximum, as Qt's default is 16777215. Hidden cards add nothing.
void PresentationContainer::recomputeScrollAreaViewport() {
  mBlackFrame->resize(mSlideFrames->size());
  QWidget* contents = mScrollArea->widget();
  const QMargins margins = contents->layout()->contentsMargins();
  int height = margins.top() + margins.bottom();
  for (int i = 0; i < mSlidesLayout->count(); ++i) {
    QWidget* card = mSlidesLayout->itemAt(i)->widget();
    if (card && card->isVisible()) height += card->maximumHeight() + 5;
  }
  contents->resize(mSlideFrames->width(), height);
}

// The frame covers the strip, so while visible it also takes the clicks meant for the cards.
void PresentationContainer::setBlackFrameVisible(bool visible) { mBlackFrame->setVisible(visible); }

} // namespace kv::client
