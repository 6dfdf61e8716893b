/*
 * Turns mouse and drop events seen through an event filter into picks, navigation, a context menu
 * and the opening of files. A press records where and when it happened, moves stretch the
 * selection band, and the release tells a click from a band or a plain drag by comparing with that
 * record. Picks go through one shared function to the listener of the current picking mode, or to
 * the navigation listener. A double click raises a flag that makes the following release do
 * nothing. Files are checked while they hover, but written and opened only on the drop.
 */
#include <LumerisPlugin/Behavior.h>

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/BoxPickListener.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/DroppedFileName.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/ImportTasksAction.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/MeasurePickListener.h>
#include <LumerisPlugin/NavigationPickListener.h>
#include <LumerisPlugin/ScreenPicker.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/SelectionPickListener.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/OpenSessionAction.h>
#include <LumerisPlugin/kv3DWidget.h>

#include <Drawing/DrawingController.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/FiltersMenu.h>
#include <TaskCore/TaskInterface.h>
#include <TaskCore/TaskLibraryInterface.h>
#include <qzSystem/qzDirUtils.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace kv::client {

namespace {

// Names under which Qt offers two Windows clipboard formats, used for files dragged without a path
// of their own, such as mail attachments: the descriptor carries the file name, the contents its
// bytes.
const QString kDescriptorFormat =
    QStringLiteral("application/x-qt-windows-mime;value=\"FileGroupDescriptor\"");
const QString kContentsFormat =
    QStringLiteral("application/x-qt-windows-mime;value=\"FileContents\"");
const QString kCacheDirectoryKey = QStringLiteral("DBCache/cacheDirectory");

// The band shows once both sides, pixels counted inclusively, reach this.
constexpr int kMinimumBandSide = 6;
// A left press and release farther apart (Manhattan) is a drag.
constexpr int kClickTolerance = 2;

// The right button with Alt alone stands for the middle button.
Qt::MouseButton mappedButton(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // Alt must be the only modifier: with Ctrl and Alt together the right button stays the right
  // button.
  return button == Qt::RightButton && modifiers == Qt::AltModifier ? Qt::MiddleButton : button;
}

Qt::MouseButtons mappedButtons(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  // The same mapping for a set of held buttons; the others are kept, so left and right with Alt
  // become left and middle.
  if (buttons.testFlag(Qt::RightButton) && modifiers == Qt::AltModifier) {
    buttons &= ~Qt::MouseButtons(Qt::RightButton);
    buttons |= Qt::MiddleButton;
  }
  return buttons;
}

tGeometryInstanceId idOfWord(unsigned int word) {
  // The top two bits of a picked word give its source, and the whole word is kept as the id. For
  // 0x80000005 the shift leaves 2, which becomes the source.
  return tGeometryInstanceId(word, static_cast<SourceName>(word >> 30));
}

} // namespace

Behavior::Behavior(kal::qzDMIApplication* application, Selection* selection, QObject* parent)
    : QObject(parent), mApplication(application), mSelection(selection),
      mSelectionListener(std::make_unique<SelectionPickListener>(application, selection)),
      mBoxListener(std::make_unique<BoxPickListener>(application)),
      mMeasureListener(std::make_unique<MeasurePickListener>(application)),
      mNavigationListener(std::make_unique<NavigationPickListener>(application)) {
  if (mApplication)
    connect(mApplication, &kal::qzDMIApplication::selectionPickingEnabledChanged, this,
            &Behavior::onSelectionPickingEnabledChanged);
}

Behavior::~Behavior() {
  mSelectionListener.reset();
  mBoxListener.reset();
  mMeasureListener.reset();
  mNavigationListener.reset();
  // Files written for virtual drops stay on disk until this point. With no cache directory
  // configured the path is empty and nothing is cleared.
  const QString cache = getDropCacheFolder();
  if (!cache.isEmpty() && QFileInfo(cache).isDir())
    qz::qzDirUtils::ClearFolderUtf8(cache.toStdString(), true);
}

