/*
 * Shows an attribute's values as toggle buttons and turns clicks into new filter data. The data
 * goes round in a loop: a fill copies it into mFill and onto the buttons, a user action builds new
 * data and commits it, and the filter's change signal starts the next fill. A set lists the
 * dictionary's values and an n/a toggle; a dynamic filter lists its own values, each in one of
 * three states. Long lists are finished by a timer in slices, so code that needs the whole list
 * completes it first. The data seen at opening is kept for cancel.
 */
#include <LumerisPlugin/AttributeEditorWidget.h>

#include "AttributeEditorForm.h"

#include <AppWidgetKit/PlainText.h>
#include <LumerisWidgets/WidgetBuilder.h>
#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/ObjectGroupModel.h>

#include <qzGlView/qzFlowLayout.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace kv::client {

namespace {

using Dynamic = Filter::DynamicAttrFilterHelper;
using Values = FilterSet::AttributeFilterHelper;

// Property of the editor itself, false from opening until the editor's first own change. While it
// is false, each fill renews the data that cancel restores.
const char* const cUserAction = "isUserAction";
// The whole value, kept on the button because its visible text may be cut and has its ampersands
// doubled.
const char* const cRawText = "rawText";
const char* const cIsDynamic = "isDynamicFilter";
const char* const cIsFullText = "isFullTextSearch";
constexpr int cToastDuration = 2500;
// Room the scroll area keeps beside each button, and beside its text.
constexpr int cButtonMargin = 9;
constexpr int cTextMargin = 21;
// Buttons an editor hands back to the builder's pool when it drops some;
// the others are deleted.
constexpr std::size_t cButtonsGivenBack = 64;
// The buttons a fill makes at once, more than any editor shows; the others
// come in slices of the event loop's time, made a batch at a time.
constexpr std::size_t cFirstButtons = 300;
constexpr std::size_t cButtonsPerBatch = 50;
// The clock is read between batches only, so a slice can outlast this time by up to one batch.
constexpr qint64 cSliceMs = 12;

QString tr(const char* text) { return QCoreApplication::translate("AttributeEditorWidget", text); }

QString rawText(const QObject* button) { return button->property(cRawText).toString(); }

bool isFullText(const QObject* button) { return button->property(cIsFullText).toBool(); }

QStringList texts(const QVariantList& values) {
  QStringList list;
  list.reserve(values.size());
  for (const QVariant& value : values) list.append(value.toString());
  return list;
}

QStringList without(QStringList list, const QString& value) {
  list.removeAll(value);
  return list;
}

// Showing a child of a shown widget lays the parent's layout out at once:
// a batch of buttons is shown with the layout off, and laid out once after.
class LayoutPause {
public:
  // Remembers the state it found: a pause inside another finds the layout off and leaves it off,
  // and only the outer one turns it on again.
  explicit LayoutPause(QLayout& layout) : mLayout(layout), mWasEnabled(layout.isEnabled()) {
    mLayout.setEnabled(false);
  }
  ~LayoutPause() {
    mLayout.setEnabled(mWasEnabled);
    if (mWasEnabled) mLayout.invalidate();
  }
  LayoutPause(const LayoutPause&) = delete;
  LayoutPause& operator=(const LayoutPause&) = delete;

private:
  QLayout& mLayout;
  const bool mWasEnabled;
};

QString clipboardText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text() : QString();
}

} // namespace

// What the buttons have to show, kept between the timer's slices. Position i in `values` belongs
// to button i; `checked` holds the exact matches and `fullText` the partial ones, which a set
// filter leaves empty.
struct AttributeEditorWidget::Fill {
  QStringList values;
  QSet<QString> checked;
  QSet<QString> fullText;
  bool dynamic = false;
};

