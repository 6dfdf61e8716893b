/*
 * Checks the attribute editor and the attribute rows by driving real widgets; for the editor,
 * EditorTestHost supplies the dictionary, the filter tree, the toasts and the undo count. An
 * editor test builds a filter with valuesSet or dynamic, shows it, then acts by clicks, menu picks
 * or direct slot calls. Results are read from the filter's data as well as from the buttons, so
 * both what is stored and what is shown count. pick must come before rightClick, as it decides
 * what the next menu returns.
 */
#include "AttributeEditorForm.h"
#include "EditorTestHost.h"

#include <LumerisPlugin/AttributeEditorWidget.h>
#include <LumerisPlugin/AttributeItem.h>

#include <LumerisWidgets/WidgetBuilder.h>
#include <qzGlView/qzFlowLayout.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kv::client::AttributeEditorWidget;
using kv::client::Filter;
using kv::client::FilterSet;
using Dynamic = Filter::DynamicAttrFilterHelper;
using Values = FilterSet::AttributeFilterHelper;

// Two kinds of filter are used: an attribute values set picks among the dictionary's values and
// has an n/a toggle, a dynamic filter holds values typed by the user, each exact, partial or not
// selected.
class AttributeEditorWidgetTest : public ::testing::Test {
protected:
  // The values are in the dictionary before an editor opens, as a values set takes its buttons
  // from there. The fixed size matters to the test of elided texts, which compares widths.
  void SetUp() override {
    host.services.dictionary.add("zone", qz::qzVariant::STRING).mValues = QStringList{"alpha", "beta", "gamma"};
    host.services.dictionary.add("ab", qz::qzVariant::STRING).mValues = QStringList{"a", "b"};
    editor = std::make_unique<AttributeEditorWidget>(host.environment(), &builder, &host.mainWidget);
    editor->resize(387, 247);
  }

  // Changes a copy of the descriptor and applies it without its id, so the filter stays the one
  // the editor has open. On an open filter this makes the editor refill its buttons.
  Filter* withData(Filter* filter, const QVariant& data) {
    Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
    descriptor.setFilterData(data, "b1");
    filter->applyFilterDescriptorExceptId(descriptor);
    return filter;
  }
  Filter* valuesSet(const QString& name, const QStringList& checked, bool na,
                    Filter::FilterId parent = Filter::FilterId::null) {
    return withData(host.add({Filter::SetFilter, Filter::AttributeValuesSet}, parent),
                    Values::CreateAttributeVariant(name, checked, na));
  }
  // Exact and full text values name entries of the ordered list; a value in neither is shown but
  // not selected.
  Filter* dynamic(const QStringList& ordered, const QStringList& exact = {}, const QStringList& fullText = {}) {
    return withData(host.add({Filter::DynamicAttributeValuesFilter}),
                    Dynamic::CreateDynamicVariant(QStringLiteral("part"), ordered, exact, fullText));
  }
  // A null parent stands for the root set; a filter in a compound needs the compound's id here.
  void open(const Filter* filter, Filter::FilterId parent = Filter::FilterId::null) {
    editor->setLayerMode(1);
    editor->setEditedFilter(host.assetSession(), host.task->getContainerId(), host.layer->getContentId(),
                            filter->getFilterId(), parent.isNull() ? host.root()->getFilterId() : parent);
    editor->showLinkedTo(&host.mainWidget);
  }
  QPushButton* valueButton(const QString& value) const {
    // Compares the raw value, since the text on a button may be elided and has its ampersands
    // doubled. Gives null when no button has the value.
    for (QPushButton* button : editor->getValueButtons())
      if (button->property("rawText").toString() == value) return button;
    return nullptr;
  }
  QStringList shownValues() const {
    QStringList shown;
    // isHidden tells whether the button itself was hidden; isVisible would also depend on the
    // windows around it.
    for (const QPushButton* button : editor->getValueButtons())
      if (!button->isHidden()) shown << button->property("rawText").toString();
    return shown;
  }
  /// The next context menu picks the entry of that text ("" picks none).
  void pick(const QString& entry) {
    // Takes the place of the menu's own exec, which would wait for a user. The entry is captured
    // by value because the runner stays set after this call.
    editor->setMenuRunner([entry](QMenu& menu, const QPoint&) -> QAction* {
      for (QAction* action : menu.actions())
        if (action->text() == entry) return action;
      return nullptr;
    });
  }
  void rightClick(QWidget* target) {
    // Sent, not posted: the event has been handled when this returns, so a test can look at the
    // result at once.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(target, &event);
  }
  static QStringList ordered(const Filter* f) { return Dynamic::GetOrderedValues(f->getFilterData()); }
  static QStringList exact(const Filter* f) { return Dynamic::GetExactTextValues(f->getFilterData()); }
  static QStringList partial(const Filter* f) { return Dynamic::GetFullTextSeachValues(f->getFilterData()); }