// A mode out of range is refused, and setting the current mode again succeeds without touching the
// selection. On a real change the selection is cleared first, so whatever reacts to that still
// finds the old mode.
bool Behavior::setPickingMode(int mode) {
  if (mode < SelectionPicking || mode > MeasurePicking) return false;
  if (mode == mPickingMode) return true;
  if (mSelection) mSelection->clearSelection(this);
  mPickingMode = mode;
  return true;
}

QString Behavior::getDropCacheFolder() const {
  if (!mApplication) return QString();
  const QString directory = mApplication->getSettings().value(kCacheDirectoryKey).toString();
  return directory.isEmpty() ? QString() : QDir(directory).filePath(QStringLiteral("DropCache"));
}

void Behavior::onSelectionPickingEnabledChanged() {
  if (!isPickingEnabled()) hideSelectionRectangle();
}

KevranePlugin* Behavior::plugin() const { return KevranePlugin::FromApplication(mApplication); }

// Looked up at each use, as any link of the chain may be missing. Callers take null to mean that
// there is no band and carry on without it.
QGraphicsRectItem* Behavior::selectionRectangle() const {
  KevranePlugin* owner = plugin();
  const KevraneWidget* widget = owner ? owner->getKevraneWidget() : nullptr;
  const DeclarativeManager* declarative = widget ? widget->getDeclarativeManager() : nullptr;
  return declarative ? declarative->getSelectionRectangle() : nullptr;
}

bool Behavior::isPickingEnabled() const {
  return mApplication && mApplication->is3DSelectionPickingEnabled();
}

void Behavior::hideSelectionRectangle() {
  if (QGraphicsRectItem* rectangle = selectionRectangle()) rectangle->hide();
}

bool Behavior::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    onPress(*static_cast<QMouseEvent*>(event));
    break;
  case QEvent::MouseMove:
    onMove(*static_cast<QMouseEvent*>(event));
    break;
  case QEvent::MouseButtonRelease:
    onRelease(*static_cast<QMouseEvent*>(event));
    break;
  case QEvent::MouseButtonDblClick:
    onDoubleClick(*static_cast<QMouseEvent*>(event));
    break;
  case QEvent::DragEnter:
  case QEvent::DragMove:
    // Drag enter and drag move events both derive from QDropEvent, so one handler can serve all
    // three kinds.
    onDrag(*static_cast<QDropEvent*>(event), false);
    break;
  case QEvent::Drop:
    onDrag(*static_cast<QDropEvent*>(event), true);
    break;
  default:
    break;
  }
  // Nothing is filtered out: the watched object still receives each event after it has been
  // handled here.
  return false;
}

void Behavior::onPress(const QMouseEvent& event) {
  // Only the first button pressed counts. With a second one down, buttons() holds both and differs
  // from button(), so the position and time of the first press are kept.
  if (event.buttons() != event.button()) return;
  mPressPosition = event.pos();
  mPressTime.start();
  mButtonPressed = true;
  switch (mappedButton(event.button(), event.modifiers())) {
  case Qt::LeftButton:
    if (QGraphicsRectItem* rectangle = isPickingEnabled() ? selectionRectangle() : nullptr)
      rectangle->setRect(QRectF(event.pos(), QSizeF(0, 0)));
    break;
  case Qt::MiddleButton:
    // Lowered at the press and raised by a move, so the release can tell a middle click from a
    // middle drag.
    mMiddleDragSeen = false;
    break;
  default:
    break;
  }
}

void Behavior::onMove(const QMouseEvent& event) {
  const bool picking = isPickingEnabled();
  if (!picking) hideSelectionRectangle();
  const Qt::MouseButtons held = mappedButtons(event.buttons(), event.modifiers());
  if (held.testFlag(Qt::LeftButton) && picking) {
    if (QGraphicsRectItem* rectangle = selectionRectangle()) {
      if (!mButtonPressed || mPressPosition.isNull()) rectangle->hide();
      // The rectangle is built from two corner pixels and includes both: dragging from (10, 10) to
      // (15, 15) gives 6 by 6 and shows the band, while ending at (14, 20) gives a width of 5 and
      // doesn't. A band already shown stays visible when the drag shrinks it again, and the
      // release then still picks its area.
      const QRect band = QRect(mPressPosition, event.pos()).normalized();
      rectangle->setRect(QRectF(band));
      if (band.width() >= kMinimumBandSide && band.height() >= kMinimumBandSide &&
          mSelectionRectangleAllowed)
        rectangle->show();
    }
  }
  // One move event with the button held is enough, whatever its length.
  if (held.testFlag(Qt::MiddleButton)) mMiddleDragSeen = true;
}

