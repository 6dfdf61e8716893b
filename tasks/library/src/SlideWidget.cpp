/*
 * Shows one slide as a card with its name, thumbnail and tool buttons, and turns mouse gestures
 * and button clicks into calls on the content container, signals or named actions. The card stores
 * a session, a container id and a slide id, and looks the slide and its parts up again at each
 * use. setSlideModelId binds a slide: it moves the signal connections from the old models to the
 * new ones and refills the card, and later model changes arrive through those connections. The
 * tools open in one popup obtained from the WidgetBuilder. Cards are pooled, so a returned card
 * drops its slide and its gesture state.
 */
#include <LumerisTasks/AnnotationTool.h>
#include <LumerisTasks/CommentaryTool.h>
#include <LumerisTasks/PresentationContainer.h>
#include <LumerisTasks/SlideModel.h>
#include <LumerisTasks/SlideWidget.h>

#include <LumerisWidgets/ColorTool.h>
#include <LumerisWidgets/ContentContainerInterface.h>
#include <LumerisWidgets/CutPlaneTool.h>
#include <LumerisWidgets/DragPayload.h>
#include <LumerisWidgets/GenericMoveEmitter.h>
#include <LumerisWidgets/LegendTool.h>
#include <LumerisWidgets/PopupToolContainer.h>
#include <LumerisWidgets/VisibilityTool.h>
#include <LumerisWidgets/WidgetBuilder.h>

#include <AppWidgetKit/PlainText.h>
#include <KalKernel/kalActionManager.h>
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/CutPlanes.h>
#include <TaskCore/DrawingModel.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/LegendModel.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateAction.h>
#include <TaskCore/UpdateCameraModelAction.h>
#include <TaskCore/VisibilityModel.h>
#include <qzGlView/qzDropShadowWidget.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QVBoxLayout>

namespace kv::client {

namespace {

constexpr char kCameraIcon[] = ":/icons/icons/camera.png";
// Untranslated source text: each use passes it through Translate, here for the initial tooltip and
// later whenever the commentary is empty.
constexpr char kCommentaryTip[] = "Edit commentary";

// Looks texts up in the "SlideWidget" context. The context menu and the name placeholder use an
// empty context instead, so their translations are separate entries.
QString Translate(const char* text) { return QCoreApplication::translate("SlideWidget", text); }

QPushButton* MakeButton(QWidget* parent, const char* name, const char* icon, const char* tip,
                        QSize iconSize = QSize(18, 18)) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(28, 28);
  button->setIcon(QIcon(QString::fromLatin1(icon)));
  if (iconSize.isValid()) button->setIconSize(iconSize);
  button->setToolTip(Translate(tip));
  button->setProperty("class", QStringLiteral("iconButton"));
  return button;
}

/// The qualifier icon of `pattern`: its plain form when the part is filled,
/// the "_disabled" form otherwise.
QIcon Qualifier(const char* pattern, bool filled) {
  // With "sketch%1.png", a filled part gives "sketch.png" and an empty one "sketch_disabled.png".
  return QIcon(QString::fromLatin1(pattern).arg(filled ? QString() : QStringLiteral("_disabled")));
}

} // namespace

// Raw pointers to the card's child widgets. Qt's parent chain owns and deletes them, so Form has
// no destructor of its own.
struct SlideWidget::Form {
  QFrame* slideNameFrame = nullptr;
  QLineEdit* slideNameEdit = nullptr;
  QPushButton* removeButton = nullptr;
  QFrame* mainFrame = nullptr;
  QLabel* thumbnailLabel = nullptr;
  QPushButton* cameraButton = nullptr;
  QPushButton* sketchButton = nullptr;
  QPushButton* legendButton = nullptr;
  QPushButton* confButton = nullptr;
  QPushButton* filterButton = nullptr;
  QPushButton* colorButton = nullptr;
  QPushButton* commentaryButton = nullptr;
  QPushButton* annotationButton = nullptr;
  QPushButton* cutPlaneButton = nullptr;
  qz::qzDropShadowWidget* dropShadowWidget = nullptr;
  // Kept so that onSlideSelectedChanged can apply the same sheet again after the isSelected
  // properties change.
  QString styleSheet;

