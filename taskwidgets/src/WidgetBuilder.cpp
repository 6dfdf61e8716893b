/*
 * Creates the tools and the pop-up and recycles the widgets shown in them, so that rows and
 * buttons are reused rather than built again. Rows and attribute buttons wait in pools without a
 * parent; a getter pops one, making it first if the pool is empty, and the matching give-back call
 * hides it and stores it. Widgets of registered types are pooled by type and parent instead and
 * stay children of that parent. The builder therefore counts the pools of a parent and forgets
 * them when the parent is destroyed.
 */
#include <LumerisWidgets/BucketTool.h>
#include <LumerisWidgets/ColorBucketWidget.h>
#include <LumerisWidgets/ColorTool.h>
#include <LumerisWidgets/CutPlaneTool.h>
#include <LumerisWidgets/ExportBucketWidget.h>
#include <LumerisWidgets/LayerWidget.h>
#include <LumerisWidgets/LegendTool.h>
#include <LumerisWidgets/PopupToolContainer.h>
#include <LumerisWidgets/VisibilityTool.h>
#include <LumerisWidgets/WidgetBuilder.h>

#include <qzSystem/qzLogObject.h>

#include <QPushButton>
#include <QVariant>
#include <QWidget>

namespace kv::client {

namespace {

template <class Row> void FillRowPool(std::vector<Row*>& pool, ServicesInterface* services) {
  pool.reserve(WidgetBuilder::cInitialPoolSize);
  for (int i = 0; i < WidgetBuilder::cInitialPoolSize; ++i) pool.push_back(new Row(services));
}

// The row given back last is taken first. Once taken it is out of the pool, so DeleteRows() no
// longer reaches it until it is given back.
template <class Row>
Row* TakeRow(std::vector<Row*>& pool, ServicesInterface* services,
             ContentContainerInterface* container) {
  if (pool.empty()) pool.push_back(new Row(services));
  Row* row = pool.back();
  pool.pop_back();
  row->setContentContainerInterface(container);
  return row;
}

// A row must be given back once only: duplicates are not looked for, and a row stored twice would
// be handed to two users and deleted twice.
template <class Row> void KeepRow(std::vector<Row*>& pool, Row* row) {
  if (!row) return;
  row->hide();
  // Without a parent the pooled row is not deleted along with the widget that last showed it.
  row->setParent(nullptr);
  row->setContentContainerInterface(nullptr);
  pool.push_back(row);
}

template <class Row> void DeleteRows(std::vector<Row*>& pool) {
  for (Row* row : pool) delete row;
  pool.clear();
}

} // namespace

WidgetBuilder* WidgetBuilder::msInstance = nullptr;

WidgetBuilder::WidgetBuilder(ServicesInterface* services, QWidget* mainWidget)
    : QObject(nullptr), mServices(services) {
  mAttributeButtons.reserve(cInitialPoolSize);
  for (int i = 0; i < cInitialPoolSize; ++i) mAttributeButtons.push_back(createAttributeButton());
  mLegendTool = new LegendTool(services, QStringLiteral("legend"), QStringLiteral("Legend"));
  mPopup = new PopupToolContainer(mainWidget ? mainWidget->window() : nullptr);
  mPopup->hide();
  FillRowPool(mLayerWidgets, mServices);
  mVisibilityTool = new VisibilityTool(this, mServices, QStringLiteral("visibility"),
                                       QStringLiteral("Filtering"));
  FillRowPool(mExportBucketWidgets, mServices);
  FillRowPool(mColorBucketWidgets, mServices);
  mExportTool = new BucketTool(this, mServices, QStringLiteral("export"), QStringLiteral("Export"));
  mColorTool = new ColorTool(this, mServices, QStringLiteral("color"), QStringLiteral("Color"));
  mCutPlaneTool = new CutPlaneTool(this, mServices, QStringLiteral("cutplane"),
                                   QStringLiteral("Cut plane"));
  // Set last, so while the tools above are constructed GetWidgetBuilder() still returns the
  // previous instance or null.
  msInstance = this;
}

WidgetBuilder::~WidgetBuilder() {
  // A builder created later has replaced the pointer; destroying the older one must leave it
  // alone.
  if (msInstance == this) msInstance = nullptr;
  // The pop-up may hold a tool's header and content: they go home before
  // either the tool or the pop-up is deleted.
  if (mPopup) mPopup->giveBackToolWidget();
  delete mLegendTool;
  delete mPopup.data();
  // The tools give their rows back as they go.
  delete mVisibilityTool;
  delete mExportTool;
  delete mColorTool;
  delete mCutPlaneTool;
  DeleteRows(mLayerWidgets);
  DeleteRows(mExportBucketWidgets);
  DeleteRows(mColorBucketWidgets);
  for (QPushButton* button : mAttributeButtons) delete button;
  // These widgets still have their parents. Deleting a child takes it off its parent's list, so
  // the parent does not delete it again.
  for (auto& [name, entry] : mFactories)
    for (auto& [parent, pool] : entry.mPools)
      for (QWidget* widget : pool) delete widget;
  mFactories.clear();
}

WidgetBuilder* WidgetBuilder::GetWidgetBuilder() { return msInstance; }

QPushButton* WidgetBuilder::createAttributeButton() {
  auto* button = new QPushButton();
  button->hide();
  button->setCheckable(true);
  button->setProperty("class", QStringLiteral("tagButton"));
  return button;
}

QPushButton* WidgetBuilder::getAttributeButton() {
  if (mAttributeButtons.empty()) mAttributeButtons.push_back(createAttributeButton());
  QPushButton* button = mAttributeButtons.back();
  mAttributeButtons.pop_back();
  return button;
}

LayerWidget* WidgetBuilder::getLayerWidget(ContentContainerInterface* container) {
  return TakeRow(mLayerWidgets, mServices, container);
}

void WidgetBuilder::giveBackLayerWidget(LayerWidget* widget) { KeepRow(mLayerWidgets, widget); }

ExportBucketWidget* WidgetBuilder::getExportBucketWidget(ContentContainerInterface* container) {
  return TakeRow(mExportBucketWidgets, mServices, container);
}

void WidgetBuilder::giveBackExportBucketWidget(ExportBucketWidget* widget) {
  KeepRow(mExportBucketWidgets, widget);
}

ColorBucketWidget* WidgetBuilder::getColorBucketWidget(ContentContainerInterface* container) {
  return TakeRow(mColorBucketWidgets, mServices, container);
}

void WidgetBuilder::giveBackColorBucketWidget(ColorBucketWidget* widget) {
  KeepRow(mColorBucketWidgets, widget);
}

void WidgetBuilder::giveBackAttributeButton(QPushButton* button) {
  if (!button) return;
  button->hide();
  button->setParent(nullptr);
  mAttributeButtons.push_back(button);
}

// The first registration of a name stays: a second one changes nothing and returns false.
// `userData` is kept as a plain pointer and handed to the factory at each call, so it must stay
// valid as long as the factory is used.
bool WidgetBuilder::registerFactory(const std::string& typeName, tWidgetFactory factory,
                                    void* userData) {
  FactoryMapEntry entry;
  entry.mFactory = factory;
  entry.mUserData = userData;
  return mFactories.emplace(typeName, std::move(entry)).second;
}

QWidget* WidgetBuilder::getWidget(const std::string& typeName, QWidget* parent) {
  const auto found = mFactories.find(typeName);
  if (found == mFactories.end()) {
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
        << "Unregister factory for type " << typeName;
    return nullptr;
  }
  FactoryMapEntry& entry = found->second;
  auto pool = entry.mPools.find(parent);
  if (pool == entry.mPools.end()) {
    // Another parent's pool serves only when it is well stocked: the
    // largest of those above the threshold, the first in key order on a tie.
    auto largest = entry.mPools.end();
    for (auto each = entry.mPools.begin(); each != entry.mPools.end(); ++each) {
      // A pool of exactly cMinPooledToShare widgets is left to its own parent; one more makes it
      // eligible.
      if (each->second.size() <= cMinPooledToShare) continue;
      if (largest == entry.mPools.end() || each->second.size() > largest->second.size())
        largest = each;
    }
    pool = largest;
  }
  QWidget* widget = nullptr;
  if (pool != entry.mPools.end()) {
    widget = extractWidgetFromFactoryPool(entry, pool);
  } else {
    widget = entry.mFactory(mServices, entry.mUserData);
    if (!widget) return nullptr;
    widget->hide();
  }
  // Setting a parent also hides a widget and resets its window flags, so it is skipped when the
  // parent already fits. The widget is returned hidden in either case, and showing it is up to the
  // caller.
  if (widget->parent() != parent) widget->setParent(parent);
  return widget;
}

void WidgetBuilder::giveBackWidget(const std::string& typeName, QWidget* widget) {
  const auto found = mFactories.find(typeName);
  if (found == mFactories.end()) {
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr()) << "Unregister type " << typeName;
    // Without a factory entry there is no pool to hold the widget, so ownership ends here.
    delete widget;
    return;
  }
  // The pool is chosen by the parent the widget has now, not by the one passed to getWidget(). A
  // null parent is a valid key as well.
  QObject* parent = widget->parent();
  auto [pool, created] = found->second.mPools.try_emplace(parent);
  if (created) watchParent(parent);
  if (pool->second.size() >= cMaxPooledPerParent) {
    delete widget;
    return;
  }
  pool->second.push_back(widget);
  widget->hide();
}