void Behavior::onRelease(const QMouseEvent& event) {
  // Waits for the last button to come up; earlier releases of several held buttons are ignored.
  if (event.buttons() != Qt::NoButton) return;
  // Qt sends a release after the double click event too. Without this it would be taken for a
  // click of its own and pick a second time.
  if (mDoubleClickSeen) {
    hideSelectionRectangle();
    mDoubleClickSeen = false;
    return;
  }
  switch (mappedButton(event.button(), event.modifiers())) {
  case Qt::LeftButton:
    if (isPickingEnabled()) onLeftRelease(event);
    break;
  case Qt::RightButton: {
    // The context menu runs its own event loop, which may delete us.
    const QPointer<Behavior> alive(this);
    onContextClick(event);
    if (!alive) return;
    break;
  }
  case Qt::MiddleButton: {
    KevranePlugin* owner = plugin();
    const kal::KalNavigationManager* navigation = owner ? owner->getNavigationManager() : nullptr;
    const kal::KalNavigationManager::NavigationMode mode =
        navigation ? navigation->getNavigationMode() : kal::KalNavigationManager::Unknown;
    // A middle click that didn't move picks the point under it for navigation, with the same
    // settings as the menu's "Set navigation center". It applies in these two navigation modes
    // only; without a navigation manager the mode is Unknown and nothing happens.
    if (!mMiddleDragSeen &&
        (mode == kal::KalNavigationManager::ArcBall || mode == kal::KalNavigationManager::Examine))
      navigationPick(event.pos(), false, false);
    break;
  }
  default:
    break;
  }
  hideSelectionRectangle();
  mPressPosition = QPoint();
  mButtonPressed = false;
}

// Distinguishes three cases. A visible band gives its rectangle as the area. Without one, a
// release too far from the press was a drag and picks nothing: 2 pixels across and 1 down make 3,
// above the tolerance of 2. Anything nearer, such as 1 and 1, is a click on a single pixel, marked
// as a point pick.
void Behavior::onLeftRelease(const QMouseEvent& event) {
  QRect area(event.pos(), QSize(1, 1));
  PickRequest request;
  request.modifiers = event.modifiers();
  QGraphicsRectItem* rectangle = selectionRectangle();
  if (rectangle && rectangle->isVisible()) {
    area = rectangle->rect().toRect();
    rectangle->hide();
  } else if ((event.pos() - mPressPosition).manhattanLength() > kClickTolerance) {
    return;
  } else {
    request.selectionMode = Selection::PointPick;
  }
  // With Ctrl held the flag is left out, so the listener isn't told to replace the selection.
  if (!event.modifiers().testFlag(Qt::ControlModifier)) request.selectionMode |= Selection::Replace;

  switch (mPickingMode) {
  case SelectionPicking:
    // Alt makes the same click or band zoom to its area instead of selecting.
    if (event.modifiers().testFlag(Qt::AltModifier)) {
      KevranePlugin* owner = plugin();
      const KevraneDisplay* display = owner ? owner->getKevraneDisplay() : nullptr;
      ScreenPicker* picker = display ? display->getScreenPicker() : nullptr;
      kal::KalNavigationManager* navigation = owner ? owner->getNavigationManager() : nullptr;
      if (!navigation) return;
      // This value is passed on as it is when there is no screen picker to supply a depth.
      float depth = -1.0f;
      if (picker) picker->pickNearest(area.x(), area.y(), area.width(), area.height(), depth);
      navigation->zoomToScreenRegion(Wm4::Vector2<int>(area.x(), area.y()),
                                     Wm4::Vector2<int>(area.width(), area.height()), depth);
    } else {
      pick(*mSelectionListener, area, request);
    }
    break;
  case BoxFilterPicking:
    pick(*mBoxListener, area, request);
    break;
  case MeasurePicking:
    pick(*mMeasureListener, area, request);
    break;
  default:
    break;
  }
}

