#include <LumerisPlugin/DisableKevraneWidgetFunctor.h>

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <array>
#include <utility>
#include <vector>

namespace kv::client {

namespace {

const char* const kHasWhiteListed = "DKWF::haswhitelst";
const char* const kOriginalEnable = "DKWF::originalenable";

// The event types that are user input: swallowed when their widget is
// disabled. Built once; the filter only indexes it.
constexpr std::array<bool, 256> MakeUserInputTable() {
  std::array<bool, 256> table{};
  const std::pair<int, int> ranges[] = {
      {QEvent::MouseButtonPress, QEvent::FocusOut},              // 2 to 9
      {QEvent::Wheel, QEvent::Wheel},                            // 31
      {QEvent::DragEnter, QEvent::DragResponse},                 // 60 to 64
      {QEvent::ContextMenu, QEvent::ContextMenu},                // 82
      {QEvent::OkRequest, QEvent::HelpRequest},                  // 94, 95
      {QEvent::MouseTrackingChange, QEvent::MouseTrackingChange}, // 109
      {QEvent::HoverEnter, QEvent::HoverMove},                   // 127 to 129
      {QEvent::GraphicsSceneMouseMove, QEvent::GraphicsSceneWheel}, // 155 to 168
      {QEvent::NonClientAreaMouseMove, QEvent::NonClientAreaMouseButtonDblClick}, // 173 to 176
      {QEvent::TouchBegin, QEvent::Gesture},                     // 194 to 198
      {QEvent::GestureOverride, QEvent::GestureOverride},        // 202
  };
  for (const auto& range : ranges)
    for (int type = range.first; type <= range.second; ++type) table[type] = true;
  return table;
}

constexpr std::array<bool, 256> kUserInput = MakeUserInputTable();

bool Swallow(QEvent* event) {
  event->accept();
  return true;
}

// `root` and every widget below it, parents before their children, each
// with the index of its parent in the list (-1 for the root). A list, not
// recursion, so that a deep tree costs no stack.
struct Node {
  QWidget* widget;
  int parent;
};

std::vector<Node> WidgetsFrom(QObject* root) {
  std::vector<Node> nodes;
  if (!root || !root->isWidgetType()) return nodes;
  nodes.push_back({static_cast<QWidget*>(root), -1});
  for (std::size_t index = 0; index < nodes.size(); ++index)
    for (QObject* child : nodes[index].widget->children())
      if (child->isWidgetType()) nodes.push_back({static_cast<QWidget*>(child), int(index)});
  return nodes;
}

} // namespace

DisableKevraneWidgetFunctor::DisableKevraneWidgetFunctor(QWidget* root) : mRoot(root) {}

DisableKevraneWidgetFunctor::~DisableKevraneWidgetFunctor() = default;

void DisableKevraneWidgetFunctor::markWhiteListedBranches(QObject* widget, bool* result) {
  const std::vector<Node> nodes = WidgetsFrom(widget);
  std::vector<char> below(nodes.size(), 0);
  // Children come after their parent in the list: walking it backwards
  // settles every child before its parent.
  for (std::size_t index = nodes.size(); index-- > 0;) {
    QWidget* node = nodes[index].widget;
    node->setProperty(kHasWhiteListed, bool(below[index]));
    const bool marked = below[index] || isWhiteListed(node);
    if (marked && nodes[index].parent >= 0) below[nodes[index].parent] = 1;
    if (index == 0 && result) *result = marked;
  }
}

void DisableKevraneWidgetFunctor::disableWidgets(QObject* widget) {
  if (!widget || !widget->isWidgetType()) return;
  std::vector<QWidget*> pending{static_cast<QWidget*>(widget)};
  while (!pending.empty()) {
    QWidget* node = pending.back();
    pending.pop_back();
    if (node->property(kHasWhiteListed).toBool()) {
      const QObjectList& children = node->children();
      for (auto child = children.rbegin(); child != children.rend(); ++child)
        if ((*child)->isWidgetType()) pending.push_back(static_cast<QWidget*>(*child));
      continue;
    }
    // Disabling the root of a branch disables the branch through Qt. The
    // widget's own state is kept, not the one it inherits: a widget disabled
    // only through its parent must follow that parent again after restoring.
    if (!node->property(kOriginalEnable).isValid())
      node->setProperty(kOriginalEnable, !node->testAttribute(Qt::WA_ForceDisabled));
    node->setEnabled(isWhiteListed(node));
  }
}

void DisableKevraneWidgetFunctor::restoreWidgets(QObject* widget) {
  const std::vector<Node> nodes = WidgetsFrom(widget);
  for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
    // A look-up by name searches the class's properties first: only the
    // properties the widget has are read and removed (removing one it does
    // not have changes nothing).
    const QList<QByteArray> names = node->widget->dynamicPropertyNames();
    if (names.contains(kOriginalEnable)) {
      const QVariant original = node->widget->property(kOriginalEnable);
      if (original.type() == QVariant::Bool) node->widget->setEnabled(original.toBool());
    }
    if (names.contains(kHasWhiteListed)) node->widget->setProperty(kHasWhiteListed, QVariant());
    if (names.contains(kOriginalEnable)) node->widget->setProperty(kOriginalEnable, QVariant());
  }
}

bool DisableKevraneWidgetFunctor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mBackgroundEventHandler.data()) return Swallow(event);
  const int type = event->type();
  if (type == QEvent::ShortcutOverride || type == QEvent::Shortcut) return Swallow(event);
  if (type < int(kUserInput.size()) && kUserInput[type] && watched->isWidgetType() &&
      !static_cast<QWidget*>(watched)->isEnabled())
    return Swallow(event);
  return false;
}

} // namespace kv::client
