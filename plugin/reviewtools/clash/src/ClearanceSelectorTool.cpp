#include <LumerisPlugin/ClearanceSelectorTool.h>

#include <LumerisPlugin/ClashComputationThread.h>
#include <LumerisPlugin/ClashFrameUpdater.h>
#include <LumerisPlugin/ClashInstanceDB.h>
#include <LumerisPlugin/ClashInstanceGroup.h>
#include <LumerisPlugin/ClashSrcGeometryLoader.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Selection.h>

#include "UnitSuffix.h"

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <TaskCore/IdList.h>
#include <qzSystem/qzProgressNotifier.h>

#include <QApplication>
#include <QDataStream>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace kv::client {

namespace {

constexpr const char* cClashGroupMime = "application/kevrane.clashgroup";
constexpr const char* cSelection3dMime = "application/kevrane.selection3d";
constexpr const char* cLayerMime = "application/kevrane.layer";
constexpr const char* cGroupMime = "application/kevrane.group";

QString FormText(const char* text) { return QCoreApplication::translate("ClearanceSelectorTool", text); }

ClearanceSelectorTool::Build PluginBuild(kal::qzDMIApplication* application) {
  ClearanceSelectorTool::Build build;
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  if (!plugin) return build;
  build.plugin = true;
  build.cache = plugin->getGeometricDbCache();
  if (KevraneDisplay* display = plugin->editKevraneDisplay())
    if (ofLoader::ResourceRequestClient* client = display->editOFResourceRequestClient())
      build.retriever = client->getDataRetriever(false);
  if (const of::ofDMUInfo* dmu = plugin->getDMUInfo()) build.unit = dmu->getBuildProperties().getBuildUnit();
  if (Context* context = plugin->editContext()) {
    build.visibilityContext = context->editVisibilityContext();
    build.confContext = context->editConfContext();
  }
  return build;
}

/// Which zone a "application/kevrane.clashgroup" drag leaves; false when
/// the data does not hold the bool.
bool ClashGroupSource(const QMimeData& data, bool& fromZoneA) {
  QDataStream stream(data.data(QLatin1String(cClashGroupMime)));
  stream >> fromZoneA;
  return stream.status() == QDataStream::Ok;
}

QPushButton* IconButton(const char* name, const char* icon, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setMinimumSize(28, 28);
  button->setIcon(QIcon(QLatin1String(icon)));
  button->setIconSize(QSize(20, 20));
  button->setProperty("class", QStringLiteral("iconButton"));
  return button;
}

} // namespace

/// The panel's controls, named as the style sheet and the slots find them.
struct ClearanceSelectorTool::Form {
  QFrame* toolsFrame = nullptr;
  QLabel* unionLabel = nullptr;
  QFrame* dropZoneFrameA = nullptr;
  QFrame* dropZoneFrameB = nullptr;
  QLabel* dropZoneLabelA = nullptr;
  QLabel* dropZoneLabelB = nullptr;
  QPushButton* actionButtonZoneA = nullptr;
  QPushButton* actionButtonZoneB = nullptr;
  QLabel* selectionFrame = nullptr;
  QDoubleSpinBox* clearanceValueSpinBox = nullptr;
  QPushButton* computeClashButton = nullptr;
};

ClearanceSelectorTool::ClearanceSelectorTool(kal::qzDMIApplication* application, QWidget* parent,
                                             Qt::WindowFlags flags)
    : ClearanceSelectorTool(application, parent, flags, Environment()) {}

