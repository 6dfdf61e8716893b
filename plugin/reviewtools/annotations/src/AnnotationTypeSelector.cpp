/*
 * Shows a pop-up with a check box and a tree of annotation types, and stores what the user
 * unchecks in the session settings as a black list. Types arrive as slash-separated paths from the
 * followed dictionary; refresh() fills the tree when it is out of date, and popup() then loads the
 * stored choices into it. The full type names sit on the leaves, while a parent's check state is
 * derived from its children. Tree signals are blocked while the code changes items, so
 * onItemChanged() reacts to the user's edits. mFilled gates both filling and storing.
 */
#include <LumerisPlugin/AnnotationTypeSelector.h>

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <AppWidgetKit/PlainText.h>
#include <KevraneDBAdapter/AttributesDictionnary.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace kv::client {

namespace {

// The first rule selects by object name, so it works only while buildForm() names the frame
// displayModeFrame.
const char* const cStyleSheet =
    "#displayModeFrame { border-bottom: 1px solid rgb(100,101,108); }\n"
    "QTreeView::item { height: 26px; }\n"
    "QTreeView::item:selected { background: #4B6896; color: white; }\n"
    "QTreeView::branch:open:has-children { image: url(:/icons/icons/arrow_down.png); }\n"
    "QTreeView::branch:closed:has-children { image: url(:/icons/icons/arrow_right.png); }\n"
    "QTreeView::indicator { width: 18px; height: 18px; }\n"
    "QTreeView::indicator:unchecked { image: url(:/icons/icons/checkbox_off.png); }\n"
    "QTreeView::indicator:indeterminate { image: url(:/icons/icons/checkbox_indeterminate.png); }\n"
    "QTreeView::indicator:checked { image: url(:/icons/icons/checkbox_on.png); }\n";

// The check state is set explicitly because a tree item draws no check box until it holds one; the
// flag alone is not enough. applyBlackList() replaces this first state once the tree is filled.
QTreeWidgetItem* newItem(const QString& text) {
  auto* item = new QTreeWidgetItem(QStringList(text));
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
  return item;
}

// Keeps the full type name in the user role, since the item's text is only the last part of the
// path. applyBlackList() and collectBlackList() match the stored list through it.
void markLeaf(QTreeWidgetItem* item, const QString& name) {
  item->setData(0, Qt::UserRole, name);
  item->setToolTip(0, plaintext::forAutoFormat(name));
}

// The state shared by every child, partially checked when they differ.
Qt::CheckState sharedState(const QTreeWidgetItem* item) {
  // Needs at least one child, as child(0) is null on a leaf; both callers ask only for items that
  // have children. A partially checked child makes the result partial, whether it comes first or
  // later.
  const Qt::CheckState first = item->child(0)->checkState(0);
  for (int i = 1; i < item->childCount(); ++i)
    if (item->child(i)->checkState(0) != first) return Qt::PartiallyChecked;
  return first;
}

// Every item below `root` (itself included), parents before their
// children, in child order; without recursion, since type paths come from
// the database and may nest deeply.
std::vector<QTreeWidgetItem*> preOrder(QTreeWidgetItem* root) {
  std::vector<QTreeWidgetItem*> order;
  std::vector<QTreeWidgetItem*> pending{root};
  while (!pending.empty()) {
    QTreeWidgetItem* item = pending.back();
    pending.pop_back();
    order.push_back(item);
    // Pushed last to first, so that the first child is popped first: for A with children B and C,
    // C then B are pushed and the order becomes A, B, C.
    for (int i = item->childCount(); i-- > 0;) pending.push_back(item->child(i));
  }
  // Read backwards, this order gives the children before their parent, which clearTree() and
  // applyBlackList() rely on.
  return order;
}

} // namespace