AttributeEditorWidget::AttributeEditorWidget(FilterEditorEnvironment environment, WidgetBuilder* builder,
                                             QWidget* parent, Qt::WindowFlags flags)
    : CommonEditorWidget(std::move(environment), parent, flags | Qt::SubWindow),
      mForm(std::make_unique<AttributeEditorForm>()), mWidgetBuilder(builder), mFill(std::make_unique<Fill>()) {
  mForm->setupUi(getCentralWidget());
  mFillTimer = new QTimer(this);
  mFillTimer->setSingleShot(true);
  // With an interval of 0 the timer fires once waiting events are handled, so input and painting
  // go on between two slices.
  mFillTimer->setInterval(0);
  connect(mFillTimer, &QTimer::timeout, this, [this] { makePendingButtons(false); });
  setWindowTitle(getCentralWidget()->windowTitle());
  setResizableWidget(this);
  setResizableAreas(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  setBackgroundFrameClass(QStringLiteral("popupEditor"));
  mLegendPopup = new QWidget(this);
  mForm->setupLegend(mLegendPopup);
  mLegendPopup->hide();
  mForm->helperLabel->installEventFilter(this);
  hide();
  if (ContextInterface* context = getEnvironment().context ? getEnvironment().context() : nullptr)
    connect(context, &ContextInterface::activeObjectGroupChanged, this, &QWidget::hide);
  // Added to the still empty layout; resizeButtonList relies on it being the last item and inserts
  // the value buttons before it.
  mNaButton = new QPushButton(QStringLiteral("n/a"));
  mNaButton->setCheckable(true);
  mNaButton->setProperty("class", QStringList{QStringLiteral("tagButton"), QStringLiteral("textItalic")});
  mForm->tagLayout->addWidget(mNaButton);
  connect(mNaButton, &QPushButton::clicked, this, &AttributeEditorWidget::onNaButtonClicked);
  mMenuRunner = [](QMenu& menu, const QPoint& position) { return menu.exec(position); };
  mTextAsker = [this](const QString& title, const QString& label, const QString& text) {
    return QInputDialog::getText(this, title, label, QLineEdit::Normal, text);
  };
  // Finds the children by the names the form gave them, so it has to come after setupUi.
  QMetaObject::connectSlotsByName(this);
}

// Shrinking to zero returns up to 64 buttons to the pool and deletes the others while the layout
// they sit in still exists. Left as children, the lent buttons would be destroyed with the window.
AttributeEditorWidget::~AttributeEditorWidget() {
  disconnect(mDataWatch);
  resizeButtonList(0);
  delete mNaButton;
  delete mLegendPopup;
}

const std::vector<QPushButton*>& AttributeEditorWidget::getValueButtons() const {
  // Making the buttons a fill still owes changes what is shown, not what
  // the editor holds.
  const_cast<AttributeEditorWidget*>(this)->completeValueButtons();
  return mValueButtons;
}

void AttributeEditorWidget::setMenuRunner(tMenuRunner runner) { mMenuRunner = std::move(runner); }

void AttributeEditorWidget::setTextAsker(tTextAsker asker) { mTextAsker = std::move(asker); }

Filter::FilterType AttributeEditorWidget::editedType() const {
  const Filter* filter = getFilter();
  return filter ? filter->getFilterType() : Filter::FilterType{};
}

// The old watch goes first, so that nothing done here can trigger a refill for the filter edited
// before. Without a group or a filter the editor keeps its look and follows nothing.
void AttributeEditorWidget::initializeEditor() {
  disconnect(mDataWatch);
  const ObjectGroupModel* model = getObjectGroupModel();
  if (!model || !getFilter()) return;
  // Cleared before the fill, which may test the n/a toggle's text against this field: an empty
  // text matches.
  mForm->searchEdit->clear();
  const bool dynamic = isDynamic();
  mForm->searchButton->setIcon(
      QIcon(dynamic ? QStringLiteral(":/icons/icons/edit.png") : QStringLiteral(":/icons/icons/search.png")));
  mForm->searchEdit->setPlaceholderText(dynamic ? tr("Edit") : tr("Search"));
  mNaButton->setVisible(!dynamic);
  mForm->searchEdit->setFocus(Qt::OtherFocusReason);
  mForm->helperLabel->setVisible(dynamic);
  initializeAttributeEditorWidget();
}

// Starts a new round: with the user flag off and the saved data emptied, the fill at the end
// stores the filter's present data for cancel. From then on a change of that data, also one made
// elsewhere, refills the buttons.
void AttributeEditorWidget::initializeAttributeEditorWidget() {
  setProperty(cUserAction, false);
  // The data read from here on is what cancel restores, never the data of
  // a filter edited before.
  mSavedData = QVariant();
  disconnect(mDataWatch);
  if (Filter* filter = getFilter())
    mDataWatch = connect(filter, &Filter::dataChanged, this, &AttributeEditorWidget::fillAttributeButtons);
  fillAttributeButtons();
}

// Decides by the filter and its parent: hidden for a dynamic filter or inside a meta-block set,
// shown otherwise. Unchanged means that the solver, its root or the parent was not found, so the
// toggle is left as it is.
AttributeEditorWidget::NaRule AttributeEditorWidget::naRule() const {
  const ObjectGroupModel* model = getObjectGroupModel();
  const FilterSolver* solver = model ? model->getFilterSolver() : nullptr;
  const FilterSet* root = solver ? solver->getRootFilter() : nullptr;
  if (!root) return NaRule::Unchanged;
  const bool dynamic = isDynamic();
  if (QByteArray(getParentFilterId()) != QByteArray(root->getFilterId())) {
    const Filter* parent = root->getFilter(getParentFilterId());
    if (!parent) return NaRule::Unchanged;
    const Filter::FilterType type = parent->getFilterType();
    // Parts without a value make no sense inside one metadata query.
    if (type.mType == Filter::SetFilter && type.mSetType == Filter::MetaBlockSet) return NaRule::Hidden;
    return dynamic ? NaRule::Hidden : NaRule::Shown;
  }
  return dynamic ? NaRule::Hidden : NaRule::Shown;
}

QStringList AttributeEditorWidget::dictionaryValues(const QString& attributeName) const {
  CommonServicesInterface* services = getEnvironment().commonServices ? getEnvironment().commonServices() : nullptr;
  const AttributesDictionnaryInterface* dictionary = services ? services->getAttributesDictionnary() : nullptr;
  return dictionary ? dictionary->getAttributeInfo(attributeName).mValues : QStringList();
}

// Runs at opening and at each change of the followed filter. Without a filter, or with null data,
// the label and the lists stay empty: the value buttons go and the saved data is left alone.
void AttributeEditorWidget::fillAttributeButtons() {
  switch (naRule()) {
  case NaRule::Shown:
    // At the top level the search also filters the toggle by its text.
    mNaButton->setVisible(
        QByteArray(getParentFilterId()) != QByteArray(getRootFilterId()) ||
        mNaButton->text().contains(mForm->searchEdit->text(), Qt::CaseInsensitive));
    break;
  case NaRule::Hidden:
    mNaButton->setVisible(false);
    break;
  case NaRule::Unchanged:
    break;
  }
  const Filter* filter = getFilter();
  QString label;
  QStringList values;
  QStringList checked;
  QStringList fullText;
  const bool dynamic = filter && filter->getFilterType().mType == Filter::DynamicAttributeValuesFilter;
  if (filter && !filter->getFilterData().isNull()) {
    const QVariant& data = filter->getFilterData();
    // Holds only until the first change made here. Opened with A checked, the user then checks B:
    // the refill finds the flag set, and cancel still restores A alone.
    if (!property(cUserAction).toBool()) mSavedData = data;
    if (dynamic) {
      label = Dynamic::GetAttributeName(data);
      values = Dynamic::GetOrderedValues(data);
      checked = Dynamic::GetExactTextValues(data);
      fullText = Dynamic::GetFullTextSeachValues(data);
    } else {
      label = Values::GetAttributeName(data);
      values = dictionaryValues(label);
      checked = texts(Values::GetValues(data));
      // Setting the state in code emits no clicked signal, so a refill commits nothing back.
      mNaButton->setChecked(Values::GetNAButtonState(data));
    }
  }
  plaintext::setLabelText(*mForm->attributeLabel, label);
  // Looked up per value: sets, or thousands of values take minutes.
  mFill->values = values;
  mFill->checked = QSet<QString>(checked.begin(), checked.end());
  mFill->fullText = QSet<QString>(fullText.begin(), fullText.end());
  mFill->dynamic = dynamic;
  // The buttons there are keep serving; a long list gets its first ones
  // now and the rest in the event loop's next turns.
  const std::size_t count = static_cast<std::size_t>(values.size());
  // With 5000 values and no button yet, min(5000, max(0, 300)) makes 300 now; 700 buttons left
  // from before would all be reused. With 120 values the target is 120 and the surplus goes. There
  // are thus at most as many buttons as values, which configureButtons requires.
  resizeButtonList(std::min(count, std::max(mValueButtons.size(), cFirstButtons)), true);
  configureButtons(0);
  if (mValueButtons.size() < count) {
    mFillTimer->start();
  } else {
    mFillTimer->stop();
    showMadeButtons();
  }
}

// mShownButtons is the length of the leading run that was shown before. Only the buttons after it
// are shown, so those a search has hidden within the run stay hidden.
void AttributeEditorWidget::showMadeButtons() {
  const LayoutPause pause(*mForm->tagLayout);
  for (std::size_t index = mShownButtons; index < mValueButtons.size(); ++index) mValueButtons[index]->show();
  mShownButtons = mValueButtons.size();
}

// Button i takes value i, so there must not be more buttons than values. A text is cut again only
// when its value or the width has changed, which spares a refill the measuring of the others.
void AttributeEditorWidget::configureButtons(std::size_t first) {
  const int width = mForm->scrollArea->width();
  for (std::size_t index = first; index < mValueButtons.size(); ++index) {
    QPushButton* button = mValueButtons[index];
    const QString& value = mFill->values.at(static_cast<int>(index));
    const bool newText = rawText(button) != value || mElidedWidth != width;
    button->setProperty(cRawText, value);
    button->setProperty(cIsDynamic, mFill->dynamic);
    button->setChecked(mFill->checked.contains(value));
    button->setProperty(cIsFullText, mFill->dynamic && mFill->fullText.contains(value));
    applyButtonClass(button);
    if (newText) elideValueText(button, width);
  }
  mElidedWidth = width;
}

// The timer passes false, which works until the slice's time is used up; true finishes the list in
// one go. With 1000 values and 300 buttons, batches lead to 350, 400 and so on; if the time runs
// out at 450, the timer starts again for the next slice.
void AttributeEditorWidget::makePendingButtons(bool all) {
  const std::size_t count = static_cast<std::size_t>(mFill->values.size());
  if (mValueButtons.size() >= count) return;
  mFillTimer->stop();
  QElapsedTimer slice;
  slice.start();
  // Made hidden: each button shown would lay the whole list out again. They
  // show together once the list is complete.
  while (mValueButtons.size() < count && (all || slice.elapsed() < cSliceMs)) {
    const std::size_t first = mValueButtons.size();
    resizeButtonList(std::min(count, first + cButtonsPerBatch), false);
    // Without its pool the editor gets no more buttons: the fill ends short.
    if (mValueButtons.size() == first) break;
    configureButtons(first);
  }
  // Without the builder no later slice could add a button, so what exists is shown.
  if (mValueButtons.size() < count && mWidgetBuilder)
    mFillTimer->start();
  else
    showMadeButtons();
}

// Shrinks or grows the list to `count`. Growing does nothing without the builder, so callers go by
// the list's size afterwards. `shown` tells whether new buttons appear at once or wait for
// showMadeButtons.
void AttributeEditorWidget::resizeButtonList(std::size_t count, bool shown) {
  if (mValueButtons.size() > count) {
    // Giving a button back takes it out of this window's focus chain, a walk
    // of the whole chain, and out of the layout, a search of its items: the
    // builder gets the last few back, and the others are deleted first, in
    // their order, which Qt does in constant time each. A list of thousands
    // of values goes in linear time.
    const std::size_t dropped = mValueButtons.size() - count;
    // From 1000 to 100 buttons: 900 are dropped, 836 of them deleted (positions 100 to 935), and
    // the last 64 given back from the end.
    const std::size_t deleted = dropped > cButtonsGivenBack ? dropped - cButtonsGivenBack : 0;
    for (std::size_t index = count; index < count + deleted; ++index) delete mValueButtons[index];
    mValueButtons.erase(mValueButtons.begin() + static_cast<std::ptrdiff_t>(count),
                        mValueButtons.begin() + static_cast<std::ptrdiff_t>(count + deleted));
    while (mValueButtons.size() > count) {
      giveBack(mValueButtons.back());
      mValueButtons.pop_back();
    }
    mShownButtons = std::min(mShownButtons, count);
  }
  if (mValueButtons.size() == count) return;
  WidgetBuilder* builder = mWidgetBuilder.data();
  if (!builder) return;
  // Shown ones extend the shown run only when it reaches the end.
  const bool extendsShown = shown && mShownButtons == mValueButtons.size();
  const LayoutPause pause(*mForm->tagLayout);
  mValueButtons.reserve(count);
  while (mValueButtons.size() < count) {
    QPushButton* button = builder->getAttributeButton();
    // Before the n/a toggle, which stays last.
    mForm->tagLayout->insertWidget(button, mForm->tagLayout->count() - 1);
    button->setVisible(shown);
    button->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, &AttributeEditorWidget::onAttributeButtonClicked);
    mValueButtons.push_back(button);
  }
  // With 350 buttons of which 300 are shown, the run stays at 300, and showMadeButtons later shows
  // the others.
  if (extendsShown) mShownButtons = mValueButtons.size();
}