ClearanceSelectorTool::ClearanceSelectorTool(kal::qzDMIApplication* application, QWidget* parent,
                                             Qt::WindowFlags flags, Environment environment)
    : QWidget(parent, flags), mApplication(application), mEnvironment(std::move(environment)),
      mUi(std::make_unique<Form>()), mProgressNotifier(std::make_unique<qz::qzProgressNotifier>()),
      mGroupA(std::make_unique<ClashInstanceGroup>()), mGroupB(std::make_unique<ClashInstanceGroup>()),
      mThread(std::make_unique<ClashComputationThread>()) {
  if (!mEnvironment.build) mEnvironment.build = [application] { return PluginBuild(application); };
  if (!mEnvironment.selection)
    mEnvironment.selection = [application]() -> Selection* {
      KevranePlugin* plugin = KevranePlugin::FromApplication(application);
      return plugin ? plugin->editSelection() : nullptr;
    };
  if (!mEnvironment.execMenu)
    mEnvironment.execMenu = [](QMenu& menu, const QPoint& position) { return menu.exec(position); };
  if (!mEnvironment.execDrag) mEnvironment.execDrag = [](QDrag& drag) { drag.exec(Qt::MoveAction); };
  buildForm();

  mFrameUpdater = std::make_unique<ClashFrameUpdater>(application, mProgressNotifier.get());
  mThread->setProgressNotifier(mProgressNotifier.get());
  connect(mThread.get(), &ClashComputationThread::clashComputationTerminated, this,
          &ClearanceSelectorTool::onClashComputationTerminated);

  for (QFrame* zone : {mUi->dropZoneFrameA, mUi->dropZoneFrameB}) {
    zone->installEventFilter(this);
    zone->setAcceptDrops(true);
  }
  mUi->actionButtonZoneA->hide();
  mUi->actionButtonZoneB->hide();
  hide();
  mUi->toolsFrame->hide();

  mGroupB->kind = AllInstances;
  mSelection = mEnvironment.selection();
  if (mSelection)
    connect(mSelection, &Selection::geometricInstancesReady, this, &ClearanceSelectorTool::onSelectionChanged);
  updateZone(true);
  updateZone(false);
}

ClearanceSelectorTool::~ClearanceSelectorTool() {
  if (mBusy && mApplication) mApplication->removeFrameUpdater(mFrameUpdater.get());
  // The thread cancels and joins a running computation before the groups,
  // the sources and the notifier go.
  mThread.reset();
}