AnnotationTypeSelector::AnnotationTypeSelector(kal::qzDMIApplication* application, QWidget* parent,
                                               Qt::WindowFlags flags)
    : qz::qzResizableWidget(parent, flags | Qt::Popup | Qt::FramelessWindowHint), mApplication(application) {
  buildForm();
  // Needs the object names given by buildForm(): this call ties the check box named
  // automaticAnnotation to on_automaticAnnotation_stateChanged(). Renaming either one loses the
  // connection at run time, not at compile time.
  QMetaObject::connectSlotsByName(this);
  setWindowTitle(getCentralWidget()->windowTitle());
  setResizableWidget(this);
  setBackgroundFrameClass(QStringLiteral("defaultBack"));
  setResizableAreas(Qt::RightDockWidgetArea | Qt::TopDockWidgetArea);
  // The view does not take ownership of a delegate. The tree is its parent here, and the
  // destructor deletes it earlier.
  mTree->setItemDelegate(new QStyledItemDelegate(mTree));
  connect(mTree, &QTreeWidget::itemChanged, this, &AnnotationTypeSelector::onItemChanged);
  // The lookups start from the application on each call and give null as soon as one link is
  // absent, so a session that comes or goes later is noticed without storing a pointer to it.
  mSources.settings = [this]() -> SessionSettingsModel* {
    const KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
    const Session* session = plugin ? plugin->getSession() : nullptr;
    return session ? session->getSessionSettingsModel() : nullptr;
  };
  mSources.dictionary = [this]() -> AttributesDictionnary* {
    KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
    CommonServices* services = plugin ? plugin->editCommonServices() : nullptr;
    return services ? services->editAttributesDictionnary() : nullptr;
  };
  // Types are read from the dictionary already followed, not from a new lookup, so the tree
  // matches the object whose signal is connected.
  mSources.types = [this] {
    const auto* dictionary = qobject_cast<AttributesDictionnary*>(mFollowedDictionary.data());
    return dictionary ? dictionary->getAnnotationViewTypes() : QMap<QString, std::uint32_t>();
  };
  mSources.area = [this]() -> QWidget* {
    const KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
    const KevraneWidget* main = plugin ? plugin->getKevraneWidget() : nullptr;
    return main ? main->getCentralWidget() : nullptr;
  };
  // Takes up a dictionary that exists already; otherwise refresh() tries again.
  followDictionary();
}

// The followed dictionary is forgotten before followDictionary() runs, because that method returns
// early for the one it already follows and would leave it disconnected. Old items may stay until
// the next refresh(), but with mFilled false nothing is stored from them.
void AnnotationTypeSelector::setSources(Sources sources) {
  mSources = std::move(sources);
  if (mFollowedDictionary) disconnect(mFollowedDictionary, nullptr, this, nullptr);
  mFollowedDictionary = nullptr;
  mFilled = false;
  followDictionary();
}

// clearTree() takes deep trees apart here, before the tree widget's own destructor would delete
// them recursively. The delegate is detached before it is deleted, so the view never points to a
// dead one.
AnnotationTypeSelector::~AnnotationTypeSelector() {
  clearTree();
  QAbstractItemDelegate* delegate = mTree->itemDelegate();
  mTree->setItemDelegate(nullptr);
  delete delegate;
}