  // Order matters: members go in reverse, so the editor gives its buttons back while the builder
  // lives, and is gone before the host's main widget, its parent, would delete it.
  editortest::EditorTestHost host;
  kv::client::WidgetBuilder builder{nullptr, nullptr};
  std::unique_ptr<AttributeEditorWidget> editor;
};

TEST_F(AttributeEditorWidgetTest, ReadsEitherFilterIntoButtons) {
  Filter* set = valuesSet("zone", {"beta"}, true);
  open(set);
  EXPECT_EQ(editor->getForm().attributeLabel->text(), QStringLiteral("zone"));
  EXPECT_EQ(shownValues(), (QStringList{"alpha", "beta", "gamma"}));
  EXPECT_TRUE(valueButton("beta")->isChecked());
  EXPECT_FALSE(valueButton("alpha")->isChecked());
  EXPECT_FALSE(editor->getNaButton()->isHidden());
  EXPECT_TRUE(editor->getNaButton()->isChecked());
  EXPECT_TRUE(editor->getForm().helperLabel->isHidden());
  EXPECT_EQ(editor->getForm().searchEdit->placeholderText(), QStringLiteral("Search"));

  // One value in each state: x exact, y not selected, z full text. A full text button differs by
  // its style class and is not checked.
  Filter* typed = dynamic({"x", "y", "z"}, {"x"}, {"z"});
  open(typed);
  EXPECT_EQ(shownValues(), (QStringList{"x", "y", "z"}));
  EXPECT_TRUE(editor->getNaButton()->isHidden());
  EXPECT_FALSE(editor->getForm().helperLabel->isHidden());
  EXPECT_EQ(editor->getForm().searchEdit->placeholderText(), QStringLiteral("Edit"));
  EXPECT_EQ(valueButton("z")->property("class").toString(), QStringLiteral("fullTextTagButton"));
  EXPECT_FALSE(valueButton("z")->isChecked());
  EXPECT_EQ(valueButton("x")->property("class").toString(), QStringLiteral("tagButton"));
  EXPECT_EQ(host.undoSteps(), 0); // reading changes nothing
}

TEST_F(AttributeEditorWidgetTest, AnAmpersandShowsOnceAlsoInTheElidedToolTip) {
  // Qt takes a single ampersand in a button text as a shortcut mark, so the text needs it doubled,
  // while the tool tip holds the raw value. The 304 characters cannot fit the 387 wide editor,
  // which forces the elision and with it the tool tip.
  const QString longValue = QStringLiteral("p&q ") + QString(300, QLatin1Char('w'));
  open(dynamic({"a&b", longValue}));
  QPushButton* shortButton = valueButton("a&b");
  EXPECT_EQ(shortButton->text(), QStringLiteral("a&&b"));
  EXPECT_TRUE(shortButton->toolTip().isEmpty());
  QPushButton* longButton = valueButton(longValue);
  EXPECT_TRUE(longButton->text().startsWith(QStringLiteral("p&&q ")));
  EXPECT_LT(longButton->text().size(), longValue.size());
  EXPECT_EQ(longButton->toolTip(), longValue);
  EXPECT_LE(longButton->maximumWidth(), editor->getForm().scrollArea->width() - 9);
}