void ClearanceSelectorTool::buildForm() {
  setObjectName(QStringLiteral("ClearanceSelectorTool"));
  resize(300, 116);
  setWindowTitle(FormText("Clearance"));
  setProperty("class", QStringLiteral("defaultBack"));
  setStyleSheet(QStringLiteral("#dropZoneFrameB,#dropZoneFrameA{border:1px solid rgb(100,102,112);}\n"
                               "#unionLabel{color:rgb(100,102,112);font-size:15pt;}\n"));
  auto* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  auto* widget3 = new QWidget(this);
  widget3->setObjectName(QStringLiteral("widget_3"));
  widget3->setProperty("class", QStringLiteral("popupEditor"));
  auto* verticalLayout2 = new QVBoxLayout(widget3);
  verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout2->setSpacing(0);
  verticalLayout2->setContentsMargins(0, 0, 0, 0);
  verticalLayout->addWidget(widget3);

  auto* header = new QFrame(widget3);
  header->setObjectName(QStringLiteral("headerFrame_3"));
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setObjectName(QStringLiteral("horizontalLayout_14"));
  headerLayout->setSpacing(0);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(FormText("Proximity selector tool"), header);
  title->setObjectName(QStringLiteral("label_17"));
  headerLayout->addWidget(title);
  headerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  headerLayout->addWidget(IconButton("quitButton", ":/icons/icons/close.png", header));
  verticalLayout2->addWidget(header);

  mUi->toolsFrame = new QFrame(widget3);
  mUi->toolsFrame->setObjectName(QStringLiteral("toolsFrame"));
  mUi->toolsFrame->setMaximumSize(16777215, 0);
  auto* toolsLayout = new QHBoxLayout(mUi->toolsFrame);
  toolsLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
  toolsLayout->setSpacing(0);
  toolsLayout->setContentsMargins(0, 0, 0, 0);
  mUi->unionLabel = new QLabel(QStringLiteral("["), mUi->toolsFrame);
  mUi->unionLabel->setObjectName(QStringLiteral("unionLabel"));
  mUi->unionLabel->setProperty("isSet", false);
  toolsLayout->addWidget(mUi->unionLabel);
  auto* dropZoneFrame = new QFrame(mUi->toolsFrame);
  dropZoneFrame->setObjectName(QStringLiteral("dropZoneFrame"));
  auto* zonesLayout = new QVBoxLayout(dropZoneFrame);
  zonesLayout->setObjectName(QStringLiteral("verticalLayout_6"));
  zonesLayout->setSpacing(9);
  zonesLayout->setContentsMargins(0, 0, 0, 0);
  toolsLayout->addWidget(dropZoneFrame);
  for (const bool zoneA : {true, false}) {
    auto* zone = new QFrame(dropZoneFrame);
    zone->setObjectName(zoneA ? QStringLiteral("dropZoneFrameA") : QStringLiteral("dropZoneFrameB"));
    zone->setMinimumHeight(32);
    zone->setProperty("isSet", false);
    auto* zoneLayout = new QHBoxLayout(zone);
    zoneLayout->setSpacing(6);
    zoneLayout->setContentsMargins(6, 0, 3, 0);
    auto* label = new QLabel(FormText("<i> Drop instance set here </i>"), zone);
    label->setObjectName(zoneA ? QStringLiteral("dropZoneLabelA") : QStringLiteral("dropZoneLabelB"));
    label->setAcceptDrops(true);
    label->setProperty("isSet", false);
    zoneLayout->addWidget(label);
    zoneLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    QPushButton* button =
        IconButton(zoneA ? "actionButtonZoneA" : "actionButtonZoneB", ":/icons/icons/filter_all.png", zone);
    button->setToolTip(FormText("Set all instances"));
    zoneLayout->addWidget(button);
    zonesLayout->addWidget(zone);
    (zoneA ? mUi->dropZoneFrameA : mUi->dropZoneFrameB) = zone;
    (zoneA ? mUi->dropZoneLabelA : mUi->dropZoneLabelB) = label;
    (zoneA ? mUi->actionButtonZoneA : mUi->actionButtonZoneB) = button;
  }
  verticalLayout2->addWidget(mUi->toolsFrame);

  auto* widget = new QWidget(widget3);
  widget->setObjectName(QStringLiteral("widget"));
  auto* selectionLayout = new QHBoxLayout(widget);
  selectionLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
  selectionLayout->setContentsMargins(0, 0, 0, 0);
  mUi->selectionFrame = new QLabel(FormText("Selection contains x objects"), widget);
  mUi->selectionFrame->setObjectName(QStringLiteral("selectionFrame"));
  mUi->selectionFrame->setProperty("class", QStringLiteral("textSecondary"));
  selectionLayout->addWidget(mUi->selectionFrame);
  verticalLayout2->addWidget(widget);

  auto* toolHeader = new QFrame(widget3);
  toolHeader->setObjectName(QStringLiteral("headerToolFrame"));
  auto* toolLayout = new QHBoxLayout(toolHeader);
  toolLayout->setObjectName(QStringLiteral("horizontalLayout"));
  toolLayout->setSpacing(0);
  toolLayout->setContentsMargins(0, 0, 0, 0);
  auto* widget2 = new QWidget(toolHeader);
  widget2->setObjectName(QStringLiteral("widget_2"));
  auto* valueLayout = new QHBoxLayout(widget2);
  valueLayout->setObjectName(QStringLiteral("horizontalLayout_8"));
  valueLayout->setSpacing(6);
  valueLayout->setContentsMargins(0, 0, 0, 0);
  auto* at = new QLabel(FormText("at"), widget2);
  at->setObjectName(QStringLiteral("label_4"));
  valueLayout->addWidget(at);
  mUi->clearanceValueSpinBox = new QDoubleSpinBox(widget2);
  mUi->clearanceValueSpinBox->setObjectName(QStringLiteral("ClearanceValueSpinBox"));
  mUi->clearanceValueSpinBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  mUi->clearanceValueSpinBox->setDecimals(1);
  mUi->clearanceValueSpinBox->setMaximum(10000.0);
  mUi->clearanceValueSpinBox->setSuffix(QStringLiteral("mm"));
  valueLayout->addWidget(mUi->clearanceValueSpinBox);
  toolLayout->addWidget(widget2);
  toolLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  mUi->computeClashButton = new QPushButton(FormText("COMPUTE"), toolHeader);
  mUi->computeClashButton->setObjectName(QStringLiteral("computeClashButton"));
  mUi->computeClashButton->setStatusTip(FormText("Compute clash"));
  mUi->computeClashButton->setProperty("class", QStringLiteral("raisedButton"));
  toolLayout->addWidget(mUi->computeClashButton);
  verticalLayout2->addWidget(toolHeader);

  QMetaObject::connectSlotsByName(this);
}

std::uint32_t ClearanceSelectorTool::idCount() const {
  const Build build = mEnvironment.build();
  const std::uint32_t maxId = build.cache && build.cache->isValid() ? build.cache->getMaxGeomId() : 0;
  // A largest id of 0xFFFFFFFF cannot take one more: it is past every
  // geometry-instance id (top bits clear) anyway.
  return maxId == 0xFFFFFFFFu ? maxId : maxId + 1;
}

void ClearanceSelectorTool::updateZone(bool zoneA) {
  if (zoneA)
    updateGroupDisplay(mGroupA.get(), mUi->dropZoneLabelA, mUi->actionButtonZoneA);
  else
    updateGroupDisplay(mGroupB.get(), mUi->dropZoneLabelB, mUi->actionButtonZoneB);
}