void AnnotationTypeSelector::buildForm() {
  QWidget* central = getCentralWidget();
  if (central->objectName().isEmpty()) central->setObjectName(QStringLiteral("AnnotationTypeSelector"));
  central->resize(331, 229);
  central->setStyleSheet(QString::fromLatin1(cStyleSheet));
  auto* layout = new QVBoxLayout(central);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  mDisplayModeFrame = new QFrame(central);
  mDisplayModeFrame->setObjectName(QStringLiteral("displayModeFrame"));
  mDisplayModeFrame->setMaximumHeight(42);
  auto* row = new QHBoxLayout(mDisplayModeFrame);
  row->setObjectName(QStringLiteral("horizontalLayout"));
  mAutomatic = new QCheckBox(mDisplayModeFrame);
  mAutomatic->setObjectName(QStringLiteral("automaticAnnotation"));
  // The context name and this source text together are the key of the translation lookup: changing
  // either one here alone loses the translated text.
  mAutomatic->setText(QCoreApplication::translate("AnnotationTypeSelector",
                                                  "Show automaticaly annotations on selection"));
  mAutomatic->setProperty("class", QStringLiteral("classicCheckbox"));
  row->addWidget(mAutomatic);
  layout->addWidget(mDisplayModeFrame);

  mLabel = new QLabel(central);
  mLabel->setObjectName(QStringLiteral("label"));
  mLabel->setIndent(3);
  mLabel->setText(QCoreApplication::translate("AnnotationTypeSelector", "Filter annotations type"));
  mLabel->setProperty("class", QStringLiteral("textSecondary"));
  layout->addWidget(mLabel);

  mTree = new QTreeWidget(central);
  mTree->setObjectName(QStringLiteral("treeWidget"));
  mTree->setStyleSheet(QStringLiteral("background:transparent;"));
  mTree->setFrameShape(QFrame::NoFrame);
  mTree->setLineWidth(0);
  mTree->setRootIsDecorated(true);
  mTree->setHeaderLabel(QStringLiteral("New Column"));
  mTree->header()->setVisible(false);
  // The form's placeholders, replaced when the tree is first filled.
  auto* placeholder = new QTreeWidgetItem(mTree, QStringList(QStringLiteral("New Item")));
  new QTreeWidgetItem(placeholder, QStringList(QStringLiteral("New Subitem")));
  layout->addWidget(mTree);
}

// Splits at slashes and drops empty parts: "A//B/" gives A and B, and a name made only of slashes
// gives an empty list, which fillTree() skips. "n/a" is kept whole, as its slash is no separator.
// Backslashes stay in the text: "A\/B/C" first yields "A\", which is joined with B into "A\/B",
// then C as a second part.
std::vector<std::string> AnnotationTypeSelector::SplitTypePath(const std::string& name) {
  if (name == "n/a") return {name};
  std::vector<std::string> parts;
  // A part ending with a backslash swallows the next one: `joining` tells
  // that the last part is still open.
  bool joining = false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (end > start) {
      std::string part = name.substr(start, end - start);
      if (joining) {
        parts.back() += '/';
        parts.back() += part;
      } else {
        parts.push_back(std::move(part));
      }
      // Tests the joined text, so escaped slashes chain: "a\/b\/c" stays a single part. Empty
      // parts never get here, so back() has a character to read.
      joining = parts.back().back() == '\\';
    }
    start = end + 1;
  }
  return parts;
}

// Gives 32 pixels per top-level item, less 6, and stops growing at twelve: 1 item gives 26, 3 give
// 90, 12 or more give 378.
int AnnotationTypeSelector::ListHeight(int topLevelItems) {
  return std::min(topLevelItems, 12) * 32 - 6;
}

SessionSettingsModel* AnnotationTypeSelector::settingsModel() const {
  return mSources.settings ? mSources.settings() : nullptr;
}

// May be called before each refresh: a dictionary already followed is left alone, and a new one
// marks the tree as out of date. A null lookup changes nothing.
void AnnotationTypeSelector::followDictionary() {
  AttributesDictionnary* dictionary = mSources.dictionary ? mSources.dictionary() : nullptr;
  if (!dictionary || mFollowedDictionary == dictionary) return;
  mFollowedDictionary = dictionary;
  connect(dictionary, &AttributesDictionnary::dictionnaryInitialized, this,
          &AnnotationTypeSelector::onDictionaryChanged, Qt::UniqueConnection);
  mFilled = false;
}

void AnnotationTypeSelector::onDictionaryChanged() {
  // The same dictionary object may now hold other types, which followDictionary() cannot tell, so
  // the tree is marked as out of date here.
  mFilled = false;
  refresh();
}