TEST_F(AttributeEditorWidgetTest, ATypedValueIsAddedOnceAsExactMatch) {
  Filter* filter = dynamic({"a"}, {}, {});
  open(filter);
  QLineEdit* field = editor->getForm().searchEdit;
  field->setText(QStringLiteral("c"));
  editor->on_searchEdit_editingFinished();
  EXPECT_EQ(ordered(filter), (QStringList{"a", "c"}));
  EXPECT_EQ(exact(filter), QStringList{"c"});
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_TRUE(host.toasts.isEmpty());

  // The value a is present but not exact. Typing it again reports the duplicate and empties the
  // field, and leaves a out of the exact list.
  field->setText(QStringLiteral("a"));
  editor->on_searchButton_clicked();
  EXPECT_EQ(host.toasts,
            QStringList{"This value exist already, nothing will be appended to filter./2500"});
  EXPECT_EQ(ordered(filter), (QStringList{"a", "c"}));
  EXPECT_EQ(exact(filter), QStringList{"c"});
  EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(AttributeEditorWidgetTest, PastedLinesSelectKnownValuesOrAddExactMatches) {
  // Tab, line feed and carriage return each part the text, giving a, b, a, z. The set takes a and
  // b once and drops z, which the dictionary lacks; its n/a state stays on.
  QGuiApplication::clipboard()->setText(QStringLiteral("a\tb\na\rz"));
  Filter* set = valuesSet("ab", {}, true);
  open(set);
  editor->onPasteAction();
  EXPECT_EQ(Values::GetAttributeName(set->getFilterData()), QStringLiteral("ab"));
  EXPECT_EQ(Values::GetValues(set->getFilterData()), (QVariantList{"a", "b"}));
  EXPECT_TRUE(Values::GetNAButtonState(set->getFilterData()));

  // The same text on a dynamic filter: a and z are new and go to the end, b is present and turns
  // exact, and k, not pasted, stays partial.
  Filter* typed = dynamic({"b", "k"}, {}, {"k"});
  open(typed);
  pick(QStringLiteral("Paste"));
  rightClick(editor.get());
  EXPECT_EQ(ordered(typed), (QStringList{"b", "k", "a", "z"}));
  EXPECT_EQ(exact(typed), (QStringList{"a", "b", "z"}));
  EXPECT_EQ(partial(typed), QStringList{"k"});
}

TEST_F(AttributeEditorWidgetTest, CheckAllUnderASearchChecksOnlyTheShownButtons) {
  Filter* set = valuesSet("zone", {}, false);
  open(set);
  // The search ignores case, so AL finds alpha alone; it hides the n/a toggle too, and Check all
  // then leaves that state off.
  editor->getForm().searchEdit->setText(QStringLiteral("AL"));
  EXPECT_EQ(shownValues(), QStringList{"alpha"});
  EXPECT_TRUE(editor->getNaButton()->isHidden());
  const int before = host.undoSteps();
  pick(QStringLiteral("Check all"));
  rightClick(editor.get());
  EXPECT_EQ(Values::GetValues(set->getFilterData()), QVariantList{"alpha"});
  EXPECT_FALSE(Values::GetNAButtonState(set->getFilterData()));
  EXPECT_EQ(host.undoSteps(), before + 1);
  editor->getForm().searchEdit->clear();
  // With the search cleared the inversion covers all buttons: alpha goes off, while beta, gamma
  // and n/a come on.
  editor->invertAttributeAction();
  EXPECT_EQ(Values::GetValues(set->getFilterData()), (QVariantList{"beta", "gamma"}));
  EXPECT_TRUE(Values::GetNAButtonState(set->getFilterData()));
  editor->uncheckAllAttributeAction();
  EXPECT_TRUE(Values::GetValues(set->getFilterData()).isEmpty());
  // The next filter's values all show, on buttons the search had hidden.
  editor->getForm().searchEdit->setText(QStringLiteral("AL"));
  open(dynamic({"p", "q", "r"}));
  EXPECT_EQ(shownValues(), (QStringList{"p", "q", "r"}));
}

TEST_F(AttributeEditorWidgetTest, CancelRestoresTheOpeningDataRemovedValuesIncluded) {
  Filter* filter = dynamic({"a", "b"}, {"a"});
  const QVariant opening = filter->getFilterData();
  open(filter);
  // A selection, a removal and an addition, so that cancel has to restore more than the selection.
  // The saved data must stay that of the opening through all of them.
  valueButton("b")->click();
  pick(QStringLiteral("Remove"));
  rightClick(valueButton("a"));
  EXPECT_EQ(ordered(filter), QStringList{"b"});
  editor->getForm().searchEdit->setText(QStringLiteral("c"));
  editor->on_searchEdit_editingFinished();
  EXPECT_EQ(ordered(filter), (QStringList{"b", "c"}));
  EXPECT_EQ(editor->getSavedData(), opening);
  QSignalSpy finished(editor.get(), &kv::client::FilterEditorWidgetInterface::editingFinished);
  editor->on_cancelButton_clicked();
  EXPECT_EQ(filter->getFilterData(), opening);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(finished.count(), 1);

  // The next opening reads its own filter's data, not the one before.
  Filter* other = dynamic({"q"});
  open(other);
  EXPECT_EQ(editor->getSavedData(), other->getFilterData());
}

TEST_F(AttributeEditorWidgetTest, ModifyReplacesADynamicValueInItsState) {
  struct Case {
    const char* what;
    QString answer;
    QStringList ordered, exact;
  };
  // A renamed value leaves its place and goes to the end with its state kept: a, b becomes b, A2.
  // An empty answer leaves both lists alone.
  const Case cases[] = {
      {"renamed, still exact", QStringLiteral("A2"), {"b", "A2"}, {"A2"}},
      {"an empty answer changes nothing", QString(), {"a", "b"}, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Filter* filter = dynamic({"a", "b"}, {"a"});
    open(filter);
    QString asked;
    editor->setTextAsker([&](const QString& title, const QString& label, const QString& text) {
      asked = title + "|" + label + "|" + text;
      return c.answer;
    });
    pick(QStringLiteral("Modify"));
    rightClick(valueButton("a"));
    EXPECT_EQ(asked, QStringLiteral("Update|Update tag value|a"));
    EXPECT_EQ(ordered(filter), c.ordered);
    EXPECT_EQ(exact(filter), c.exact);
  }
  // An attribute values set has no value menu: the editor's own opens.
  open(valuesSet("zone", {}, false));
  QStringList entries;
  // Notes the entries and picks none, so the filter is not changed.
  editor->setMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
    for (const QAction* action : menu.actions())
      if (!action->isSeparator()) entries << action->text();
    return nullptr;
  });
  rightClick(valueButton("alpha"));
  EXPECT_EQ(entries, (QStringList{"Check all", "Uncheck all", "Invert", "Paste"}));
}