void ClearanceSelectorTool::updateGroupDisplay(const ClashInstanceGroup* group, QLabel* label,
                                               QPushButton* actionButton) {
  if (!group) return;
  QString text = group->allBut ? FormText("All but not ") : QString();
  QString icon = QStringLiteral(":/icons/icons/close.png");
  QString tip = FormText("Clear instance set");
  bool set = false;
  switch (group->kind) {
  case AllInstances:
    text += FormText("All instances");
    set = true;
    break;
  case InstanceSet: {
    const std::uint32_t n = group->instances ? group->instances->getNoTrueVars() : 0;
    text += QStringLiteral("<u>%1 %2</u>").arg(n).arg(n < 2 ? FormText("instance") : FormText("instances"));
    set = n != 0;
    break;
  }
  case NotSet:
    text = FormText("<i> Drop instance set here </i>");
    icon = QStringLiteral(":/icons/icons/filter_all.png");
    tip = FormText("Set all instances");
    break;
  default: break;
  }
  label->setText(text);
  label->setProperty("isSet", set);
  if (QWidget* zone = label->parentWidget()) zone->setProperty("isSet", set);
  if (group->kind == InstanceSet)
    label->installEventFilter(this);
  else
    label->removeEventFilter(this);
  actionButton->setIcon(QIcon(icon));
  actionButton->setToolTip(tip);
  const bool both = mUi->dropZoneFrameA->property("isSet").toBool() && mUi->dropZoneFrameB->property("isSet").toBool();
  mUi->unionLabel->setProperty("isSet", both);
  mUi->computeClashButton->setEnabled(both);
  setStyleSheet(styleSheet());
}

void ClearanceSelectorTool::onSelectionChanged() {
  if (!mSelection) return;
  const std::uint32_t count = idCount();
  mGroupA->resetInstances(count);
  const IdList::tValues& ids = mSelection->getSelection().getList(BuildSource);
  // The selection is the viewer's, but its ids come from build data: an id
  // past this build's count has no bit.
  for (const std::uint32_t id : ids)
    if (id < count) mGroupA->instances->setTrue(id);
  mGroupA->kind = InstanceSet;
  updateZone(true);
  const auto n = mSelection->getSelection().getAllSizeSum();
  mUi->selectionFrame->setText(QCoreApplication::translate("", "Selection contains %1 %2")
                                   .arg(n)
                                   .arg(n < 2 ? QCoreApplication::translate("", "geometry")
                                              : QCoreApplication::translate("", "geometries")));
}

void ClearanceSelectorTool::on_computeClashButton_clicked() {
  if (mBusy || !mApplication) return;
  if (!mGeometryLoader || !mInstanceDB) createClashSources();
  if (!mGeometryLoader) return;
  mProgressNotifier->resetNotifier();
  mProgressNotifier->enableJob();
  mUi->toolsFrame->setEnabled(false);
  mBusy = true;
  if (KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication)) plugin->setProgress(0.f);
  mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusExporting, QString());
  mApplication->installFrameUpdater(mFrameUpdater.get());

  QSettings& settings = mApplication->getSettings();
  const auto limit = [&settings](const char* key) {
    return std::uint32_t(settings.value(QLatin1String(key)).toULongLong());
  };
  const std::uint32_t workers = limit("Clash/noWorkerThreads");
  const std::uint32_t trianglesPerBatch = limit("Clash/maxNoTrianglesPerBatch");
  const std::uint32_t trianglesInCache = limit("Clash/maxNoTrianglesInCache");

  const Build build = mEnvironment.build();
  // The value is read in the build's unit, as its suffix shows.
  const float clearance = float(ofUnit::Convert(build.unit, build.unit, mUi->clearanceValueSpinBox->value()));
  mThread->setSources(mInstanceDB.get(), mGeometryLoader.get());
  mThread->setGroups(*mGroupA, *mGroupB, clearance);
  mThread->setLimits(workers, trianglesPerBatch, trianglesInCache);
  if (!mThread->startComputation(build.visibilityContext, build.confContext, idCount())) {
    mUi->toolsFrame->setEnabled(true);
    mApplication->removeFrameUpdater(mFrameUpdater.get());
    mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
    mBusy = false;
  }
}

void ClearanceSelectorTool::endBusy() {
  if (mBusy) {
    mApplication->removeFrameUpdater(mFrameUpdater.get());
    mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
    mBusy = false;
  }
  mUi->toolsFrame->setEnabled(true);
}

