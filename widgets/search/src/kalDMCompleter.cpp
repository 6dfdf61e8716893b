/*
 * Turns the word at the cursor into a filtered list and the chosen row into a search token.
 * onEditing binds the pop-up to the asking field, refills the list from the stored proposals,
 * places it and shows it; onEditingFinished or onEditingCancelled closes it and answers through
 * wordSelected or wordCancelled. The items live in proposals and keywordItems and are only lent to
 * the list, so they must be taken out of it before they are deleted or the list is refilled.
 */
#include <3DAvaviSearch/kalDMCompleter.h>

#include <3DAvaviSearch/SearchLineEdit.h>
#include <3DAvaviSearch/kalCompleterListWidget.h>

#include <KalKernel/kalDMTypes.h>
#include <KalKernel/qzDMIApplication.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kal {

namespace {
// Item data under Qt::UserRole: the prefix character of a field name, or
// this for the operators.
constexpr int kOperatorData = 1;
constexpr int kRowHeight = 32;
constexpr int kListMargin = 12;
constexpr int kMaxHeight = 256;
} // namespace

// The pop-up's form: a frame holding the result list, edge to edge.
struct kalDMCompleter::Ui {
  // These objects are owned through Qt's parent chain below the pop-up; this struct only points to
  // them.
  QVBoxLayout* verticalLayout = nullptr;
  QFrame* frame = nullptr;
  QVBoxLayout* verticalLayout_2 = nullptr;
  kalCompleterListWidget* uiResults = nullptr;

