// Filter data comes from stored task documents and other users'
// synchronisation, pasted text from anywhere: whatever they hold, the
// attribute values editor must not crash, must keep one value button per
// value with the n/a toggle last, and must keep the data cancel restores.
#include "AttributeEditorForm.h"
#include "EditorTestHost.h"
#include "FuzzInput.h"

#include <LumerisPlugin/AttributeEditorWidget.h>

#include <LumerisWidgets/WidgetBuilder.h>
#include <qzGlView/qzFlowLayout.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using kv::client::Filter;

// Aborts instead of using assert(), so the fuzzer sees a failure in builds with NDEBUG too.
void Check(bool condition) {
  if (!condition) std::abort();
}

/// The objects every input reuses, as the plug-in reuses its one editor.
struct World {
  World() {
    // A filter naming "zone" gets four buttons. The values include an ampersand, which Qt button
    // texts treat as a shortcut mark, and a text of 200 wide letters.
    host.services.dictionary.add("zone", qz::qzVariant::STRING).mValues =
        QStringList{"a", "b", "a&b", QString(200, QLatin1Char('w'))};
    // Both hooks replace something that would wait for a user. They read answer and entry when
    // called, so Run() has to set these before it acts.
    editor.setTextAsker([this](const QString&, const QString&, const QString&) { return answer; });
    editor.setMenuRunner([this](QMenu& menu, const QPoint&) -> QAction* {
      for (QAction* action : menu.actions())
        if (action->text() == entry) return action;
      // No entry with that text counts as a menu closed without a choice.
      return nullptr;
    });
  }
  // Order matters: the editor is constructed from the host and the builder, so both must be
  // declared before it.
  editortest::EditorTestHost host;
  kv::client::WidgetBuilder builder{nullptr, nullptr};
  kv::client::AttributeEditorWidget editor{host.environment(), &builder, &host.mainWidget};
  QString answer;
  QString entry;
};

/// One button per value, each in the tag frame, the n/a toggle last.
void CheckButtons(const World& world, const Filter* filter) {
  const auto& buttons = world.editor.getValueButtons();
  const kv::client::AttributeEditorForm& form = world.editor.getForm();
  // The extra item is the n/a toggle: four values make five layout items.
  Check(form.tagLayout->count() == int(buttons.size()) + 1);
  Check(form.tagLayout->itemAt(form.tagLayout->count() - 1)->widget() == world.editor.getNaButton());
  for (const QPushButton* button : buttons) Check(button->parentWidget() == form.tagFrame);
  // Without a filter only the layout rules can be checked, not the number of values.
  if (!filter) return;
  const QVariant& data = filter->getFilterData();
  const bool dynamic = filter->getFilterType().mType == Filter::DynamicAttributeValuesFilter;
  const QString name = dynamic ? Filter::DynamicAttrFilterHelper::GetAttributeName(data)
                               : kv::client::FilterSet::AttributeFilterHelper::GetAttributeName(data);
  // A dynamic filter carries its values in its own data; the other kind only names an attribute,
  // whose values come from the dictionary. Null data means no buttons.
  const int values = data.isNull() ? 0
                     : dynamic   ? Filter::DynamicAttrFilterHelper::GetOrderedValues(data).size()
                                 : world.host.services.dictionary.getAttributeInfo(name).mValues.size();
  Check(int(buttons.size()) == values);
}

// Runs one input from adding a filter to removing it. The world is shared between inputs, so the
// filter must be gone and the editor closed at the end.
void Run(World& world, const QVariantMap& input) {
  const bool dynamic = input.value(QStringLiteral("dynamic")).toBool();
  Filter* filter = world.host.add(dynamic ? Filter::FilterType{Filter::DynamicAttributeValuesFilter}
                                          : Filter::FilterType{Filter::SetFilter, Filter::AttributeValuesSet});
  Check(filter != nullptr);
  const Filter::FilterId id = filter->getFilterId();
  Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
  descriptor.setFilterData(input.value(QStringLiteral("data")), "b1");
  filter->applyFilterDescriptorExceptId(descriptor);

  const QString paste = input.value(QStringLiteral("paste")).toString();
  // One text serves as clipboard content, dialog answer and search text.
  QGuiApplication::clipboard()->setText(paste);
  world.answer = paste;
  kv::client::AttributeEditorWidget& editor = world.editor;
  editor.setEditedFilter(world.host.assetSession(), world.host.task->getContainerId(),
                         world.host.layer->getContentId(), id, world.host.root()->getFilterId());
  editor.showLinkedTo(&world.host.mainWidget);
  // A copy taken before the first action: it is the state that cancel has to bring back, whatever
  // the actions do to the filter.
  const QVariant saved = editor.getSavedData();
  CheckButtons(world, filter);

  // At most 48 letters, one action each, which bounds the time per input. For "kkx" the first
  // button is clicked twice, then the editor is cancelled and any further letters are ignored.
  const QString ops = input.value(QStringLiteral("ops")).toString().left(48);
  // Cancel closes the editor: the user acts no more.
  for (int at = 0; at < ops.size() && editor.isVisible(); ++at) {
    // Fetched anew for each letter, since the previous action may have replaced the buttons.
    const auto& buttons = editor.getValueButtons();
    QPushButton* first = buttons.empty() ? nullptr : buttons.front();
    switch (ops.at(at).toLatin1()) {
    case 'p': editor.onPasteAction(); break;
    case 'c': editor.checkAllAttributeAction(); break;
    case 'u': editor.uncheckAllAttributeAction(); break;
    case 'i': editor.invertAttributeAction(); break;
    case 'n': editor.getNaButton()->click(); break;
    case 'k': if (first) first->click(); break;
    case 'l': if (!buttons.empty()) buttons.back()->click(); break;
    case 's': editor.getForm().searchEdit->setText(paste); break;
    case 'e':
      // setText() does not emit editingFinished, so the slot is called by hand.
      editor.getForm().searchEdit->setText(paste);
      editor.on_searchEdit_editingFinished();
      break;
    case 'm':
    case 'r':
      if (first) {
        // Set before the event: sendEvent() delivers at once, and the menu runner looks for this
        // text during the call.
        world.entry = ops.at(at) == QLatin1Char('m') ? QStringLiteral("Modify") : QStringLiteral("Remove");
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
        QApplication::sendEvent(first, &event);
      }
      break;
    case 'x': editor.on_cancelButton_clicked(); break;
    default: break;
    }
    // Looked up by id again rather than through the old pointer; a null result limits the check to
    // the layout.
    CheckButtons(world, world.host.root()->getFilter(id));
    // Editing must not touch the saved data, or cancel would restore an edited state.
    Check(editor.getSavedData() == saved);
  }
  // Also runs after an 'x', so cancelling an editor that is already closed must work.
  editor.on_cancelButton_clicked();
  if (const Filter* restored = world.host.root()->getFilter(id))
    Check(saved.isNull() || restored->getFilterData() == saved);
  Check(world.host.layer->removeFilter(id));
  Check(!editor.isVisible());
  CheckButtons(world, nullptr);
}

} // namespace

// Input that cannot be read is skipped. A broken rule never returns from here, because Check()
// aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static char name[] = "LumerisFilterEditorsFuzzAttributes";
  QVariantMap input;
  if (!editorfuzz::ReadInput(data, size, name, input)) return 0;
  // Made after the application, kept as it is.
  static World* world = new World();
  Run(*world, input);
  return 0;
}