QWidget* WidgetBuilder::extractWidgetFromFactoryPool(
    FactoryMapEntry& entry, std::map<QObject*, std::vector<QWidget*>>::iterator pool) {
  // Needs a pool with at least one widget. Emptied pools are erased below, so getWidget() does not
  // come upon one that has been used up.
  QWidget* widget = pool->second.back();
  pool->second.pop_back();
  if (pool->second.empty()) {
    // Copied first, because erasing the pool invalidates the iterator.
    QObject* parent = pool->first;
    entry.mPools.erase(pool);
    unwatchParent(parent);
  }
  return widget;
}

void WidgetBuilder::watchParent(QObject* parent) {
  if (!parent) return;
  // The count is the number of pools, over all types, kept for this parent. With pools of two
  // types it is 2 over a single connection; emptying one leaves 1 and the connection, emptying the
  // other disconnects.
  if (mWatchedParents[parent]++ == 0)
    connect(parent, &QObject::destroyed, this, &WidgetBuilder::onParentWidgetAboutToBeDestroyed);
}

void WidgetBuilder::unwatchParent(QObject* parent) {
  if (!parent) return;
  const auto watched = mWatchedParents.find(parent);
  if (watched == mWatchedParents.end() || --watched->second > 0) return;
  mWatchedParents.erase(watched);
  disconnect(parent, &QObject::destroyed, this, &WidgetBuilder::onParentWidgetAboutToBeDestroyed);
}

// QObject emits the signal from its own destructor, when the widget part of the parent is already
// gone, so the pointer serves only as a map key. The count is dropped whole, since the pools of
// every type go at once.
void WidgetBuilder::onParentWidgetAboutToBeDestroyed(QObject* parent) {
  // The pooled widgets are the parent's children and go with it; only the
  // entries are dropped here, and the address may be reused at once.
  for (auto& [name, entry] : mFactories) entry.mPools.erase(parent);
  mWatchedParents.erase(parent);
}

} // namespace kv::client