// Undoes what resizeButtonList and configureButtons set on the button; the caller takes the
// pointer out of mValueButtons.
void AttributeEditorWidget::giveBack(QPushButton* button) {
  button->hide();
  button->removeEventFilter(this);
  // A click under the next borrower would otherwise still change this editor's filter.
  disconnect(button, nullptr, this, nullptr);
  mForm->tagLayout->removeWidget(button);
  button->setParent(nullptr);
  // The next borrower gets the button as the pool made it.
  button->setChecked(false);
  button->setText(QString());
  button->setToolTip(QString());
  button->setMaximumWidth(QWIDGETSIZE_MAX);
  button->setStyleSheet(QString());
  // An invalid QVariant removes a dynamic property instead of storing an empty one.
  for (const char* name : {cRawText, cIsDynamic, cIsFullText}) button->setProperty(name, QVariant());
  button->setProperty("class", QStringLiteral("tagButton"));
  // A builder gone first deleted only the buttons it held: a lent one,
  // now without parent, is this editor's to delete.
  if (WidgetBuilder* builder = mWidgetBuilder.data())
    builder->giveBackAttributeButton(button);
  else
    delete button;
}

// The style sheet is set again after the property, because Qt does not evaluate its selectors anew
// when a dynamic property changes.
void AttributeEditorWidget::applyButtonClass(QPushButton* button) {
  const bool both = button->property(cIsDynamic).toBool() && isFullText(button);
  const QString wanted = both ? QStringLiteral("fullTextTagButton") : QStringLiteral("tagButton");
  // Restyled only on a change: a refill of thousands of values keeps most.
  if (button->property("class").toString() == wanted && button->styleSheet() == styleSheet()) return;
  button->setProperty("class", wanted);
  button->setStyleSheet(styleSheet());
}

