/*
 * Builds a diagnostic window from constant tables and registers it with the engine as a
 * controller. buildForm turns the tables into labels, each figure named after its table entry and
 * starting as "n/a"; figureNames lists the same names from the same tables, so a row added to a
 * table reaches both. The engine is looked up through the application on each use and is not kept.
 * Showing the window enables the controller, hiding it disables it, and the destructor removes it
 * from the engine.
 */
#include <LumerisPlugin/ResourceMonitorWidget.h>

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzSceneGraph/qzEngineInterface.h>

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>
#include <QVBoxLayout>

#include <cstddef>

namespace kv::client {

namespace {

// Null when the application, its renderer or the engine is absent, so installController and
// removeController need a single test.
qz::qzEngineInterface* engineOf(kal::qzDMIApplication* application) {
  kal::qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
  return renderer ? renderer->getEngine() : nullptr;
}

// The form's texts, in the form's translation context.
QString translated(const char* text) { return QCoreApplication::translate("ResourceMonitorWidget", text); }

// One caption and its figures: one figure spans three columns, two stand
// side by side with a "/" between them (current value, then limit).
struct FigureRow {
  int row;
  int column; // of the caption: 0 or 5
  const char* caption;
  const char* value;
  const char* limit; // null for a single figure
};

// Rows 1, 8, 15 and 18 are left free for kRules and row 14 for the hidden button; an entry placed
// there would overlap them. The value and limit strings become object names of labels, so unlike
// the captions they are not translated.
constexpr FigureRow kRendererRows[] = {
    {0, 0, "HD Hdd cache size", "mHDCurrentHddSize", "mHDMaxHddSize"},
    {0, 5, "HD memory cache size", "mHDCurrentMemorySize", "mHDMaxMemorySize"},
    {4, 0, "Instance trl count", "mInstanceCurrentTrlCount", "mInstanceMaxTrlCount"},
    {4, 5, "Source model GPU memory all (drawable)", "mSourceModelCurrentMemorySize", "mSourceModelMaxMemorySize"},
    {5, 0, "Instance count", "mInstanceCount", nullptr},
    {5, 5, "trl/MB (drawable)", "mSourceModelTrlPerMB", nullptr},
    {6, 0, "Source model count (drawable)", "mSourceModelCount", nullptr},
    {6, 5, "VB/IB (drawable)", "mSourceModelVBIBRatio", nullptr},
    {7, 0, "Source model trl count (drawable)", "mSourceModelTrlCount", nullptr},
    {7, 5, "Loader CPU memory", "mLoaderCurrentMemorySize", "mLoaderMaxMemorySize"},
    {9, 0, "Visiblers visible (contribute)", "mVisiblers", "mVisiblersTotal"},
    {9, 5, "Of BuildRequest interval ms", "mOfBuildRequestInterval", nullptr},
    {10, 0, "Request Pending/Working", "mRCRequestLabelPending", "mRCRequestLabelWorking"},
    {10, 5, "Of last nb request ", "mOfLastNbRequest", nullptr},
    {11, 0, "Request Finalize/Finalize HighP", "mRCRequestLabelFinalize", "mRCRequestLabelFinalizeHP"},
    {11, 5, "Visibility source", "mVisiblersSource", nullptr},
    {12, 0, "Request Deferred", "mRCRequestLabelFinalizeDeferred", nullptr},
    {12, 5, "Frame OQ executed (invalidate O/G)", "mNumQueriesExecuted", "mNumOcclusionQueriesFiltered"},
    {13, 5, "Total OQ executed (invalidate O/G)", "mNumQueriesExecutedTotal", "mNumOcclusionQueriesFilteredTotal"},
    {16, 0, "Render frequency", "mRenderFpsLabel", nullptr},
    {16, 5, "Is Recycling last draw", "mIsRecyclingLastDraw", nullptr},
    {17, 0, "Power AC status", "mAcStatus", nullptr},
    {17, 5, "Battery status", "mBatteryStatus", nullptr},
    {19, 5, "Budget", "mDynLimitTrls", nullptr},
    {20, 5, "Total", "mDynTotalObjects", nullptr},
};

// Caption in column 0, figure in column 1.
constexpr FigureRow kTaskRows[] = {
    {0, 0, "Active task Id ", "mActiveTaskId", nullptr},
    {1, 0, "Active Visibility Id", "mActiveVisibiltyId", nullptr},
    {2, 0, "Active Color Id", "mColorId", nullptr},
    {3, 0, "Active Object Group Id", "mObjectGroupId", nullptr},
    {4, 0, "Active Cut plane Id", "mCutPlaneId", nullptr},
    {5, 0, "Active Annotation Id", "mAnnotationId", nullptr},
};

// The dynamic objects' figures, placed by hand (row, column).
constexpr struct {
  // On row 19 the captions take columns 0 and 1 and "Budget" starts at 5, which leaves room for
  // two figures at 3 and 4.
  int row;
  int column;
  const char* name;
} kDynamicFigures[] = {{19, 3, "mDynDrawnOccluderTrls"}, {19, 4, "mDynDrawnNonOccluderTrls"}, {20, 3, "mDynVisibleTrls"}};

// The sunken lines across the whole renderer grid.
constexpr struct {
  int row;
  const char* name;
} kRules[] = {{1, "line_2"}, {8, "line_3"}, {15, "line_4"}, {18, "line_5"}};

// Kept as a constant because buildForm and figureNames must use the same name.
constexpr const char* kMetadataFigure = "mMetadataOperation";

// The label is created without a parent; adding it to a grid that is installed on a widget makes
// it that widget's child, which then deletes it.
QLabel* addLabel(QGridLayout* grid, const QString& text, int row, int column, int columnSpan = 1,
                 const char* name = nullptr) {
  auto* label = new QLabel(text);
  // Captions and slashes keep an empty object name, so a lookup by name finds the figures alone.
  if (name) label->setObjectName(QString::fromLatin1(name));
  grid->addWidget(label, row, column, 1, columnSpan);
  return label;
}

QLabel* addFigure(QGridLayout* grid, const char* name, int row, int column, int columnSpan = 1) {
  return addLabel(grid, translated("n/a"), row, column, columnSpan, name);
}

// The array length is deduced, so a table can grow without a count to maintain. A pair with its
// caption at column 5 puts the value at 6, the slash at 7 and the limit at 8; a single wide figure
// there spans 6 to 8, so both kinds end at the same column.
template <std::size_t N>
void addFigureRows(QGridLayout* grid, const FigureRow (&rows)[N], bool wide) {
  for (const FigureRow& row : rows) {
    addLabel(grid, translated(row.caption), row.row, row.column);
    if (!row.limit) {
      addFigure(grid, row.value, row.row, row.column + 1, wide ? 3 : 1);
      continue;
    }
    addFigure(grid, row.value, row.row, row.column + 1);
    addLabel(grid, translated("/"), row.row, row.column + 2);
    addFigure(grid, row.limit, row.row, row.column + 3);
  }
}

// The item expands sideways, so spare width gathers in its column and not between a caption and
// its figure. The grid takes ownership of it.
void addHorizontalSpacer(QGridLayout* grid, int row, int column) {
  grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), row, column);
}