  void setupUi(QWidget* card) {
    card->setObjectName(QStringLiteral("SlideWidget"));
    card->setWindowTitle(Translate("Slide"));
    card->resize(297, 172);
    card->setFixedHeight(172);
    styleSheet =
        QStringLiteral("#slideNameFrame[isSelected=\"true\"]{background-color:\"#4B6896\";}\n"
                       "#slideNameFrame[isSelected=\"false\"]{background-color:\"#373737\";}\n");
    card->setStyleSheet(styleSheet);
    auto* layout = new QVBoxLayout(card);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    dropShadowWidget = new qz::qzDropShadowWidget(card);
    dropShadowWidget->setObjectName(QStringLiteral("dropShadowWidget"));
    auto* shadow = new QVBoxLayout(dropShadowWidget);
    shadow->setSpacing(0);
    shadow->setContentsMargins(4, 0, 4, 0);

    slideNameFrame = new QFrame(dropShadowWidget);
    slideNameFrame->setObjectName(QStringLiteral("slideNameFrame"));
    slideNameFrame->setFixedHeight(32);
    // The style rules match the values "true" and "false"; without an initial value neither would
    // apply and the header would have no background from them.
    slideNameFrame->setProperty("isSelected", false);
    slideNameFrame->setProperty("class", QStringLiteral("sectionHeader"));
    auto* nameRow = new QHBoxLayout(slideNameFrame);
    nameRow->setSpacing(0);
    nameRow->setContentsMargins(0, 0, 0, 0);
    slideNameEdit = new QLineEdit(slideNameFrame);
    slideNameEdit->setObjectName(QStringLiteral("slideNameEdit"));
    slideNameEdit->setFrame(false);
    slideNameEdit->setFixedHeight(28);
    // "Roboto Medium" is not shipped here; the style falls back to the
    // application's sans-serif.
    slideNameEdit->setStyleSheet(
        QStringLiteral("#slideNameEdit{font-family: \"Roboto Medium\";font-size:14pt;}"));
    slideNameEdit->setProperty("class", QStringLiteral("lineEditBorderless"));
    // An enabled edit means that a rename is in progress. nameEditRelease turns it on, and the end
    // of editing or the return to the pool turns it off.
    slideNameEdit->setEnabled(false);
    nameRow->addWidget(slideNameEdit);
    removeButton = MakeButton(slideNameFrame, "removeButton", ":/icons/icons/close_dark.png",
                              "Delete slide", QSize(16, 16));
    removeButton->setCheckable(false);
    nameRow->addWidget(removeButton);
    shadow->addWidget(slideNameFrame);

    mainFrame = new QFrame(dropShadowWidget);
    mainFrame->setObjectName(QStringLiteral("mainFrame"));
    mainFrame->setProperty("isSelected", false);
    mainFrame->setProperty("class", QStringLiteral("sectionContainer"));
    auto* mainRow = new QHBoxLayout(mainFrame);
    mainRow->setSpacing(0);
    mainRow->setContentsMargins(6, 6, 6, 6);
    thumbnailLabel = new QLabel(mainFrame);
    thumbnailLabel->setObjectName(QStringLiteral("thumbnailLabel"));
    thumbnailLabel->setFixedSize(163, 102);
    thumbnailLabel->setAlignment(Qt::AlignCenter);
    thumbnailLabel->setPixmap(QPixmap(QString::fromLatin1(kCameraIcon)));
    mainRow->addWidget(thumbnailLabel);
    auto* grid = new QWidget(mainFrame);
    grid->setObjectName(QStringLiteral("widget_3"));
    grid->setMaximumWidth(114);
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(9);
    gridLayout->setContentsMargins(6, 0, 6, 0);
    // A default QSize is invalid, which makes MakeButton skip setIconSize and leave the style's
    // own icon size.
    const QSize natural;
    cameraButton = MakeButton(grid, "cameraButton", kCameraIcon, "Set current view");
    sketchButton = MakeButton(grid, "sketchButton", ":/icons/icons/sketch.png", "Edit sketch");
    // The checked state is the requested editing mode: on_sketchButton_clicked passes it on, and
    // onSketchEditChanged brings it back in line with the context.
    sketchButton->setCheckable(true);
    legendButton = MakeButton(grid, "legendButton", ":/icons/icons/legend_enabled.png",
                              "Edit legend", natural);
    confButton = MakeButton(grid, "confButton", ":/icons/icons/applicableconf.png",
                            "Edit authorized configuration", natural);
    filterButton = MakeButton(grid, "filterButton", ":/icons/icons/visible.png", "Edit filtering");
    colorButton =
        MakeButton(grid, "colorButton", ":/icons/icons/color_palette.png", "Edit coloration");
    commentaryButton =
        MakeButton(grid, "commentaryButton", ":/icons/icons/commentary.png", kCommentaryTip);
    annotationButton =
        MakeButton(grid, "annotationButton", ":/icons/icons/annotation.png", "Edit annotation");
    cutPlaneButton =
        MakeButton(grid, "cutPlaneButton", ":/icons/icons/cutPlane.png", "Edit cut plane");
    gridLayout->addWidget(cameraButton, 0, 2);
    gridLayout->addWidget(sketchButton, 0, 4);
    gridLayout->addWidget(legendButton, 0, 5);
    gridLayout->addWidget(confButton, 1, 2);
    gridLayout->addWidget(filterButton, 1, 4);
    gridLayout->addWidget(colorButton, 1, 5);
    gridLayout->addWidget(commentaryButton, 2, 2);
    gridLayout->addWidget(annotationButton, 2, 4);
    gridLayout->addWidget(cutPlaneButton, 2, 5);
    mainRow->addWidget(grid);
    mainRow->addStretch();
    shadow->addWidget(mainFrame);
    layout->addWidget(dropShadowWidget);
  }
};

SlideWidget::SlideWidget(ServicesInterface* services, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Form>()), mServices(services) {
  // An explicit hide keeps the card from appearing along with its parent; it has to be shown by a
  // call of its own.
  hide();
  mForm->setupUi(this);
  mForm->mainFrame->setAcceptDrops(true);
  // The card filters its own events as well as those of the name edit and its frame, so one
  // eventFilter handles the gestures of all three.
  installEventFilter(this);
  mForm->slideNameEdit->installEventFilter(this);
  mForm->slideNameFrame->installEventFilter(this);
  mForm->slideNameEdit->setPlaceholderText(QCoreApplication::translate("", "Unnamed slide"));
  mMoveEmitter = std::make_unique<GenericMoveEmitter>(
      QString::fromLatin1(PresentationContainer::cSlideMimeType), this, Qt::Vertical);
  connect(mMoveEmitter.get(), &GenericMoveEmitter::showDropFrame, this,
          &SlideWidget::showDropFrame);
  connect(mMoveEmitter.get(), &GenericMoveEmitter::drop, this, &SlideWidget::onDrop);
  mForm->dropShadowWidget->setElevationLevel(0);
  // Has to follow setupUi, since it searches the existing children by object name to connect slots
  // such as on_cameraButton_clicked.
  QMetaObject::connectSlotsByName(this);
}