void AttributeEditorWidget::elideValueTexts() {
  const int width = mForm->scrollArea->width();
  if (width == mElidedWidth) return;
  for (QPushButton* button : mValueButtons) elideValueText(button, width);
  mElidedWidth = width;
}

// At width 200 the button may take 191 pixels and its text 179. "R&D" is set as "R&&D", which Qt
// draws as "R&D". The tooltip carries the full value only when the text was cut.
void AttributeEditorWidget::elideValueText(QPushButton* button, int width) {
  // Qt takes no negative maximum, which a scroll area narrower than the margin would give.
  button->setMaximumWidth(std::max(0, width - cButtonMargin));
  const QString value = rawText(button);
  // Elided before the ampersands are doubled, so that the cut never
  // splits a doubled one into a mnemonic.
  const QString elided = button->fontMetrics().elidedText(value, Qt::ElideRight, width - cTextMargin);
  QString shown = elided;
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  button->setText(shown);
  button->setToolTip(elided == value ? QString() : plaintext::forAutoFormat(value));
}

// Reads the buttons through getValueButtons, which completes the list: a value still without a
// button would be missing from the new data. Value buttons hidden by a search are read too, so
// they keep their state.
QVariant AttributeEditorWidget::buildFilterData() const {
  const Filter* filter = getFilter();
  if (!filter) return QVariant();
  const std::vector<QPushButton*>& buttons = getValueButtons();
  const bool dynamic = filter->getFilterType().mType == Filter::DynamicAttributeValuesFilter;
  QStringList ordered;
  QStringList exact;
  QStringList fullText;
  for (const QPushButton* button : buttons) {
    const QString value = rawText(button);
    ordered.append(value);
    if (dynamic) {
      // Partial is tested first because a button can be both checked and partial right after a
      // click; the value then goes into one list only.
      if (isFullText(button))
        fullText.append(value);
      else if (button->isChecked())
        exact.append(value);
    } else if (button->isChecked()) {
      exact.append(value);
    }
  }
  const QVariant& data = filter->getFilterData();
  if (dynamic) return Dynamic::CreateDynamicVariant(Dynamic::GetAttributeName(data), ordered, exact, fullText);
  // A toggle hidden on its own counts as off, whatever its state; isHidden does not depend on
  // whether the window around it is shown.
  return Values::CreateAttributeVariant(Values::GetAttributeName(data), exact,
                                        mNaButton->isChecked() && !mNaButton->isHidden());
}