void ClearanceSelectorTool::onClashComputationTerminated(bool succeeded) {
  // The end is the run's last act: once it returns, the thread takes the
  // next press instead of refusing it as still running.
  mThread->wait();
  if (mAbandonedRuns > 0) {
    // A run of a build that was replaced: its ids belong to that build.
    --mAbandonedRuns;
    return;
  }
  endBusy();
  if (!succeeded) return;
  std::vector<std::uint32_t> ids;
  ids.reserve(mThread->getResults().size() * 2);
  for (const tClashConflictData& conflict : mThread->getResults()) {
    ids.push_back(conflict.instanceA);
    ids.push_back(conflict.instanceB);
  }
  if (!ids.empty()) selectInstances(ids, false);
}

void ClearanceSelectorTool::selectInstances(const std::vector<std::uint32_t>& ids, bool clearFirst) {
  if (!mSelection) return;
  tGIIDVector selection;
  selection.editList(BuildSource) = ids;
  selection.sortAndRemoveDuplicated(BuildSource);
  if (clearFirst) mSelection->clearSelection(this);
  mSelection->setSelection(selection, Selection::Replace, this, true);
}

void ClearanceSelectorTool::on_quitButton_clicked() {
  kal::kalActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
  if (kal::kalAction* action = actions ? actions->getActionByName(QStringLiteral("clearanceSelectorToolAction")) : nullptr)
    action->activate(QAction::Trigger);
}

void ClearanceSelectorTool::toggleAllInstances(bool zoneA) {
  ClashInstanceGroup& group = zoneA ? *mGroupA : *mGroupB;
  group.allBut = false;
  group.kind = group.kind == NotSet ? AllInstances : NotSet;
  updateZone(zoneA);
}

void ClearanceSelectorTool::on_actionButtonZoneA_clicked() { toggleAllInstances(true); }

void ClearanceSelectorTool::on_actionButtonZoneB_clicked() { toggleAllInstances(false); }

void ClearanceSelectorTool::releaseSources() {
  mGeometryLoader.reset();
  mInstanceDB.reset();
  mDbCache = nullptr;
}

void ClearanceSelectorTool::createClashSources() {
  // The thread reads them while it runs.
  if (mBusy) return;
  releaseSources();
  const Build build = mEnvironment.build();
  if (!build.plugin) {
    std::cerr << "error: no plugin!" << std::endl;
    return;
  }
  if (!build.retriever) {
    std::cerr << "error: no GeometricDataRetriever!" << std::endl;
    return;
  }
  mDbCache = build.cache;
  mInstanceDB = std::make_unique<ClashInstanceDB>(mDbCache);
  mGeometryLoader = std::make_unique<ClashSrcGeometryLoader>(build.retriever, mInstanceDB.get());
  showUnit(build.unit);
}

void ClearanceSelectorTool::showUnit(ofUnit::Unit unit) {
  const QString suffix = QString::fromLatin1(UnitSuffix(unit));
  if (!suffix.isEmpty()) mUi->clearanceValueSpinBox->setSuffix(suffix);
}

void ClearanceSelectorTool::endComputation() {
  if (mBusy) {
    mProgressNotifier->cancelJob();
    mThread->wait();
    // Its end is already queued to this panel and must not select ids of
    // the build being replaced.
    ++mAbandonedRuns;
    endBusy();
  }
  releaseSources();
}

void ClearanceSelectorTool::refreshForBuild() {
  endComputation();
  // The display makes its retriever later than the build's load: the
  // sources of this build are made by the next COMPUTE press.
  showUnit(mEnvironment.build().unit);
}

bool ClearanceSelectorTool::eventFilter(QObject* watched, QEvent* event) {
  const bool labelA = watched == mUi->dropZoneLabelA;
  if ((labelA || watched == mUi->dropZoneLabelB) && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    const ClashInstanceGroup& group = labelA ? *mGroupA : *mGroupB;
    if (group.instances) {
      std::vector<std::uint32_t> ids;
      for (std::uint32_t id = 0; id < group.variables; ++id)
        if (group.instances->getVar(id)) ids.push_back(id);
      selectInstances(ids, true);
    }
  } else if (watched == mUi->dropZoneFrameA || watched == mUi->dropZoneFrameB) {
    filterZoneEvent(watched == mUi->dropZoneFrameA, event);
  }
  return false;
}