SlideWidget::~SlideWidget() {
  // The emitter watches this card; it goes first.
  mMoveEmitter.reset();
}

// The second argument is ignored. The card is created without a parent, so it belongs to the
// caller.
QWidget* SlideWidget::WidgetFactory(ServicesInterface* services, void*) {
  return new SlideWidget(services);
}

kv::asset::Container* SlideWidget::editTaskContainer() const {
  return mSession ? mSession->getContainer(mTaskContainerId) : nullptr;
}

// Null when there is no session, no such container, no slide id or no such slide. A card without a
// slide is a normal state, so callers test the result.
SlideModel* SlideWidget::getSlideModel() const {
  kv::asset::Container* container = editTaskContainer();
  return container && !mSlideId.isEmpty() ? container->getContent<SlideModel>(mSlideId) : nullptr;
}

namespace {
// Typed lookup of one part. A null container or an empty id gives null without asking the
// container.
template <class T> T* SlideContent(kv::asset::Container* container, const QByteArray& id) {
  return container && !id.isEmpty() ? container->getContent<T>(id) : nullptr;
}
} // namespace

// This getter and the ones below take two steps: the slide gives the part's id, the container
// gives the part. A break at either step ends in null.
CameraModel* SlideWidget::getCameraModel() const {
  SlideModel* slide = getSlideModel();
  return slide ? SlideContent<CameraModel>(editTaskContainer(), slide->getCameraId()) : nullptr;
}
VisibilityModel* SlideWidget::getVisibilityModel() const {
  SlideModel* slide = getSlideModel();
  return slide ? SlideContent<VisibilityModel>(editTaskContainer(), slide->getVisibilityId())
               : nullptr;
}
ColorsModel* SlideWidget::getColorsModel() const {
  SlideModel* slide = getSlideModel();
  return slide ? SlideContent<ColorsModel>(editTaskContainer(), slide->getColorsId()) : nullptr;
}
CutPlanes* SlideWidget::getCutPlanes() const {
  SlideModel* slide = getSlideModel();
  return slide ? SlideContent<CutPlanes>(editTaskContainer(), slide->getCutPlanesId()) : nullptr;
}
AnnotationModel* SlideWidget::getAnnotationModel() const {
  SlideModel* slide = getSlideModel();
  return slide ? SlideContent<AnnotationModel>(editTaskContainer(), slide->getAnnotationId())
               : nullptr;
}
ApplicableConf* SlideWidget::getApplicableConf() const {
  SlideModel* slide = getSlideModel();
  return slide ? SlideContent<ApplicableConf>(editTaskContainer(), slide->getApplicableConfId())
               : nullptr;
}
LegendModel* SlideWidget::getLegendModel() const {
  SlideModel* slide = getSlideModel();
  return slide ? SlideContent<LegendModel>(editTaskContainer(), slide->getLegendId()) : nullptr;
}
// The drawing hangs from the camera rather than from the slide, so this lookup has one more step,
// and a slide without a camera has no drawing.
DrawingModel* SlideWidget::getDrawingModel() const {
  CameraModel* camera = getCameraModel();
  return camera ? SlideContent<DrawingModel>(editTaskContainer(), camera->getDrawingId()) : nullptr;
}

// The container is not owned and may be null; the methods that use it test it first.
void SlideWidget::setContentContainerInterface(ContentContainerInterface* container) {
  mContentContainer = container;
}

void SlideWidget::setMoveEmitterScrollArea(QScrollArea* scrollArea) {
  mMoveEmitter->setScrollArea(scrollArea);
}

// Connecting and disconnecting share one list, so a signal added here is also released. The
// senders are found through the current ids: call it with false before the ids change and with
// true after. Two calls with true in a row would connect twice and run the slots twice.
void SlideWidget::connectQualifiers(bool on) {
  const auto link = [on, this](QObject* sender, const char* signal, const char* slot) {
    // A part the slide does not have is skipped.
    if (!sender) return;
    if (on)
      connect(sender, signal, this, slot);
    else
      disconnect(sender, signal, this, slot);
  };
  SlideModel* slide = getSlideModel();
  link(slide, SIGNAL(selectedChanged()), SLOT(onSlideSelectedChanged()));
  // The slot takes no argument, so the name sent is dropped and fillUi reads it from the slide
  // again.
  link(slide, SIGNAL(nameChanged(const QString&)), SLOT(fillUi()));
  link(slide, SIGNAL(descriptionChanged()), SLOT(updateQualifiers()));
  link(getCameraModel(), SIGNAL(thumbnailReady()), SLOT(fillUi()));
  link(getVisibilityModel(), SIGNAL(contentModified()), SLOT(fillUi()));
  // The element type is spelled out because the getters return different classes that share just
  // the QObject base.
  for (QObject* content : std::initializer_list<QObject*>{getDrawingModel(), getColorsModel(),
                                                          getCutPlanes(), getApplicableConf(),
                                                          getLegendModel()})
    link(content, SIGNAL(contentModified()), SLOT(updateQualifiers()));
  link(getAnnotationModel(), SIGNAL(annotationCountChanged()), SLOT(updateQualifiers()));
}