TEST_F(AttributeEditorWidgetTest, InsideACompoundTheNaToggleNeverShows) {
  // The compound's id is given twice, to place the filter inside it and to open it there. Check
  // all below must then leave the n/a state off, as its toggle is hidden.
  Filter* block = host.add({Filter::SetFilter, Filter::MetaBlockSet});
  Filter* sub = valuesSet("zone", {}, false, block->getFilterId());
  open(sub, block->getFilterId());
  EXPECT_TRUE(editor->getNaButton()->isHidden());
  editor->getForm().searchEdit->setText(QStringLiteral("n"));
  EXPECT_TRUE(editor->getNaButton()->isHidden());
  editor->checkAllAttributeAction();
  EXPECT_FALSE(Values::GetNAButtonState(sub->getFilterData()));
  // At the top level it shows, and follows the search text.
  open(valuesSet("zone", {}, false));
  EXPECT_FALSE(editor->getNaButton()->isHidden());
  editor->getForm().searchEdit->setText(QStringLiteral("be"));
  EXPECT_TRUE(editor->getNaButton()->isHidden());
}

TEST_F(AttributeEditorWidgetTest, ThreeClicksGoExactThenPartialThenNotSelected) {
  Filter* filter = dynamic({"a"});
  open(filter);
  struct Step {
    QStringList exact, partial;
    bool checked;
    const char* buttonClass;
  };
  const Step steps[] = {
      {{"a"}, {}, true, "tagButton"},
      {{}, {"a"}, false, "fullTextTagButton"},
      {{}, {}, false, "tagButton"},
  };
  // A click takes the value from not selected to exact, then partial, then back. The button is
  // looked up anew on each pass, as a change of the data may refill the buttons. Being partial
  // shows in the style class alone, with the button unchecked.
  for (const Step& step : steps) {
    valueButton("a")->click();
    EXPECT_EQ(exact(filter), step.exact);
    EXPECT_EQ(partial(filter), step.partial);
    EXPECT_EQ(ordered(filter), QStringList{"a"});
    EXPECT_EQ(valueButton("a")->isChecked(), step.checked);
    EXPECT_EQ(valueButton("a")->property("class").toString(), QLatin1String(step.buttonClass));
  }
}