// Clicks, typed values, paste, both menus and cancel commit through here. The flag has to be set
// before the commit, whose change signal can run fillAttributeButtons at once. Buttons may be
// refilled or gone on return, so callers use no button pointer afterwards.
void AttributeEditorWidget::applyFilterData(const QVariant& data) {
  // The refreshes that this change causes keep the data cancel restores.
  if (getFilter()) setProperty(cUserAction, true);
  commitFilterUpdate(data);
}

// One dynamic value over three clicks: the first leaves it checked, hence exact. The second
// unchecks it, which the last branch turns into checked and partial. The refill then unchecks it,
// as a partial value is not in the exact list, so the third click checks it again and the second
// branch clears both.
void AttributeEditorWidget::onAttributeButtonClicked() {
  if (auto* button = qobject_cast<QPushButton*>(sender());
      button && button->property(cIsDynamic).toBool()) {
    const QSignalBlocker blocker(button);
    const bool fullText = isFullText(button);
    const bool checked = button->isChecked();
    // Not selected → exact match → partial match → not selected, as the
    // legend explains; Qt has already toggled the checked state.
    if (checked && !fullText) {
      button->setProperty(cIsFullText, false);
    } else if (checked && fullText) {
      button->setChecked(false);
      button->setProperty(cIsFullText, false);
    } else if (!fullText) {
      button->setChecked(true);
      button->setProperty(cIsFullText, true);
    }
    applyButtonClass(button);
  }
  applyFilterData(buildFilterData());
}