// Returns true when the tree is filled and the settings can be read. Without a dictionary or
// settings the tree is emptied, since choices could be neither loaded nor stored.
bool AnnotationTypeSelector::refresh() {
  followDictionary();
  if (!mFollowedDictionary || !settingsModel()) {
    // The item count catches the form's placeholders, which are there while mFilled is still
    // false.
    if (mFilled || mTree->topLevelItemCount() != 0) clearTree();
    mFilled = false;
    return false;
  }
  if (!mFilled) {
    fillTree();
    applyBlackList(settingsModel()->getAnnotationTypeBlackList());
    mFilled = true;
    // The pop-up's height depends on the number of top-level items, so a new fill asks for a new
    // placement.
    mPlaced = false;
  }
  return true;
}

void AnnotationTypeSelector::clearTree() {
  // The earlier blocking state is put back at the end instead of plain false, so the method can
  // also run while signals are already blocked.
  const bool blocked = mTree->blockSignals(true);
  // An item deletes its children recursively: deep type paths are taken
  // apart from the leaves up instead, each item's children taken in one go
  // once they have none of their own.
  while (const int count = mTree->topLevelItemCount()) {
    QTreeWidgetItem* top = mTree->takeTopLevelItem(count - 1);
    const std::vector<QTreeWidgetItem*> order = preOrder(top);
    for (auto it = order.rbegin(); it != order.rend(); ++it) qDeleteAll((*it)->takeChildren());
    delete top;
  }
  // The map holds plain pointers to the items just deleted, so it must be emptied along with the
  // tree.
  mTopLevelItems.clear();
  mTree->blockSignals(blocked);
}

void AnnotationTypeSelector::fillTree() {
  clearTree();
  if (!mFollowedDictionary || !mSources.types) return;
  const bool blocked = mTree->blockSignals(true);
  // Children by (parent, text): a wide level is searched in constant time.
  std::map<std::pair<QTreeWidgetItem*, std::string>, QTreeWidgetItem*> children;
  const QMap<QString, std::uint32_t> types = mSources.types();
  for (auto type = types.cbegin(); type != types.cend(); ++type) {
    const QString& name = type.key();
    const std::vector<std::string> parts = SplitTypePath(name.toStdString());
    if (parts.empty()) continue;
    // A new key inserts a null pointer that is filled through the reference. Paths with the same
    // first part share one item: "Size/Linear" and "Size/Angular" give one Size with two leaves.
    QTreeWidgetItem*& top = mTopLevelItems[parts.front()];
    if (!top) {
      top = newItem(QString::fromStdString(parts.front()));
      mTree->addTopLevelItem(top);
    }
    if (parts.size() == 1) {
      markLeaf(top, name);
      continue;
    }
    QTreeWidgetItem* current = top;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      // The parent is part of the key, so the same text under two parents makes two items.
      QTreeWidgetItem*& child = children[{current, parts[i]}];
      if (child) {
        current = child;
        continue;
      }
      child = newItem(QString::fromStdString(parts[i]));
      current->addChild(child);
      current = child;
      if (i + 1 == parts.size()) markLeaf(child, name);
    }
  }
  mTree->blockSignals(blocked);
}

void AnnotationTypeSelector::place(const QPoint& globalPoint) {
  const QWidget* area = mSources.area ? mSources.area() : nullptr;
  // mPlaced stays false, so the next popup() tries again.
  if (!area) return;
  // The frame's and the label's heights as they will show.
  if (layout()) layout()->activate();
  if (getCentralWidget()->layout()) getCentralWidget()->layout()->activate();
  const QPoint topLeft = area->mapToGlobal(area->rect().topLeft());
  const QPoint bottomRight = area->mapToGlobal(area->rect().bottomRight());
  // Centres the pop-up on the point: with a width of 331 and a point at 500, x is 500 - 165 = 335,
  // then held between the area's edges. The std::max keeps the upper bound from falling below the
  // lower one when the area is empty, as std::clamp requires.
  const int x = std::clamp(globalPoint.x() - static_cast<int>(width() * 0.5), topLeft.x(),
                           std::max(topLeft.x(), bottomRight.x()));
  const int list = ListHeight(static_cast<int>(mTopLevelItems.size()));
  const int chrome = mDisplayModeFrame->height() - 1 + mLabel->height() - 1 + 20;
  // The bottom edge stays on the area's bottom and the list grows upwards. With a frame of 42, a
  // label of 18 and three top-level items, chrome is 41 + 17 + 20 = 78 and the height 78 + 90 =
  // 168.
  move(x, bottomRight.y() - chrome - list);
  resize(width(), chrome + list);
  mPlaced = true;
}