TEST_F(AttributeEditorWidgetTest, ButtonsComeFromThePoolAndAllGoBack) {
  Filter* filter = dynamic({"a", "b", "c"});
  open(filter);
  const std::vector<QPushButton*> three = editor->getValueButtons();
  ASSERT_EQ(three.size(), 3u);
  // Going from three values to one keeps the first button and returns the other two. They come
  // back without a parent, so they do not die with the editor that used them.
  withData(filter, Dynamic::CreateDynamicVariant("part", {"x"}, {}, {}));
  ASSERT_EQ(editor->getValueButtons().size(), 1u);
  EXPECT_EQ(editor->getValueButtons().front(), three.front()); // reused in order
  for (QPushButton* returned : {three[1], three[2]}) {
    EXPECT_EQ(returned->parent(), nullptr);
    EXPECT_TRUE(returned->isHidden());
    EXPECT_FALSE(returned->isChecked());
  }
  // Given back disconnected: a click on one changes nothing.
  const int steps = host.undoSteps();
  three[2]->click();
  EXPECT_EQ(host.undoSteps(), steps);
  // Surplus buttons go back from the end; the pool lends the last first.
  QPushButton* lent = builder.getAttributeButton();
  // three[2] went back first and three[1] after it, so three[1] is the next one out.
  EXPECT_EQ(lent, three[1]);
  builder.giveBackAttributeButton(lent);
  // The n/a toggle stays last.
  withData(filter, Dynamic::CreateDynamicVariant("part", {"x", "y"}, {}, {}));
  const auto* layout = editor->getForm().tagLayout;
  EXPECT_EQ(layout->itemAt(layout->count() - 1)->widget(), editor->getNaButton());

  const std::vector<QPushButton*> last = editor->getValueButtons();
  // The list is copied before the reset; its buttons outlive the editor because they have gone
  // back to the pool by then.
  editor.reset();
  for (QPushButton* returned : last) {
    EXPECT_EQ(returned->parent(), nullptr);
    EXPECT_TRUE(returned->isHidden());
  }
}