void AttributeEditorWidget::onNaButtonClicked() { applyFilterData(buildFilterData()); }

// Adds the typed text to a dynamic filter as an exact match; for other types the field is only a
// search. Return and loss of focus both end an edit: as the field is cleared, a second call finds
// no text and returns.
void AttributeEditorWidget::on_searchEdit_editingFinished() {
  const QString text = mForm->searchEdit->text();
  const Filter* filter = getFilter();
  if (!filter || filter->getFilterType().mType != Filter::DynamicAttributeValuesFilter || text.isEmpty()) return;
  const QVariant& data = filter->getFilterData();
  QStringList ordered = Dynamic::GetOrderedValues(data);
  QStringList exact = Dynamic::GetExactTextValues(data);
  const QStringList fullText = Dynamic::GetFullTextSeachValues(data);
  const QString name = Dynamic::GetAttributeName(data);
  // The comparison respects case: "steel" is added beside "Steel".
  if (ordered.contains(text, Qt::CaseSensitive)) {
    if (getEnvironment().toast)
      getEnvironment().toast(tr("This value exist already, nothing will be appended to filter."), cToastDuration);
  } else {
    ordered.append(text);
    exact.append(text);
  }
  mForm->searchEdit->clear();
  applyFilterData(Dynamic::CreateDynamicVariant(name, ordered, exact, fullText));
}

// Searches only when the edited filter is an attribute values set holding at least one values
// filter. There "ste" keeps "Steel" and hides "Iron"; an empty text matches each value, so
// clearing the field brings all of them back.
void AttributeEditorWidget::on_searchEdit_textChanged(const QString& text) {
  const Filter* filter = getFilter();
  const Filter::FilterType type = filter ? filter->getFilterType() : Filter::FilterType{};
  const auto* set = type.mType == Filter::SetFilter && type.mSetType == Filter::AttributeValuesSet
                        ? static_cast<const FilterSet*>(filter)
                        : nullptr;
  const bool holdsValues =
      set && std::any_of(set->getFilters().begin(), set->getFilters().end(), [](const Filter* sub) {
        return sub->getFilterType().mType == Filter::AttributeValuesFilter;
      });
  // A slice made later would add buttons that this search has not tested.
  completeValueButtons();
  if (holdsValues) {
    for (QPushButton* button : mValueButtons) button->setVisible(rawText(button).contains(text, Qt::CaseInsensitive));
    // Inside a compound block the toggle stays hidden whatever the text.
    if (naRule() != NaRule::Hidden) mNaButton->setVisible(mNaButton->text().contains(text, Qt::CaseInsensitive));
  } else {
    // The field of a dynamic filter is no search: buttons that a search of
    // the filter edited before hid show again.
    for (QPushButton* button : mValueButtons) button->show();
  }
  mForm->tagLayout->update();
}