void SlideWidget::setSlideModelId(kv::asset::Session* session, const QByteArray& taskContainerId,
                                  const QByteArray& slideId) {
  // Binding the same slide again does nothing, not even a refill.
  if (session == mSession && taskContainerId == mTaskContainerId && slideId == mSlideId) return;
  // Has to run while the members still lead to the old slide; afterwards its models could not be
  // found and would go on updating this card.
  connectQualifiers(false);
  mSession = session;
  mTaskContainerId = taskContainerId;
  mSlideId = slideId;
  connectQualifiers(true);
  fillUi();
  // fillUi does not touch the selection look, so it is refreshed separately.
  onSlideSelectedChanged();
  CameraModel* camera = getCameraModel();
  // A camera that already holds a view is left alone, so showing an existing slide does not
  // overwrite it.
  if (!camera || camera->isValid() || !mServices || !mServices->mCommonServices) return;
  // A slide just created takes the current view, without an undo step.
  kal::kalActionManager* manager = mServices->mCommonServices->getActionManager();
  // The action is found by name. If it is not registered or has another type, the cast gives null
  // and the camera stays as it is.
  if (auto* update = manager ? dynamic_cast<UpdateCameraModelAction*>(
                                   manager->getActionByName("UpdateCameraModelAction"))
                             : nullptr) {
    update->setData(camera, false);
    update->trigger();
  }
}

// Also serves a card without a slide: the name becomes empty, the camera icon replaces the
// thumbnail and the qualifiers show as disabled.
void SlideWidget::fillUi() {
  SlideModel* slide = getSlideModel();
  CameraModel* camera = getCameraModel();
  onSlideNameChanged(slide ? slide->getName() : QString());
  const QPixmap thumbnail = camera ? camera->getThumbnail() : QPixmap();
  // The camera may have no picture yet; its thumbnailReady signal leads back here. A picture is
  // fitted into the 163 by 102 label with its proportions kept: one of 326 by 102 is drawn at 163
  // by 51.
  if (thumbnail.isNull())
    mForm->thumbnailLabel->setPixmap(QPixmap(QString::fromLatin1(kCameraIcon)));
  else
    mForm->thumbnailLabel->setPixmap(thumbnail.scaled(mForm->thumbnailLabel->size(),
                                                      Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation));
  updateQualifiers();
}

// The edit may show a shortened name, so the full one is kept in its "rawData" property, from
// which elision and renaming start.
void SlideWidget::onSlideNameChanged(const QString& name) {
  QLineEdit* edit = mForm->slideNameEdit;
  // Filling the edit from the model must not look like a change of its text to listeners.
  const QSignalBlocker blocker(edit);
  if (name.isEmpty()) {
    edit->clear();
    edit->setToolTip(QString());
    edit->setProperty("rawData", QString());
    return;
  }
  // Set before the call below, which reads the name from this property.
  edit->setProperty("rawData", name);
  updateNameElision();
}

// Shortens the full name to the room left of the remove button. It starts from "rawData" and not
// from the shown text, so a card that grows again gets its letters back.
void SlideWidget::updateNameElision() {
  QLineEdit* edit = mForm->slideNameEdit;
  const QString name = edit->property("rawData").toString();
  if (name.isEmpty()) return;
  const QMargins margins = mForm->slideNameFrame->layout()->contentsMargins();
  // With a frame 289 wide, a button of 28 and zero margins, 289 - 28 - 21 leaves 240 pixels for
  // the text.
  const int width = mForm->slideNameFrame->width() - mForm->removeButton->width() -
                    margins.left() - margins.right() - 21;
  const QString elided = QFontMetrics(edit->font()).elidedText(name, Qt::ElideRight, width);
  const QSignalBlocker blocker(edit);
  edit->setText(elided);
  // The tooltip appears just when letters were cut. Qt guesses whether a tooltip is rich text, so
  // the name passes through plaintext::forAutoFormat first.
  edit->setToolTip(elided == name ? QString() : plaintext::forAutoFormat(name));
}