// A list of thousands of values shows its first buttons at once and makes
// the others as the event loop turns; what reads all values (a click's
// data here) has every value, made or not yet.
TEST_F(AttributeEditorWidgetTest, ALongListShowsItsFirstValuesAtOnceAndTheRestAsTheLoopTurns) {
  QStringList values;
  QStringList even;
  for (int i = 0; i < 3000; ++i) {
    values << QStringLiteral("v%1").arg(i, 4, 10, QLatin1Char('0'));
    if (i % 2 == 0) even << values.back();
  }
  host.services.dictionary.add("many", qz::qzVariant::STRING).mValues = values;
  struct Case {
    const char* what;
    bool clickFirst;
  };
  for (const Case c : {Case{"left to the loop", false}, Case{"a click before the end", true}}) {
    SCOPED_TRACE(c.what);
    // An editor without buttons yet, as at the first opening.
    editor = std::make_unique<AttributeEditorWidget>(host.environment(), &builder, &host.mainWidget);
    editor->resize(387, 247);
    const auto* layout = editor->getForm().tagLayout;
    const auto made = [layout] { return layout->count() - 1; }; // the n/a toggle aside
    Filter* set = valuesSet("many", even, false);
    open(set);
    // Some buttons but not all: open returned before the event loop could make the rest.
    EXPECT_GT(made(), 0);
    EXPECT_LT(made(), 3000);
    if (c.clickFirst) {
      auto* first = qobject_cast<QPushButton*>(layout->itemAt(0)->widget());
      ASSERT_NE(first, nullptr);
      ASSERT_EQ(first->property("rawText").toString(), QStringLiteral("v0000"));
      // v0000 is checked, so the click unchecks it and leaves 1499 of the 1500 even values. A
      // lower count would mean that checked values without a button yet were lost; the click also
      // makes the missing buttons.
      first->click();
      QStringList expected = even;
      expected.removeFirst();
      EXPECT_EQ(Values::GetValues(set->getFilterData()).size(), expected.size());
      EXPECT_EQ(made(), 3000);
    } else {
      EXPECT_TRUE(QTest::qWaitFor([&] { return made() == 3000; }, 20000));
    }
    ASSERT_EQ(editor->getValueButtons().size(), 3000u);
    // Samples seven places from 0 to 2994, even and odd by turns. Even ones are checked, except
    // v0000 where the click took it out.
    for (int i = 0; i < 3000; i += 499) {
      const QPushButton* button = editor->getValueButtons()[static_cast<std::size_t>(i)];
      EXPECT_EQ(button->property("rawText").toString(), values[i]) << i;
      EXPECT_FALSE(button->isHidden()) << i;
      EXPECT_EQ(button->isChecked(), i % 2 == 0 && !(c.clickFirst && i == 0)) << i;
    }
  }
}

TEST_F(AttributeEditorWidgetTest, ButtonsLentByAPoolAlreadyGoneGoWithTheEditor) {
  auto pool = std::make_unique<kv::client::WidgetBuilder>(nullptr, nullptr);
  auto own = std::make_unique<AttributeEditorWidget>(host.environment(), pool.get(), &host.mainWidget);
  Filter* filter = dynamic({"a", "b", "c"});
  own->setEditedFilter(host.assetSession(), host.task->getContainerId(), host.layer->getContentId(),
                       filter->getFilterId(), host.root()->getFilterId());
  // A QPointer turns null when its button is deleted, so the test can tell a deleted button from a
  // live one without touching freed memory.
  std::vector<QPointer<QPushButton>> lent;
  for (QPushButton* button : own->getValueButtons()) lent.emplace_back(button);
  ASSERT_EQ(lent.size(), 3u);
  pool.reset();
  // A refill and the editor's end give back buttons no pool takes.
  withData(filter, Dynamic::CreateDynamicVariant("part", {"a"}, {}, {}));
  // One value is left: the first button stays in use, and the other two are surplus with no pool
  // to go to, so they are deleted.
  EXPECT_TRUE(lent[1].isNull());
  EXPECT_TRUE(lent[2].isNull());
  own.reset();
  EXPECT_TRUE(lent[0].isNull());
}