void AttributeEditorWidget::on_searchButton_clicked() {
  // The values of an attribute values set are filtered while typing.
  if (isDynamic()) on_searchEdit_editingFinished();
}

// Each line or cell of the clipboard is one value: A, tab, B, line end, A gives A and B, without
// empty parts or duplicates. In a dynamic filter the values join the list as exact matches; in a
// set only those the dictionary knows are checked, beside the ones already chosen.
void AttributeEditorWidget::onPasteAction() {
  const QString text = clipboardText();
  const Filter* filter = getFilter();
  if (text.isEmpty() || !filter) return;
  static const QRegularExpression separators(QStringLiteral("[\\n\\t\\r]"));
  QStringList pasted = text.split(separators, Qt::SkipEmptyParts);
  pasted.removeDuplicates();
  const QVariant& data = filter->getFilterData();
  if (filter->getFilterType().mType == Filter::DynamicAttributeValuesFilter) {
    QStringList exact = Dynamic::GetExactTextValues(data) + pasted;
    QStringList ordered = Dynamic::GetOrderedValues(data) + pasted;
    // Keeps the first of equal entries, so values present before the paste keep their place.
    exact.removeDuplicates();
    ordered.removeDuplicates();
    applyFilterData(Dynamic::CreateDynamicVariant(Dynamic::GetAttributeName(data), ordered, exact,
                                                  Dynamic::GetFullTextSeachValues(data)));
    return;
  }
  const QString name = Values::GetAttributeName(data);
  const QStringList dictionary = dictionaryValues(name);
  const QSet<QString> known(dictionary.begin(), dictionary.end());
  QStringList checked = texts(Values::GetValues(data));
  for (const QString& value : pasted)
    if (known.contains(value)) checked.append(value);
  checked.removeDuplicates();
  applyFilterData(Values::CreateAttributeVariant(name, checked, Values::GetNAButtonState(data)));
}

// Changes only the buttons that the search leaves visible, then commits once: setChecked emits no
// clicked signal, so the buttons do not commit one by one.
void AttributeEditorWidget::checkVisibleButtons(bool checked) {
  completeValueButtons();
  for (QPushButton* button : mValueButtons)
    if (!button->isHidden()) button->setChecked(checked);
  if (!mNaButton->isHidden()) mNaButton->setChecked(checked);
  applyFilterData(buildFilterData());
}

void AttributeEditorWidget::checkAllAttributeAction() { checkVisibleButtons(true); }

void AttributeEditorWidget::uncheckAllAttributeAction() { checkVisibleButtons(false); }

// In a set with A checked, B unchecked and C checked but hidden by a search, the result is B and
// C.
void AttributeEditorWidget::invertAttributeAction() {
  completeValueButtons();
  for (QPushButton* button : mValueButtons)
    if (!button->isHidden()) button->setChecked(!button->isChecked());
  if (!mNaButton->isHidden()) mNaButton->setChecked(!mNaButton->isChecked());
  applyFilterData(buildFilterData());
}

// Restores through the same commit as other changes, and before the signal, so its receivers find
// the editor already hidden.
void AttributeEditorWidget::on_cancelButton_clicked() {
  applyFilterData(mSavedData);
  hide();
  emit editingFinished();
}

void AttributeEditorWidget::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* check = menu.addAction(tr("Check all"));
  QAction* uncheck = menu.addAction(tr("Uncheck all"));
  QAction* invert = menu.addAction(tr("Invert"));
  menu.addSeparator();
  QAction* paste = menu.addAction(QIcon(QStringLiteral(":/icons/icons/paste.png")), tr("Paste"));
  paste->setEnabled(!clipboardText().isEmpty());
  const QPointer<AttributeEditorWidget> self(this);
  QAction* chosen = mMenuRunner(menu, event->globalPos());
  // The menu ran an event loop: the editor itself may be gone.
  if (!self || !chosen) return;
  if (chosen == check)
    checkAllAttributeAction();
  else if (chosen == uncheck)
    uncheckAllAttributeAction();
  else if (chosen == invert)
    invertAttributeAction();
  else if (chosen == paste)
    onPasteAction();
}