void SlideWidget::updateQualifiers() {
  SlideModel* slide = getSlideModel();
  // The description is HTML, which can hold markup and still show nothing. Converting it to plain
  // text makes an empty paragraph count as no commentary.
  QTextDocument description;
  description.setHtml(slide ? slide->getDescription() : QString());
  const bool commentary = !description.toPlainText().isEmpty();
  // The slide needs no null test here: without one the description was empty and commentary is
  // false.
  mForm->commentaryButton->setToolTip(commentary ? slide->getDescription()
                                                 : Translate(kCommentaryTip));
  const DrawingModel* sketch = getDrawingModel();
  const VisibilityModel* visibility = getVisibilityModel();
  const ColorsModel* colors = getColorsModel();
  const CutPlanes* cutPlanes = getCutPlanes();
  const AnnotationModel* annotation = getAnnotationModel();
  const ApplicableConf* conf = getApplicableConf();
  const LegendModel* legend = getLegendModel();
  // A missing part and an empty one look the same: both give the disabled icon.
  mForm->sketchButton->setIcon(Qualifier(":/icons/icons/sketch%1.png", sketch && !sketch->isEmpty()));
  mForm->filterButton->setIcon(Qualifier(":/icons/icons/visible%1.png",
                                         visibility && !visibility->getContentList().empty()));
  mForm->colorButton->setIcon(
      Qualifier(":/icons/icons/color_palette%1.png", colors && !colors->getContentList().empty()));
  mForm->commentaryButton->setIcon(Qualifier(":/icons/icons/commentary%1.png", commentary));
  mForm->cutPlaneButton->setIcon(
      Qualifier(":/icons/icons/cutPlane%1.png", cutPlanes && !cutPlanes->getContentList().empty()));
  mForm->annotationButton->setIcon(
      Qualifier(":/icons/icons/annotation%1.png", annotation && !annotation->isEmpty()));
  mForm->confButton->setIcon(Qualifier(":/icons/icons/applicableconf%1.png",
                                       conf && !conf->getApplicableConf().empty()));
  // Either flag is enough. A configuration with neither the title nor the color bit shows the
  // disabled icon, whatever other bits it has.
  const bool shown =
      legend && (legend->getLegendConfiguration() &
                 (LegendModel::LEGEND_TITLE | LegendModel::LEGEND_COLOR));
  // Built by hand because this icon's active form has the suffix "_enabled", while Qualifier uses
  // no suffix for it.
  mForm->legendButton->setIcon(
      QIcon(QStringLiteral(":/icons/icons/legend%1.png")
                .arg(shown ? QStringLiteral("_enabled") : QStringLiteral("_disabled"))));
}

void SlideWidget::onSlideSelectedChanged() {
  SlideModel* slide = getSlideModel();
  const bool selected = slide && slide->isSelected();
  mForm->removeButton->setIcon(QIcon(selected ? QStringLiteral(":/icons/icons/close.png")
                                              : QStringLiteral(":/icons/icons/close_dark.png")));
  mForm->slideNameFrame->setProperty("isSelected", selected);
  mForm->mainFrame->setProperty("isSelected", selected);
  // Qt does not evaluate property selectors again when a dynamic property changes. Setting the
  // sheet once more forces it, and without this the header would keep its old color.
  setStyleSheet(mForm->styleSheet);
}

// Reports the click and leaves the selection to the container; the card learns the outcome through
// selectedChanged.
void SlideWidget::click(Qt::KeyboardModifiers modifiers) {
  if (mContentContainer) mContentContainer->onContentWidgetClicked(mSlideId, modifiers, true);
}

// Sends a click just for an unselected slide, so opening a tool on the selected one does not touch
// the selection.
void SlideWidget::selectFirst() {
  SlideModel* slide = getSlideModel();
  if (slide && !slide->isSelected()) click(Qt::NoModifier);
}

// Renaming takes two steps: a click on an unselected slide selects it, and a later click on the
// name of the selected slide opens the edit. Buttons other than the left one return false and go
// on to the edit.
bool SlideWidget::nameEditRelease(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  SlideModel* slide = getSlideModel();
  const bool selected = slide && slide->isSelected();
  QLineEdit* edit = mForm->slideNameEdit;
  if (!selected && !mDoubleClicked) {
    click(event->modifiers());
  } else if (selected && !mDoubleClicked) {
    // An unnamed slide shows its placeholder, so that text is the one to hit.
    const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    QRect bounds = QFontMetrics(edit->font()).boundingRect(text);
    // boundingRect is relative to the text baseline, so its top is negative; moving it to the
    // origin gives the edit's own coordinates. With the 16 extra pixels, a text 80 wide accepts x
    // from 0 to 95, and clicks further right do nothing.
    bounds.moveTo(0, 0);
    bounds.adjust(0, 0, 16, 0);
    if (bounds.contains(event->pos()) && !edit->isEnabled()) {
      edit->setEnabled(true);
      // Editing must start from the full name. With the elided text left in place, finishing the
      // rename would store the ellipsis as part of the name.
      edit->setText(edit->property("rawData").toString());
      // A disabled widget cannot take focus, so this comes after setEnabled.
      edit->setFocus();
    }
  }
  // The flag covers one release, the one that ends a double-click; clearing it lets the next click
  // count again.
  mDoubleClicked = false;
  return true;
}

void SlideWidget::startDrag() {
  auto* data = new QMimeData();
  // The payload is this card's single slide id, which is the form onDrop accepts. The QDrag below
  // takes ownership of the mime data.
  data->setData(QString::fromLatin1(PresentationContainer::cSlideMimeType),
                DragPayload::Write({mSlideId}));
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // Both actions are offered, and onDrop tells them apart: a copy clones the slide, anything else
  // moves it.
  drag->exec(Qt::CopyAction | Qt::MoveAction);
}