// Returns the grid for the caller to fill; the box belongs to parent. The grid is installed on the
// box when it is constructed, so labels added to it become the box's children.
QGridLayout* addGroup(QVBoxLayout* layout, QWidget* parent, const char* name, const char* title,
                      const char* gridName) {
  auto* group = new QGroupBox(translated(title), parent);
  group->setObjectName(QString::fromLatin1(name));
  auto* grid = new QGridLayout(group);
  grid->setObjectName(QString::fromLatin1(gridName));
  layout->addWidget(group);
  return grid;
}

} // namespace

// With no parent given, this is a window of its own, and no Qt parent deletes it.
ResourceMonitorWidget::ResourceMonitorWidget(kal::qzDMIApplication* application)
    : QWidget(nullptr), mApplication(application) {
  setName("ResourceMonitorController");
  buildForm();
  // Part of the frame only while the window shows: a hidden monitor costs
  // the engine nothing.
  setControllerEnabled(false);
}

// The order of the calls is the order on screen, from the warning at the top to the metadata group
// at the bottom.
void ResourceMonitorWidget::buildForm() {
  setObjectName(QStringLiteral("ResourceMonitorWidget"));
  setWindowTitle(translated("Resource Monitor"));
  resize(884, 840);
  setProperty("class", QStringLiteral("defaultBack"));
  auto* layout = new QVBoxLayout(this);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  auto* warning = new QLabel(translated("/!\\ This diagnostic window could cause application slowdown /!\\"), this);
  warning->setObjectName(QStringLiteral("label_31"));
  layout->addWidget(warning);

  QGridLayout* renderer = addGroup(layout, this, "groupBox", "Renderer/Loader", "gridLayout");
  addFigureRows(renderer, kRendererRows, true);
  // Columns 4 and 9 close the two blocks of caption and figures (0 to 3 and 5 to 8). That makes
  // ten columns, the span given to the lines below.
  addHorizontalSpacer(renderer, 0, 4);
  addHorizontalSpacer(renderer, 0, 9);
  for (const auto& rule : kRules) {
    auto* line = new QFrame;
    line->setObjectName(QString::fromLatin1(rule.name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    renderer->addWidget(line, rule.row, 0, 1, 10);
  }
  auto* check = new QPushButton(translated("Check loader states"));
  check->setObjectName(QStringLiteral("mPushButtonCheckLoaderState"));
  // An explicit hide lasts when the window is shown later; without it the button would appear
  // together with its parent.
  check->hide();
  renderer->addWidget(check, 14, 5);
  // The dynamic objects: one caption over two rows.
  renderer->addWidget(new QLabel(translated("Dynamic objects")), 19, 0, 2, 1);
  addLabel(renderer, translated("Drawn"), 19, 1);
  addLabel(renderer, translated("Visible"), 20, 1);
  for (const auto& figure : kDynamicFigures) addFigure(renderer, figure.name, figure.row, figure.column);

  QGridLayout* tasks = addGroup(layout, this, "groupBox_2", "Tasks", "gridLayout_2");
  // Not wide: these figures take column 1 alone, and the spacer beside them takes column 2.
  addFigureRows(tasks, kTaskRows, false);
  addHorizontalSpacer(tasks, 1, 2);

  auto* empty = new QWidget(this);
  empty->setObjectName(QStringLiteral("widget_3"));
  auto* emptyGrid = new QGridLayout(empty);
  emptyGrid->setObjectName(QStringLiteral("gridLayout_4"));
  emptyGrid->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(empty);

  QGridLayout* metadata = addGroup(layout, this, "groupBox_3", "Metadata Connections", "gridLayout_3");
  addLabel(metadata, translated("Operations Pending/Working/ToFinalize"), 0, 0);
  addFigure(metadata, kMetadataFigure, 0, 1);
  addHorizontalSpacer(metadata, 0, 2);

  // Expands downwards, so extra height collects below the groups and they stay at the top.
  layout->addItem(new QSpacerItem(20, 333, QSizePolicy::Minimum, QSizePolicy::Expanding));
  // Needs the finished tree: it searches the children by object name, so an earlier call would not
  // find mPushButtonCheckLoaderState and its pressed slot would stay unconnected.
  QMetaObject::connectSlotsByName(this);
}

// Lists each renderer value followed by its limit, then the dynamic, task and metadata figures.
// The 25 renderer rows, 10 of them with a limit, give 35 names; with 3, 6 and 1 more that makes
// 45. A null limit is skipped, as it would otherwise add an empty name.
QStringList ResourceMonitorWidget::figureNames() {
  QStringList names;
  for (const FigureRow& row : kRendererRows) {
    names << QString::fromLatin1(row.value);
    if (row.limit) names << QString::fromLatin1(row.limit);
  }
  for (const auto& figure : kDynamicFigures) names << QString::fromLatin1(figure.name);
  for (const FigureRow& row : kTaskRows) names << QString::fromLatin1(row.value);
  names << QString::fromLatin1(kMetadataFigure);
  return names;
}

// The engine does not own its controllers: one deleted while still installed
// must not be told of the next frame.
ResourceMonitorWidget::~ResourceMonitorWidget() { removeController(); }

// False means there was no engine and nothing was installed. The engine receives a bare pointer to
// this object, so removeController has to run before the object is gone.
bool ResourceMonitorWidget::installController() {
  qz::qzEngineInterface* engine = engineOf(mApplication);
  if (!engine) return false;
  engine->installController(this);
  return true;
}

// Does nothing without an engine. The destructor calls it whether or not the window is showing,
// and so does not depend on a hide event having come first.
void ResourceMonitorWidget::removeController() {
  if (qz::qzEngineInterface* engine = engineOf(mApplication)) engine->removeController(this);
}

void ResourceMonitorWidget::updateController(qz::qzGenericRenderingContext*) {
  mFrames.fetch_add(1);
  if (mRefresh.isElapsedMs(200)) mRefresh.snapTime();
}

void ResourceMonitorWidget::clearController() {}

void ResourceMonitorWidget::on_mPushButtonCheckLoaderState_pressed() {}

// Qt also sends show and hide events when the window system restores or minimises a window, so the
// controller is off while the window is minimised.
void ResourceMonitorWidget::showEvent(QShowEvent* event) {
  setControllerEnabled(true);
  QWidget::showEvent(event);
}

// Also the window manager's close button, which hides the window.
void ResourceMonitorWidget::hideEvent(QHideEvent* event) {
  setControllerEnabled(false);
  QWidget::hideEvent(event);
}

} // namespace kv::client