// Opens the menu only for a short click near its press. If the double click interval is 400 ms,
// for example, the button must come up within 200 ms. The selection is settled before the menu is
// built, because the menu's entries depend on it.
void Behavior::onContextClick(const QMouseEvent& event) {
  if ((event.pos() - mPressPosition).manhattanLength() > QApplication::startDragDistance()) return;
  if (!mPressTime.isValid() || mPressTime.elapsed() > QApplication::doubleClickInterval() / 2)
    return;
  KevranePlugin* owner = plugin();
  if (!owner) return;
  if (KevraneWidget* widget = owner->editKevraneWidget())
    if (kv3DWidget* view = widget->get3DWidget()) view->setCursor(Qt::ArrowCursor);
  // Qt stacks override cursors, and this call removes only the topmost one.
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();

  unsigned int word = 0;
  Wm4::Vector3<float> point;
  if (GuiServices* services = owner->editGuiServices())
    services->pickPoint(event.x(), event.y(), word, point);
  const tGeometryInstanceId item = idOfWord(word);
  // A right click on something already selected keeps the whole selection, so that the menu
  // applies to all of it. On anything else a one pixel replacing pick is made first. With Ctrl, or
  // in another picking mode, the selection is left as it is.
  if (mPickingMode == SelectionPicking && !event.modifiers().testFlag(Qt::ControlModifier)) {
    bool selected = false;
    if (item.isValid() && item.type() == BuildSource && mSelection) {
      const auto& instances = mSelection->getSelection().getList(BuildSource);
      selected = std::find(instances.begin(), instances.end(), item.value()) != instances.end();
    } else if (item.isValid() && item.type() == TertiarySource) {
      const AnnotationViewManager* annotations = owner->getAnnotationViewManager();
      selected = annotations && annotations->isSelected(item.value());
    }
    if (!selected) {
      PickRequest request;
      request.selectionMode = Selection::Replace;
      pick(*mSelectionListener, QRect(event.pos(), QSize(1, 1)), request);
    }
  }
  showContextMenu(event.pos(), item);
}

void Behavior::onDoubleClick(const QMouseEvent& event) {
  navigationPick(event.pos(), true, false);
  // Set after the pick and lowered by the next release, which it cancels.
  mDoubleClickSeen = true;
}

// Does nothing without a screen picker. Otherwise the listener is called even if nothing was hit,
// and it is up to the listener what an empty result means for the request.
void Behavior::pick(BehaviorPickListener& listener, const QRect& area, const PickRequest& request) {
  KevranePlugin* owner = plugin();
  const KevraneDisplay* display = owner ? owner->getKevraneDisplay() : nullptr;
  ScreenPicker* picker = display ? display->getScreenPicker() : nullptr;
  if (!picker) return;
  std::vector<ScreenPicker::PickResult> results;
  picker->pickArea(area.x(), area.y(), area.width(), area.height(), results);
  listener.onPick(results, request);
}

void Behavior::navigationPick(const QPoint& position, bool fit, bool anchor) {
  // The listener is shared by all navigation picks, so both settings are written each time;
  // otherwise those of the previous pick would still apply.
  mNavigationListener->setFit(fit);
  mNavigationListener->setAnchor(anchor);
  pick(*mNavigationListener, QRect(position, QSize(1, 1)), PickRequest{});
}