// Sorts press, move and release into click, double-click and drag. The press stores place and
// time, and the later events are measured against them. Returning true ends the event here, false
// lets the watched widget handle it as usual.
bool SlideWidget::eventFilter(QObject* watched, QEvent* event) {
  const bool watchedOne = watched == this || watched == mForm->slideNameEdit ||
                          watched == mForm->slideNameFrame;
  if (!watchedOne) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    mPressPosition = static_cast<QMouseEvent*>(event)->pos();
    mPressTime.start();
    return true;
  case QEvent::MouseButtonRelease: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (watched == mForm->slideNameEdit) return nameEditRelease(mouse);
    if (watched != this) return false;
    // A click is a left release soon after the press and close to it. With Qt's defaults of 500 ms
    // and 10 pixels, 200 ms and an offset of (4, 3), which is 7, make a click; 700 ms do not.
    // After a drag the timer is invalid, so the release that follows is not a click.
    const bool isClick = mPressTime.isValid() &&
                         mPressTime.elapsed() <= QApplication::startDragTime() &&
                         (mouse->pos() - mPressPosition).manhattanLength() <=
                             QApplication::startDragDistance() &&
                         mouse->button() == Qt::LeftButton;
    if (!isClick) return false;
    // A double-click arrives as press, release, double-click, release. The first release has
    // already reported the click, so the last one is swallowed.
    if (!mDoubleClicked) click(mouse->modifiers());
    mDoubleClicked = false;
    return true;
  }
  case QEvent::MouseButtonDblClick:
    if (watched != this || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
      return false;
    mDoubleClicked = true;
    if (mContentContainer) mContentContainer->onContentWidgetDblClicked(mSlideId);
    return true;
  case QEvent::MouseMove: {
    if (watched != this || !mPressTime.isValid()) return false;
    const QPoint position = static_cast<QMouseEvent*>(event)->pos();
    // Passing either threshold starts the drag. With the defaults, 100 ms after the press it takes
    // 10 pixels of movement, while after 600 ms one pixel is enough.
    if (mPressTime.elapsed() < QApplication::startDragTime() &&
        (position - mPressPosition).manhattanLength() < QApplication::startDragDistance())
      return false;
    // Has to precede startDrag, whose exec runs its own event loop: a further move handled there
    // would otherwise start a second drag.
    mPressTime.invalidate();
    startDrag();
    return false;
  }
  case QEvent::Resize:
    // The room for the name depends on the width, so it is shortened afresh; returning false
    // leaves the resize itself to the widget.
    updateNameElision();
    return false;
  case QEvent::ContextMenu:
    if (watched != this) return false;
    showContextMenu(static_cast<QContextMenuEvent*>(event));
    return true;
  default:
    return false;
  }
}

void SlideWidget::showContextMenu(QContextMenuEvent* event) {
  // The menu can live on the stack because exec below returns after it has closed.
  QMenu menu;
  menu.addAction(QIcon(QStringLiteral(":/icons/icons/edit.png")),
                 QCoreApplication::translate("", "Edit"), this, &SlideWidget::editSlide);
  menu.addAction(QIcon(QStringLiteral(":/icons/icons/navigation.png")),
                 QCoreApplication::translate("", "Goto"), this, &SlideWidget::gotoSlideCamera);
  menu.addAction(QIcon(QString::fromLatin1(kCameraIcon)),
                 QCoreApplication::translate("", "Set view"), this,
                 &SlideWidget::on_cameraButton_clicked);
  menu.addSeparator();
  if (mContentContainer) {
    // One global translator serves all users, so it is set up for slides right before it is handed
    // over.
    PasteContentSimpleTranslator& translator = PasteContentSimpleTranslator::sGlobalInstace;
    translator.configureTranslator(
        mServices, QStringList{QString::fromLatin1(PresentationContainer::cSlideMimeType)});
    // The container adds its own entries to the menu, below the separator.
    mContentContainer->onContentWidgetShowContextMenu(mSlideId, event->modifiers(), menu,
                                                      &translator, true, false, nullptr, nullptr);
  }
  event->accept();
  menu.exec(QCursor::pos());
}

void SlideWidget::onDrop(QDropEvent* event, int correction) {
  const QString type = QString::fromLatin1(PresentationContainer::cSlideMimeType);
  // Foreign formats and cards without a container are ignored, since the positions below come from
  // the container.
  if (!event || !event->mimeData() || !event->mimeData()->hasFormat(type) || !mContentContainer)
    return;
  // Drag data comes from any application: only a whole single-id payload
  // is a slide.
  const std::optional<QByteArray> dragged = DragPayload::ReadId(event->mimeData()->data(type));
  if (!dragged) return;
  // f is the position of the dragged slide, g the position of this card.
  const int f = mContentContainer->getOrder(*dragged);
  const int g = mContentContainer->getOrder(mSlideId);
  if (event->dropAction() == Qt::CopyAction) {
    // A clone removes nothing from the list, so no position shifts and the correction is simply
    // added.
    emit clone(*dragged, g + correction);
    return;
  }
  // Taking a slide out from above this card moves the card up by one, which the second case allows
  // for. Dragging 5 onto 2 gives 3 with a correction of 1 and 2 otherwise; dragging 0 onto 3 gives
  // 3 with a correction of 1 and 2 otherwise.
  const int to = f >= g ? (correction == 1 ? g + 1 : g) : (correction == 1 ? g : g - 1);
  emit move(f, to);
}

void SlideWidget::on_slideNameEdit_editingFinished() {
  QLineEdit* edit = mForm->slideNameEdit;
  // A disabled edit is not being renamed and may show an elided name, so a signal arriving in that
  // state must not be stored.
  if (edit->isEnabled() && mServices && mServices->mCommonServices) {
    kal::kalActionManager* manager = mServices->mCommonServices->getActionManager();
    auto* update =
        manager ? dynamic_cast<UpdateAction*>(manager->getActionByName("UpdateAction")) : nullptr;
    if (update && editTaskContainer()) {
      // The name is written by the action and not by the card, which shows the result when
      // nameChanged triggers fillUi.
      update->setData(editTaskContainer(), mSlideId, QByteArrayLiteral("name"),
                      QVariant(edit->text()), true, nullptr);
      update->trigger();
    }
  }
  // Ends the rename even when no action was available to store it.
  edit->setEnabled(false);
}