  void setupUi(QWidget* completer) {
    if (completer->objectName().isEmpty()) completer->setObjectName(QStringLiteral("uiCompleter"));
    completer->resize(349, 83);
    verticalLayout = new QVBoxLayout(completer);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    frame = new QFrame(completer);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
    verticalLayout_2 = new QVBoxLayout(frame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(1, 1, 1, 1);
    uiResults = new kalCompleterListWidget(frame);
    uiResults->setObjectName(QStringLiteral("uiResults"));
    uiResults->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    uiResults->setFrameShape(QFrame::NoFrame);
    uiResults->setFrameShadow(QFrame::Plain);
    uiResults->setLineWidth(0);
    uiResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    uiResults->setDropIndicatorShown(false);
    uiResults->setAlternatingRowColors(false);
    uiResults->setWrapping(false);
    verticalLayout_2->addWidget(uiResults);
    verticalLayout->addWidget(frame);
    completer->setWindowTitle(QCoreApplication::translate("uiCompleter", "Search Completer"));
  }
};

kalDMCompleter::SearchObject::~SearchObject() = default;

kalDMCompleter::kalDMCompleter(SearchObject* object, QWidget* parent, Qt::WindowFlags flags)
    : kalSearchCompleter(parent, flags | Qt::FramelessWindowHint), searchObject(object), ui(new Ui) {
  hide();
  ui->setupUi(this);
  setStyleSheet(qzDMIApplication::GetStylesheet(QStringLiteral("kalDMCompleter")));
  connect(ui->uiResults, &QListWidget::itemDoubleClicked, this, &kalDMCompleter::onItemDoubleClicked);
  ui->uiResults->clear();
  for (const char* word : {"and", "or", "not"}) {
    auto* item = new QListWidgetItem(QString::fromLatin1(word));
    item->setData(Qt::UserRole, kOperatorData);
    keywordItems.push_back(item);
  }
}

kalDMCompleter::~kalDMCompleter() {
  // Closed while still bound, so that the field stops filtering the whole
  // application before this pop-up is half destroyed.
  if (isVisible()) closePopup();
  setCurrentSearchLineEdit(nullptr);
  // The list would delete the items it holds; they are ours.
  takeItemsOutOfList();
  clearModel();
  for (QListWidgetItem* item : keywordItems) delete item;
}

kalCompleterListWidget* kalDMCompleter::results() const { return ui->uiResults; }

// takeItem hands an item back undeleted, whereas QListWidget::clear would destroy items that
// proposals and keywordItems still point to.
void kalDMCompleter::takeItemsOutOfList() {
  while (ui->uiResults->count() > 0) ui->uiResults->takeItem(ui->uiResults->count() - 1);
}

void kalDMCompleter::setModel(const std::map<QString, kalDMTypes>& fields, const QString& extraText,
                              char prefix) {
  std::vector<QListWidgetItem*> items;
  items.reserve(fields.size() + 1);
  for (const auto& field : fields) {
    auto* item = new QListWidgetItem(field.first);
    // The detour through unsigned char keeps a prefix above 127 positive: 0xA7 is stored as 167,
    // not as -89, and so turns back into the same Latin-1 character later.
    item->setData(Qt::UserRole, static_cast<int>(static_cast<unsigned char>(prefix)));
    items.push_back(item);
  }
  // This item gets no user data, so it is inserted without a prefix, although it is proposed under
  // one.
  if (!extraText.isEmpty()) items.push_back(new QListWidgetItem(extraText));
  auto& slot = proposals[prefix];
  if (!slot.empty()) {
    // Items shown now may be among those replaced.
    takeItemsOutOfList();
    for (QListWidgetItem* item : slot) delete item;
  }
  slot = std::move(items);
}

// The operator items stay, as they do not depend on the model and last until the destructor.
void kalDMCompleter::clearModel() {
  takeItemsOutOfList();
  for (auto& entry : proposals)
    for (QListWidgetItem* item : entry.second) delete item;
  proposals.clear();
}

void kalDMCompleter::onEditing(QWidget* editor, const QString& text, int cursorPosition) {
  // An editor of another type casts to null, which unbinds the pop-up from its previous field.
  setCurrentSearchLineEdit(qobject_cast<SearchLineEdit*>(editor));
  const QString word = GetIncompleteWord(text, cursorPosition);
  if (word.isEmpty()) {
    hide();
    return;
  }
  const QString typed = word.toLower();
  takeItemsOutOfList();
  int counted = 0;
  for (const auto& [prefix, items] : proposals) {
    const QString prefixText = prefix != 0 ? QString(QChar::fromLatin1(prefix)) : QString();
    const bool typedPrefix = prefix != 0 && typed.startsWith(prefixText);
    // A group with a prefix is considered only when the word begins with it: ":le" is compared
    // with ":length" and matches, while "le" skips the group under ':'. Groups with prefix 0 are
    // compared by the bare name. Both sides are in lower case, so case does not matter.
    if (prefix != 0 && !typedPrefix) continue;
    for (QListWidgetItem* item : items) {
      const QString candidate = (typedPrefix ? prefixText : QString()) + item->text().toLower();
      if (!candidate.startsWith(typed)) continue;
      ui->uiResults->addItem(item);
      ++counted;
    }
  }
  if (counted == 0 && searchObject != nullptr && searchObject->isKeywordExpected(text, cursorPosition))
    for (QListWidgetItem* item : keywordItems) ui->uiResults->addItem(item);
  if (ui->uiResults->count() == 0) {
    hide();
    return;
  }
  // The list must be filled by now, since the height is computed from its row count.
  onMainWidgetMoved(editor);
  ui->uiResults->sortItems(Qt::AscendingOrder);
  // Selected after sorting, so that Return at once takes the first row in alphabetical order.
  ui->uiResults->setCurrentRow(0);
  // This runs on every key release while typing; without UniqueConnection each run would add
  // another call of onFocusChanged.
  connect(qApp, &QApplication::focusChanged, this, &kalDMCompleter::onFocusChanged, Qt::UniqueConnection);
  show();
}

void kalDMCompleter::onMainWidgetMoved(QWidget* editor) {
  if (editor == nullptr) return;
  const QPoint below = editor->mapToGlobal(QPoint(0, editor->height()));
  const int width = editor->mapToGlobal(QPoint(editor->width(), editor->height())).x() - below.x();
  // Three rows give 3 * 32 + 12 = 108; nine would give 300 and are cut to 256, the rest being
  // reached by scrolling.
  const int height = std::min(kRowHeight * ui->uiResults->count() + kListMargin, kMaxHeight);
  setFixedSize(width, height);
  resize(width, height);
  // Above the field when the pop-up at its largest would leave the screen.
  const QScreen* screen = editor->screen();
  // Testing with the maximum instead of the current height keeps the pop-up on one side of the
  // field while the list grows and shrinks.
  if (screen != nullptr && screen->availableGeometry().height() < below.y() + kMaxHeight)
    move(editor->mapToGlobal(QPoint(0, 0)) - QPoint(0, height));
  else
    move(below);
}

void kalDMCompleter::closePopup() {
  // Disconnected before hiding, so that a focus change during the hiding does not arrive in
  // onFocusChanged.
  disconnect(qApp, &QApplication::focusChanged, this, &kalDMCompleter::onFocusChanged);
  hide();
}

void kalDMCompleter::onEditingFinished() {
  closePopup();
  // Hiding leaves the list filled, so the selection can still be read. Without exactly one
  // selected row no signal is sent and the field keeps its text.
  const QList<QListWidgetItem*> selected = ui->uiResults->selectedItems();
  if (selected.size() != 1) return;
  const QListWidgetItem* item = selected.front();
  const QVariant data = item->data(Qt::UserRole);
  if (data.isValid() && data.toInt() == kOperatorData) {
    // An operator takes the place of the blank before the cursor.
    emit wordSelected(QLatin1Char(' ') + item->text());
    return;
  }
  const int prefix = data.isValid() ? data.toInt() : 0;
  QString token = (prefix != 0 ? QString(QChar(prefix)) : QString()) + item->text();
  // Backslashes go first, otherwise those added before quotes would be doubled too. The name
  // we"ird\name under ':' becomes ":we\"ird\\name" with its outer quotes.
  token.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  token.replace(QLatin1Char('"'), QLatin1String("\\\""));
  emit wordSelected(QLatin1Char('"') + token + QLatin1Char('"'));
}

void kalDMCompleter::onEditingCancelled() {
  closePopup();
  emit wordCancelled();
}

// The release copy made by the field's forwardKey also lands here, so Return typed in the field
// accepts the current row.
void kalDMCompleter::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape)
    onEditingCancelled();
  else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    onEditingFinished();
}