void ClearanceSelectorTool::filterZoneEvent(bool zoneA, QEvent* event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    mPressPos = static_cast<QMouseEvent*>(event)->pos();
    mPressTime.start();
    break;
  case QEvent::MouseButtonRelease:
    mPressPos = QPoint(0, 0);
    mPressTime.invalidate();
    break;
  case QEvent::MouseMove: {
    const QPoint position = static_cast<QMouseEvent*>(event)->pos();
    // No press seen on this zone: nothing to drag.
    if (!mPressTime.isValid()) break;
    if (mPressTime.elapsed() < QApplication::startDragTime() &&
        (mPressPos - position).manhattanLength() < QApplication::startDragDistance())
      break;
    mPressTime.invalidate();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << zoneA;
    auto* data = new QMimeData;
    data->setData(QLatin1String(cClashGroupMime), bytes);
    QDrag drag(this);
    drag.setMimeData(data);
    mEnvironment.execDrag(drag);
    break;
  }
  case QEvent::Enter:
    mUi->actionButtonZoneA->setVisible(zoneA);
    mUi->actionButtonZoneB->setVisible(!zoneA);
    break;
  case QEvent::Leave:
    mUi->actionButtonZoneA->hide();
    mUi->actionButtonZoneB->hide();
    break;
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    drag->setDropAction(drag->proposedAction());
    const QMimeData* data = drag->mimeData();
    bool fromZoneA = false;
    if (data && (data->hasFormat(QLatin1String(cLayerMime)) || data->hasFormat(QLatin1String(cGroupMime)) ||
                 data->hasFormat(QLatin1String(cSelection3dMime)) ||
                 (data->hasFormat(QLatin1String(cClashGroupMime)) && ClashGroupSource(*data, fromZoneA) &&
                  fromZoneA != zoneA)))
      drag->accept();
    else
      drag->ignore();
    break;
  }
  case QEvent::Drop: {
    auto* drop = static_cast<QDropEvent*>(event);
    if (const QMimeData* data = drop->mimeData())
      dropOnZone(zoneA, *data, (zoneA ? mUi->dropZoneFrameA : mUi->dropZoneFrameB)->mapToGlobal(drop->pos()));
    break;
  }
  default: break;
  }
}

void ClearanceSelectorTool::dropOnZone(bool zoneA, const QMimeData& data, const QPoint& globalPosition) {
  const bool layer = data.hasFormat(QLatin1String(cLayerMime));
  const bool objectGroup = data.hasFormat(QLatin1String(cGroupMime));
  const bool selection3d = data.hasFormat(QLatin1String(cSelection3dMime));
  const bool clashGroup = data.hasFormat(QLatin1String(cClashGroupMime));
  if (!layer && !objectGroup && !selection3d && !clashGroup) return;
  ClashInstanceGroup& target = zoneA ? *mGroupA : *mGroupB;
  target.allBut = false;
  if (selection3d) {
    // Any program may drag this format; a drop whose count runs past its
    // bytes leaves the set empty.
    target.setFromSelection3d(data.data(QLatin1String(cSelection3dMime)), idCount());
  } else if (clashGroup && !layer && !objectGroup) {
    bool fromZoneA = false;
    // Only the other zone's drag is accepted; a drag of the same zone, or
    // one without its bool, changes nothing more.
    if (ClashGroupSource(data, fromZoneA) && fromZoneA != zoneA) {
      const ClashInstanceGroup& source = fromZoneA ? *mGroupA : *mGroupB;
      QString text = (fromZoneA ? mUi->dropZoneLabelA : mUi->dropZoneLabelB)->text();
      text.remove(QStringLiteral("<u>")).remove(QStringLiteral("</u>"));
      QMenu menu(this);
      QAction* set = menu.addAction(FormText("Set : ") + text);
      QAction* allBut = menu.addAction(FormText("Set : All but not ") + text);
      QAction* chosen = mEnvironment.execMenu(menu, globalPosition);
      if (chosen == set || chosen == allBut) {
        target.objectGroup = source.objectGroup;
        target.kind = source.kind;
        target.allBut = chosen == allBut;
        if (source.instances) {
          const std::uint32_t count = idCount();
          auto bits = std::make_unique<qz2SATState>(count);
          bits->clear(false);
          const std::uint32_t shared = std::min(count, source.variables);
          for (std::uint32_t id = 0; id < shared; ++id)
            if (source.instances->getVar(id)) bits->setTrue(id);
          target.instances = std::move(bits);
          target.variables = count;
        } else {
          target.instances.reset();
          target.variables = 0;
        }
      }
    }
  }
  updateZone(zoneA);
}

} // namespace kv::client