// Builds the menu afresh from the active task, the item under the pointer, the selected instances
// and the selected annotations, each part adding entries only if it applies. A menu that ends up
// empty isn't shown, and an editable drawing suppresses it altogether.
void Behavior::showContextMenu(const QPoint& position, tGeometryInstanceId item) {
  KevranePlugin* owner = plugin();
  if (!owner || !mApplication) return;
  GuiServices* services = owner->editGuiServices();
  const drawing::controller::DrawingController* drawing =
      services ? services->getDrawingController() : nullptr;
  if (drawing && drawing->isEditable()) return;
  Context* context = owner->editContext();
  kal::kalActionManager* actions = mApplication->getActionManager();

  QMenu menu;
  if (const asset::TaskLibraryInterface* tasks = owner->getKevraneTasksLibrary(); tasks && context)
    if (const asset::TaskInterface* task = tasks->getTaskInterface(context->getActiveTaskId()))
      task->addContextMenuActions(&menu, position);

  if (item.isValid()) {
    // The entries capture the position, not the item: choosing one picks again at that point. The
    // flags passed are fit and anchor, in that order.
    connect(menu.addAction(QCoreApplication::translate("", "Set navigation center")),
            &QAction::triggered, this,
            [this, position] { navigationPick(position, false, false); });
    if (item.type() == TertiarySource)
      connect(menu.addAction(QCoreApplication::translate("", "Fit to anchor")), &QAction::triggered,
              this, [this, position] { navigationPick(position, true, true); });
    connect(menu.addAction(QIcon(QStringLiteral(":/icons/icons/navigation.png")),
                           QCoreApplication::translate("", "Fit to selection")),
            &QAction::triggered, this, [this, position] { navigationPick(position, true, false); });
    menu.addSeparator();
  }

  if (mSelection && !mSelection->getSelection().empty(BuildSource)) {
    // The filter entries need an active object group as well as a selection, whereas the hide
    // action further down needs the selection alone.
    if (context && !context->getActiveObjectGroupId().isEmpty() && actions) {
      // This menu belongs to the action manager and is reused, so it has to be set up for the
      // current build, task and group before its actions are shown. addActions doesn't take
      // ownership of them, so they outlive the local menu.
      if (auto* filters =
              dynamic_cast<FiltersMenu*>(actions->getMenuByName(QStringLiteral("FiltersMenu")))) {
        const of::ofBuildProperties* build = owner->getCommonServices()
                                                 ? owner->editCommonServices()->getBuildProperties()
                                                 : nullptr;
        const QByteArray buildId =
            build ? QByteArray::fromStdString(build->getBuildId()) : QByteArray();
        const Session* session = owner->getSession();
        filters->resetHas3DValue();
        filters->configureFor3D(buildId);
        filters->setData(session ? session->getContainer(context->getActiveTaskId()) : nullptr,
                         context->getActiveObjectGroupId(), buildId);
        menu.addActions(filters->actions());
      }
    }
    if (!menu.isEmpty()) menu.addSeparator();
    if (QAction* hide = actions ? actions->getActionByName("quickhideaction") : nullptr)
      menu.addAction(hide);
  }

  const AnnotationViewManager* annotations = owner->getAnnotationViewManager();
  if (annotations && annotations->getSelectedAnnotationCount() > 0) {
    // Decided while the menu is built and captured by value, so the entry does what its text says
    // even if the context changes before it is chosen.
    const bool toModel = context && !context->getActiveAnnotationId().isEmpty() &&
                         context->getActiveAnnotationMode();
    const QString text =
        toModel ? QCoreApplication::translate("Behavior", "Copy annotation to model")
                : QCoreApplication::translate("Behavior", "Copy annotation to clipboard");
    connect(menu.addAction(text), &QAction::triggered, this, [this, toModel] {
      kal::kalActionManager* manager = mApplication->getActionManager();
      if (!manager) return;
      if (QAction* copy = manager->getActionByName("CopyAnnotationAction")) copy->trigger();
      // Pasting relies on the copy triggered just before it. Without an active annotation in
      // annotation mode, only the copy is made.
      if (QAction* paste = toModel ? manager->getActionByName("PasteAnnotationAction") : nullptr)
        paste->trigger();
    });
    menu.addSeparator();
  }

  if (menu.isEmpty()) return;
  // Raised while the chosen entry runs, which happens inside exec; lowered
  // whatever was chosen.
  KevranePlugin::sUserAction = true;
  menu.exec(QCursor::pos());
  // Only a static member is touched after exec, because the menu's event loop may have deleted
  // this object.
  KevranePlugin::sUserAction = false;
}