void kalDMCompleter::focusOutEvent(QFocusEvent* event) {
  kalSearchCompleter::focusOutEvent(event);
  // giveFocus and the field's filter hand the focus over with OtherFocusReason, which must not
  // cancel; leaving by Tab or a mouse click does.
  if (event->reason() != Qt::OtherFocusReason) onEditingCancelled();
}

void kalDMCompleter::giveFocus() {
  ui->uiResults->setFocus(Qt::OtherFocusReason);
  activateWindow();
}

bool kalDMCompleter::isFocusOnTheCompleter() { return hasFocus() || ui->uiResults->hasFocus(); }

void kalDMCompleter::onFocusChanged(QWidget*, QWidget* now) {
  // A null widget means the focus left the application and counts as outside. So does the bound
  // field: going back to it hides the pop-up until the next onEditing.
  const bool inside = now != nullptr && (now == this || isAncestorOf(now));
  if (!inside && isVisible()) emit lostFocus();
}

void kalDMCompleter::onItemDoubleClicked(QListWidgetItem*) { onEditingFinished(); }

// The field is already being destroyed when this is called, so the pointer is only dropped; Qt
// removes the connections itself.
void kalDMCompleter::onWidgetDelete() { currentSearchLine = nullptr; }

void kalDMCompleter::setCurrentSearchLineEdit(SearchLineEdit* line) {
  // Binding the same field twice would double the connections, and each chosen word would be
  // inserted twice.
  if (line == currentSearchLine) return;
  if (currentSearchLine != nullptr) {
    disconnect(this, &kalDMCompleter::wordSelected, currentSearchLine, &SearchLineEdit::insertCompletion);
    disconnect(this, &kalDMCompleter::wordCancelled, currentSearchLine, &SearchLineEdit::onInsertionCancelled);
    disconnect(this, &kalSearchCompleter::lostFocus, currentSearchLine, &SearchLineEdit::onFocusChanged);
    disconnect(currentSearchLine, &QObject::destroyed, this, &kalDMCompleter::onWidgetDelete);
    removeEventFilter(currentSearchLine);
  }
  currentSearchLine = line;
  if (line == nullptr) return;
  // Must precede show(): the field reacts to the pop-up's Show event by watching the whole
  // application for moves.
  installEventFilter(line);
  connect(this, &kalDMCompleter::wordSelected, line, &SearchLineEdit::insertCompletion);
  connect(this, &kalDMCompleter::wordCancelled, line, &SearchLineEdit::onInsertionCancelled);
  connect(this, &kalSearchCompleter::lostFocus, line, &SearchLineEdit::onFocusChanged);
  connect(line, &QObject::destroyed, this, &kalDMCompleter::onWidgetDelete);
}

} // namespace kal