// Returns true once Modify or Remove was chosen, even if nothing changes because the answer is
// empty or the filter is gone; the caller then consumes the event. A dismissed menu returns false.
bool AttributeEditorWidget::runValueMenu(QPushButton* button, const QPoint& globalPosition) {
  // Read before the menu's event loop: the button may be refilled or given
  // back meanwhile.
  const QString value = rawText(button);
  const bool checked = button->isChecked();
  const bool fullTextState = isFullText(button);
  QMenu menu(this);
  QAction* modify = menu.addAction(tr("Modify"));
  QAction* remove = menu.addAction(tr("Remove"));
  const QPointer<AttributeEditorWidget> self(this);
  QAction* chosen = mMenuRunner(menu, globalPosition);
  if (!self || (chosen != modify && chosen != remove)) return false;
  QString answer;
  if (chosen == modify) {
    answer = mTextAsker(tr("Update"), tr("Update tag value"), value);
    if (!self) return true;
  }
  // Looked up after the menu and the question have run their event loops, during which the filter
  // can go or change. The lists below come from its present data.
  const Filter* filter = getFilter();
  if (!filter || filter->getFilterType().mType != Filter::DynamicAttributeValuesFilter) return true;
  const QVariant& data = filter->getFilterData();
  QStringList ordered = Dynamic::GetOrderedValues(data);
  QStringList exact = Dynamic::GetExactTextValues(data);
  QStringList fullText = Dynamic::GetFullTextSeachValues(data);
  if (chosen == modify) {
    if (answer.isEmpty()) return true;
    // In [A, B, C] with B exact, changing B to X gives [A, C, X] with X exact: the new value moves
    // to the end and keeps the old one's state. An unselected value stays unselected.
    ordered = without(ordered, value);
    exact = without(exact, value);
    fullText = without(fullText, value);
    ordered.append(answer);
    if (checked)
      exact.append(answer);
    else if (fullTextState)
      fullText.append(answer);
  } else {
    ordered = without(ordered, value);
    exact = without(exact, value);
    fullText = without(fullText, value);
  }
  applyFilterData(Dynamic::CreateDynamicVariant(Dynamic::GetAttributeName(data), ordered, exact, fullText));
  return true;
}

bool AttributeEditorWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mForm->helperLabel) {
    if (event->type() == QEvent::Enter) {
      // Aligns the legend's right edge with the icon's: with the icon's corner at x = 300 and a
      // legend 260 wide, it covers 41 to 300. The coordinates are the editor's, as the legend is
      // its child.
      const QPoint corner = mForm->helperLabel->mapTo(this, mForm->helperLabel->rect().bottomRight());
      mLegendPopup->move(corner - QPoint(mLegendPopup->width() - 1, 0));
      mLegendPopup->show();
      mLegendPopup->raise();
    } else if (event->type() == QEvent::Leave) {
      mLegendPopup->hide();
    }
  } else if (event->type() == QEvent::ContextMenu) {
    auto* button = qobject_cast<QPushButton*>(watched);
    const bool valueButton =
        button && std::find(mValueButtons.begin(), mValueButtons.end(), button) != mValueButtons.end();
    // Only a dynamic filter owns its list of values, so only its buttons offer Modify and Remove;
    // for a set the event goes on.
    if (valueButton && button->property(cIsDynamic).toBool() &&
        runValueMenu(button, static_cast<QContextMenuEvent*>(event)->globalPos())) {
      event->accept();
      return true;
    }
  }
  return CommonEditorWidget::eventFilter(watched, event);
}

// Texts set while the editor was hidden were cut for the width of that time, so they are checked
// again here.
void AttributeEditorWidget::showEvent(QShowEvent* event) {
  CommonEditorWidget::showEvent(event);
  mForm->tagLayout->update();
  elideValueTexts();
}

// Only initializeAttributeEditorWidget connects the watch again, so an editor shown again without
// being opened for a filter does not follow its changes.
void AttributeEditorWidget::hideEvent(QHideEvent* event) {
  disconnect(mDataWatch);
  mLegendPopup->hide();
  CommonEditorWidget::hideEvent(event);
}

void AttributeEditorWidget::resizeEvent(QResizeEvent* event) {
  elideValueTexts();
  CommonEditorWidget::resizeEvent(event);
}

} // namespace kv::client