// Connected by on_sketchButton_clicked for one editing session: it follows the context's state and
// disconnects itself when editing ends.
void SlideWidget::onSketchEditChanged(bool editable) {
  mForm->sketchButton->setChecked(editable);
  if (editable || !mServices || !mServices->mContext) return;
  disconnect(mServices->mContext, SIGNAL(allowDrawingEditChanged(bool)), this,
             SLOT(onSketchEditChanged(bool)));
}

// Runs once per sketch session as well. While editing is on it does nothing; at the end it
// disconnects and asks for a new thumbnail, provided this slide is still the selected one.
void SlideWidget::onEditor2DEditableChanged(bool editable) {
  if (editable || !mServices || !mServices->mContext) return;
  disconnect(mServices->mContext, SIGNAL(allowDrawingEditChanged(bool)), this,
             SLOT(onEditor2DEditableChanged(bool)));
  SlideModel* slide = getSlideModel();
  if (CameraModel* camera = getCameraModel(); camera && slide && slide->isSelected())
    camera->requestThumbnail();
}

void SlideWidget::on_cameraButton_clicked() {
  CameraModel* camera = getCameraModel();
  if (!camera || !mServices || !mServices->mCommonServices) return;
  kal::kalActionManager* manager = mServices->mCommonServices->getActionManager();
  if (auto* update = manager ? dynamic_cast<UpdateCameraModelAction*>(
                                   manager->getActionByName("UpdateCameraModelAction"))
                             : nullptr) {
    // True here, where the automatic capture in setSlideModelId passes false: a view set by the
    // user can be undone.
    update->setData(camera, true);
    update->trigger();
  }
}

void SlideWidget::on_sketchButton_clicked() {
  CameraModel* camera = getCameraModel();
  if (!camera || !mServices || !mServices->mContext) return;
  selectFirst();
  // The user may click several times before editing ends; UniqueConnection keeps the slots from
  // piling up. Both connections are made before setActiveCameraId, so a change it causes reaches
  // them.
  connect(mServices->mContext, SIGNAL(allowDrawingEditChanged(bool)), this,
          SLOT(onEditor2DEditableChanged(bool)), Qt::UniqueConnection);
  connect(mServices->mContext, SIGNAL(allowDrawingEditChanged(bool)), this,
          SLOT(onSketchEditChanged(bool)), Qt::UniqueConnection);
  // A checkable button toggles before it emits clicked, so isChecked already gives the new state.
  mServices->mContext->setActiveCameraId(camera->getContentId(),
                                         mForm->sketchButton->isChecked());
}

void SlideWidget::on_filterButton_clicked() {
  SlideModel* slide = getSlideModel();
  WidgetBuilder* builder = WidgetBuilder::GetWidgetBuilder();
  // Tests everything before selectFirst, so a click that cannot open the tool leaves the selection
  // unchanged. The color, cut plane and legend buttons do the same.
  if (!slide || !getVisibilityModel() || !builder || !builder->getVisibilityTool()) return;
  selectFirst();
  builder->getVisibilityTool()->setActiveVisibility(mSession, mTaskContainerId,
                                                    slide->getVisibilityId());
  showPopupTool(builder->getVisibilityTool(), mForm->filterButton);
}

void SlideWidget::on_colorButton_clicked() {
  SlideModel* slide = getSlideModel();
  WidgetBuilder* builder = WidgetBuilder::GetWidgetBuilder();
  if (!slide || !getColorsModel() || !builder || !builder->getColorTool()) return;
  selectFirst();
  builder->getColorTool()->setActiveColor(mSession, mTaskContainerId, slide->getColorsId());
  showPopupTool(builder->getColorTool(), mForm->colorButton);
}

void SlideWidget::on_cutPlaneButton_clicked() {
  WidgetBuilder* builder = WidgetBuilder::GetWidgetBuilder();
  if (!getSlideModel() || !builder || !builder->getCutPlaneTool()) return;
  selectFirst();
  // No id is passed here, unlike for filtering and coloration: the tool is shown as it stands
  // after the selection.
  showPopupTool(builder->getCutPlaneTool(), mForm->cutPlaneButton);
}

void SlideWidget::on_legendButton_clicked() {
  SlideModel* slide = getSlideModel();
  WidgetBuilder* builder = WidgetBuilder::GetWidgetBuilder();
  if (!slide || !getLegendModel() || !builder || !builder->getLegendTool()) return;
  selectFirst();
  builder->getLegendTool()->onActiveLegendIdChanged(slide->getLegendId());
  showPopupTool(builder->getLegendTool(), mForm->legendButton);
}

void SlideWidget::on_annotationButton_clicked() {
  SlideModel* slide = getSlideModel();
  if (!slide || !getAnnotationModel()) return;
  selectFirst();
  // This tool comes from the PresentationContainer and not from the WidgetBuilder. In another kind
  // of container the click selects the slide and stops there.
  auto* panel = dynamic_cast<PresentationContainer*>(mContentContainer);
  if (!panel || !panel->getAnnotationTool()) return;
  panel->getAnnotationTool()->setActiveAnnotationId(mSession, mTaskContainerId,
                                                    slide->getAnnotationId());
  showPopupTool(panel->getAnnotationTool(), mForm->annotationButton);
}