// The point counts only for the first opening after a fill; later ones keep the position and size
// the window has. The stored choices are loaded at each opening, as they may have changed since
// the fill.
void AnnotationTypeSelector::popup(const QPoint& globalPoint) {
  if (refresh()) {
    if (!mPlaced) place(globalPoint);
    const SessionSettingsModel* model = settingsModel();
    mAutomatic->setChecked(model->getDisplayAutomaticAnnotation());
    applyBlackList(model->getAnnotationTypeBlackList());
  }
  show();
}

void AnnotationTypeSelector::applyBlackList(const QStringList& blackList) {
  const bool blocked = mTree->blockSignals(true);
  const QSet<QString> listed(blackList.begin(), blackList.end());
  for (const auto& top : mTopLevelItems) {
    const std::vector<QTreeWidgetItem*> order = preOrder(top.second);
    // Children before their parent: walk the pre-order backwards.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      QTreeWidgetItem* item = *it;
      if (item->childCount() == 0) {
        // A type that the list does not name is checked, so new types are shown by default.
        const bool black = listed.contains(item->data(0, Qt::UserRole).toString());
        item->setCheckState(0, black ? Qt::Unchecked : Qt::Checked);
      } else {
        item->setCheckState(0, sharedState(item));
      }
    }
  }
  mTree->blockSignals(blocked);
}

// Reads back what applyBlackList() sets. Parents are left out because their state is derived and
// the settings know leaf names only; an empty list means that no type is hidden.
QStringList AnnotationTypeSelector::collectBlackList() const {
  QStringList list;
  for (const auto& top : mTopLevelItems)
    for (const QTreeWidgetItem* item : preOrder(top.second))
      if (item->childCount() == 0 && item->checkState(0) == Qt::Unchecked)
        list.append(item->data(0, Qt::UserRole).toString());
  return list;
}

// Carries the new state down to the whole subtree, then works out the ancestors again. With leaves
// B and C checked under A, unchecking B makes A partially checked and stores B; unchecking C as
// well makes A unchecked and stores both.
void AnnotationTypeSelector::onItemChanged(QTreeWidgetItem* item, int) {
  if (!item) return;
  // Without this, each setCheckState() below would call this method again.
  const bool blocked = mTree->blockSignals(true);
  const Qt::CheckState state = item->checkState(0);
  for (QTreeWidgetItem* below : preOrder(item))
    if (below != item) below->setCheckState(0, state);
  // The nearest parent comes first, since each one reads the state of children that must already
  // be up to date.
  for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
    parent->setCheckState(0, sharedState(parent));
  mTree->blockSignals(blocked);
  // Without a build's types or a session the tree shows nothing to store.
  if (!mFilled) return;
  if (SessionSettingsModel* model = settingsModel()) model->setAnnotationTypeBlackList(collectBlackList());
}

void AnnotationTypeSelector::on_automaticAnnotation_stateChanged(int state) {
  // The check box shows the stored switch only once the pop-up is filled.
  if (!mFilled) return;
  // popup() also gets here when its setChecked() changes the box; the value stored is then the one
  // just read.
  if (SessionSettingsModel* model = settingsModel()) model->setDisplayAutomaticAnnotation(state == Qt::Checked);
}

} // namespace kv::client