// With its pool gone an editor makes no more buttons: a refill that asks
// for more ends, its values left as they were, instead of asking for ever.
TEST_F(AttributeEditorWidgetTest, ARefillAfterThePoolWentMakesNoButtonsAndEnds) {
  auto pool = std::make_unique<kv::client::WidgetBuilder>(nullptr, nullptr);
  auto own = std::make_unique<AttributeEditorWidget>(host.environment(), pool.get(), &host.mainWidget);
  Filter* filter = dynamic({"a", "b"});
  own->setEditedFilter(host.assetSession(), host.task->getContainerId(), host.layer->getContentId(),
                       filter->getFilterId(), host.root()->getFilterId());
  ASSERT_EQ(own->getValueButtons().size(), 2u);
  pool.reset();
  withData(filter, Dynamic::CreateDynamicVariant("part", {"a", "b", "c"}, {}, {}));
  // Runs what the refill may have put off to the event loop; a refill that kept asking for the
  // third button would show here.
  QCoreApplication::processEvents();
  EXPECT_EQ(own->getValueButtons().size(), 2u);
}

TEST_F(AttributeEditorWidgetTest, ATreeReadAnewWithoutItsFilterClosesTheEditor) {
  // Another user's change reloads the group's whole tree: its filters are
  // new objects under new ids, and no removal is announced.
  struct Case {
    const char* what;
    bool inCompound;
  };
  const Case cases[] = {{"the root set read from its stored form", false},
                        {"a compound read into the root set", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Filter* block = c.inCompound ? host.add({Filter::SetFilter, Filter::MetaBlockSet}) : nullptr;
    Filter* filter = withData(host.add({Filter::DynamicAttributeValuesFilter},
                                       block ? block->getFilterId() : Filter::FilterId::null),
                              Dynamic::CreateDynamicVariant(QStringLiteral("part"), {"a", "b"}, {"a"}, {}));
    open(filter, block ? block->getFilterId() : Filter::FilterId::null);
    QSignalSpy finished(editor.get(), &kv::client::FilterEditorWidgetInterface::editingFinished);
    QVariantMap stored;
    // Writing the tree out and reading it back replaces the filters, so filter and block are not
    // used again below. The editor closes and forgets its id, but does not announce a finished
    // edit.
    host.root()->filterToVariantMap(stored);
    ASSERT_TRUE(host.root()->filterFromVariantMap(stored, false));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(editor->getFilterId().isNull());
    EXPECT_EQ(finished.count(), 0);
  }
  // A reload that keeps the edited filter leaves the editor open.
  Filter* kept = dynamic({"a"});
  open(kept);
  // Emptying the root takes the edited filter away and closes the editor; emptying a compound
  // beside the edited filter, as below, leaves it open.
  host.root()->setFilters({});
  EXPECT_FALSE(editor->isVisible());
  Filter* outer = host.add({Filter::SetFilter, Filter::MetaBlockSet});
  Filter* other = dynamic({"b"});
  open(other);
  static_cast<FilterSet*>(outer)->setFilters({});
  EXPECT_TRUE(editor->isVisible());
}

TEST_F(AttributeEditorWidgetTest, WithoutItsFilterEveryHandlerDoesNothing) {
  Filter* filter = dynamic({"a"}, {"a"});
  open(filter);
  QPushButton* button = valueButton("a");
  ASSERT_TRUE(host.layer->removeFilter(filter->getFilterId()));
  EXPECT_FALSE(editor->isVisible());
  // Counted after the removal, which may be a step of its own, so that just the handlers are
  // measured.
  const int steps = host.undoSteps();
  QGuiApplication::clipboard()->setText(QStringLiteral("k"));
  editor->onPasteAction();
  editor->checkAllAttributeAction();
  editor->invertAttributeAction();
  editor->onAttributeButtonClicked();
  editor->on_cancelButton_clicked();
  editor->getForm().searchEdit->setText(QStringLiteral("t"));
  editor->on_searchEdit_editingFinished();
  pick(QStringLiteral("Remove"));
  rightClick(button);
  EXPECT_EQ(host.undoSteps(), steps);
}

TEST_F(AttributeEditorWidgetTest, TheLegendShowsWhileThePointerRestsOnTheIcon) {
  open(dynamic({"a"}));
  // The event is sent by hand, so the test does not depend on where the real pointer is.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(editor->getForm().helperLabel, &enter);
  EXPECT_TRUE(editor->getLegendPopup()->isVisible());
  const QLabel* icon = editor->getForm().helperLabel;
  // The popup hangs from the icon: its top right corner meets the icon's bottom right, mapped to
  // the editor's coordinates.
  EXPECT_EQ(editor->getLegendPopup()->geometry().topRight(), icon->mapTo(editor.get(), icon->rect().bottomRight()));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(editor->getForm().helperLabel, &leave);
  EXPECT_FALSE(editor->getLegendPopup()->isVisible());
}

TEST(AttributeItemTest, RowsAnnounceTheFilterKindOfTheirAttribute) {
  struct Case {
    std::int32_t type;
    QStringList values;
    int kind;
  };
  // Known values win over the type: an integer with values gets the values filter, one without
  // gets the range filter. Without values the type decides, and an unknown type is treated like
  // text.
  const Case cases[] = {
      {qz::qzVariant::STRING, {"a"}, Filter::AttributeValuesFilter},
      {qz::qzVariant::INTEGER, {"1"}, Filter::AttributeValuesFilter},
      {qz::qzVariant::INTEGER, {}, Filter::RangeFilter},
      {qz::qzVariant::REAL, {}, Filter::RangeFilter},
      {qz::qzVariant::DATETIME, {}, Filter::RangeFilter},
      {qz::qzVariant::BOOL, {}, Filter::BooleanFilter},
      {qz::qzVariant::STRING, {}, Filter::DynamicAttributeValuesFilter},
      {qz::qzVariant::UNKNOWN, {}, Filter::DynamicAttributeValuesFilter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    kv::client::AttributesDictionnaryInterface::AttributeInfo info;
    info.mName = QStringLiteral("mass");
    info.mType = c.type;
    info.mValues = c.values;
    kv::client::AttributeItem item(info);
    QSignalSpy clicked(&item, &kv::client::AttributeItem::clicked);
    // Two clicks give two signals, in order: the first carries the kind from the table, the second
    // the has field kind whatever the type.
    item.getMainButton()->click();
    item.getHasFieldButton()->click();
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked.at(0).at(1).toInt(), c.kind);
    EXPECT_EQ(clicked.at(1).at(1).toInt(), int(Filter::HasFieldFilter));
    EXPECT_EQ(item.getAttributeType(), c.type);
    EXPECT_EQ(item.findChild<QLabel*>(QStringLiteral("dbname"))->text(), QStringLiteral("mass"));
  }
}

TEST(AttributeItemTest, TheHasFieldButtonShowsWhileThePointerIsOnTheRow) {
  kv::client::AttributesDictionnaryInterface::AttributeInfo info;
  kv::client::AttributeItem item(info);
  // The row itself is not shown in this test, so isVisible would be false throughout; isHidden
  // still tells the button's own state.
  EXPECT_TRUE(item.getHasFieldButton()->isHidden());
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(item.getMainButton(), &enter);
  EXPECT_FALSE(item.getHasFieldButton()->isHidden());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(item.getMainButton(), &leave);
  EXPECT_TRUE(item.getHasFieldButton()->isHidden());
}

} // namespace