void SlideWidget::on_commentaryButton_clicked() {
  if (!getSlideModel()) return;
  selectFirst();
  auto* panel = dynamic_cast<PresentationContainer*>(mContentContainer);
  if (!panel || !panel->getCommentaryTool()) return;
  // The commentary is the slide's own description and not a separate part, so the tool receives
  // the slide id.
  panel->getCommentaryTool()->setSlideModelId(mSession, mTaskContainerId, mSlideId);
  showPopupTool(panel->getCommentaryTool(), mForm->commentaryButton);
}

void SlideWidget::on_confButton_clicked() {
  SlideModel* slide = getSlideModel();
  if (!slide || !mServices || !mServices->mGuiServices) return;
  // Goes through the GUI services instead of the shared popup, and the slide is selected after the
  // call returns.
  mServices->mGuiServices->execConfigurationSelector(slide->getApplicableConfId());
  selectFirst();
}

void SlideWidget::on_removeButton_clicked() {
  kv::asset::Container* container = editTaskContainer();
  if (!container || !mServices || !mServices->mCommonServices || !mContentContainer) return;
  kal::kalActionManager* manager = mServices->mCommonServices->getActionManager();
  if (!manager) return;
  // A selected slide gets one more plain click before it is removed. The action manager was tested
  // first, so without one the selection is not touched.
  if (SlideModel* slide = getSlideModel(); slide && slide->isSelected()) click(Qt::NoModifier);
  auto* remove =
      dynamic_cast<RemoveAction<SlideModel>*>(manager->getActionByName("RemoveSlideModelAction"));
  if (!remove) return;
  // The action object is shared through the manager, so container, list and ids are overwritten
  // before each trigger.
  remove->mContainer = container;
  remove->mListId = mContentContainer->getOrderedListModelId();
  remove->mContentIds = {mSlideId};
  remove->trigger();
}

// Replays what the mouse sends for a click and a double-click, except that the click's last
// argument is false instead of true.
void SlideWidget::editSlide() {
  if (!mContentContainer) return;
  mContentContainer->onContentWidgetClicked(mSlideId, Qt::NoModifier, false);
  mContentContainer->onContentWidgetDblClicked(mSlideId);
}

void SlideWidget::gotoSlideCamera() {
  if (CameraModel* camera = getCameraModel()) camera->moveTo();
}

// Places the tool in the common popup next to the button that asked for it. Without a builder or a
// popup nothing is shown.
void SlideWidget::showPopupTool(GenericTools* tool, QPushButton* button) {
  WidgetBuilder* builder = WidgetBuilder::GetWidgetBuilder();
  PopupToolContainer* popup = builder ? builder->getPopupToolContainer() : nullptr;
  if (!popup) return;
  // The "init" property records that this card has made its connections; without it each opening
  // would add another pair and the slots would run several times.
  if (!property("init").toBool()) {
    if (auto* panel = dynamic_cast<PresentationContainer*>(mContentContainer))
      connect(popup, &PopupToolContainer::visibleChanged, panel,
              &PresentationContainer::setBlackFrameVisible);
    connect(popup, &PopupToolContainer::visibleChanged, this,
            &SlideWidget::onPopupToolContainerVisibleChanged);
    setProperty("init", true);
  }
  popup->grabToolWidget(tool);
  // The popup starts 9 pixels above the button's top edge, measured in the button's window: a
  // button at y 200 puts it at 191. It also takes the card's width.
  popup->move(0, button->mapTo(button->window(), QPoint(0, 0)).y() - 9);
  popup->resize(width(), popup->height());
  popup->show();
}

void SlideWidget::onPopupToolContainerVisibleChanged(bool visible) {
  // Closing the popup clears the active object group; opening it changes nothing here.
  if (!visible && mServices && mServices->mContext)
    mServices->mContext->setActiveObjectGroup(QByteArray());
}

void SlideWidget::hideEvent(QHideEvent* event) {
  WidgetBuilder* builder = WidgetBuilder::GetWidgetBuilder();
  if (PopupToolContainer* popup = builder ? builder->getPopupToolContainer() : nullptr) {
    // The popup is shared and would stay open after its card has gone, so hiding the card returns
    // the tool first and then closes the popup.
    popup->giveBackToolWidget();
    popup->hide();
  }
  QWidget::hideEvent(event);
}

// A pooled card forgets its slide and any gesture in progress, so the next
// slide it is lent for starts idle: an open rename would otherwise rename
// that slide, and lending it again for the same slide would skip the refill.
void SlideWidget::onWidgetReturnedToBuilder() {
  // Comes before the ids are cleared, because the models to disconnect are looked up through them.
  connectQualifiers(false);
  mSession = nullptr;
  mTaskContainerId.clear();
  mSlideId.clear();
  mContentContainer = nullptr;
  {
    // Disabling an edit that has focus makes it lose the focus, which can emit editingFinished;
    // the blocker keeps that from reaching the rename slot.
    const QSignalBlocker blocker(mForm->slideNameEdit);
    mForm->slideNameEdit->setEnabled(false);
  }
  mDoubleClicked = false;
  // An invalid timer means no press is pending, so a stray move or release is taken neither for a
  // drag nor for a click.
  mPressTime.invalidate();
  mForm->commentaryButton->setToolTip(Translate(kCommentaryTip));
  mForm->slideNameEdit->setToolTip(QString());
}

} // namespace kv::client