// Serves hovering and dropping alike, and only while the application is idle. Hovering stops once
// the files are judged acceptable; a drop goes on to trigger the matching action.
void Behavior::onDrag(QDropEvent& event, bool drop) {
  if (!mApplication || mApplication->getApplicationStatus() != kal::qzDMIApplication::AppStatusIdle)
    return;
  const QMimeData* data = event.mimeData();
  if (!data) return;
  QString session;
  QStringList tasks;
  if (!collectDroppedFiles(*data, drop, session, tasks)) return;
  // Proposes a copy whatever the source suggested, so that a source offering a move isn't told to
  // remove its file.
  event.setDropAction(Qt::CopyAction);
  event.accept();
  if (!drop) return;
  kal::kalActionManager* actions = mApplication->getActionManager();
  if (!actions) return;
  // The action is found by its type rather than by name, and the first match ends the search. A
  // session file and task files never come together here, as collectDroppedFiles refuses such a
  // mix.
  for (kal::kalAction* action : actions->actions()) {
    if (!session.isEmpty()) {
      if (auto* open = qobject_cast<OpenSessionAction*>(action)) {
        open->setSessionFile(session);
        open->trigger();
        return;
      }
    } else if (auto* import = qobject_cast<ImportTasksAction*>(action)) {
      import->setFiles(tasks);
      import->trigger();
      return;
    }
  }
}

// Accepts either a single "oo" session file or one or more "oot" task files. Files with other
// suffixes are skipped: two "oot" files and a text file give two tasks. Two session files, or a
// session file beside a task file, make the whole drop fail. Ordinary file URLs take precedence
// over a virtual file.
bool Behavior::collectDroppedFiles(const QMimeData& data, bool write, QString& session,
                                   QStringList& tasks) const {
  QStringList files;
  if (data.hasUrls()) {
    for (const QUrl& url : data.urls())
      if (url.isLocalFile()) files << QFileInfo(url.toLocalFile()).absoluteFilePath();
  } else if (data.hasFormat(kDescriptorFormat)) {
    const QString path = droppedVirtualFile(data, write);
    if (path.isEmpty()) return false;
    files << path;
  }
  for (const QString& file : files) {
    const QString suffix = QFileInfo(file).suffix();
    if (suffix == QLatin1String("oot")) {
      tasks << file;
    } else if (suffix == QLatin1String("oo")) {
      if (!session.isEmpty()) return false;
      session = file;
    }
  }
  // True when exactly one of the two is filled, so a drop with nothing usable is refused as well
  // as a mixed one.
  return session.isEmpty() != tasks.isEmpty();
}

// Gives the path of the virtual file in the drop cache, or an empty string on failure. Without
// `write` only the name is read and the disk isn't touched, which lets a hovering file be judged
// by its suffix; with it the contents are stored under that path first.
QString Behavior::droppedVirtualFile(const QMimeData& data, bool write) const {
  const QString folder = getDropCacheFolder();
  const QString name = readDroppedFileName(data.data(kDescriptorFormat));
  if (folder.isEmpty() || name.isEmpty()) return QString();
  const QString path = QDir(folder).filePath(name);
  if (!write) return path;
  const QByteArray contents = data.data(kContentsFormat);
  // Checked before the folder is made and the file opened, so an empty drop neither creates
  // anything nor truncates an earlier file of the same name.
  if (contents.isEmpty()) return QString();
  if (!QDir().mkpath(folder)) return QString();
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
  // Small contents only reach the disk when flushed: a full disk shows there
  // or at the close. What was half written is not left to be opened later.
  const bool written = file.write(contents) == contents.size() && file.flush();
  file.close();
  if (!written || file.error() != QFileDevice::NoError) {
    file.remove();
    return QString();
  }
  return path;
}

} // namespace kv::client
