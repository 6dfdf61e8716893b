/*
 * Replaces the stock drop-down of a QComboBox with a popup of checkable buttons, placed so that
 * the current entry lies over the box where the screen allows. Entries are held twice, as buttons
 * in mItems and as items in the base class, and an index must mean the same entry in both.
 * Functions that change the entries update the buttons first, because the base class can emit
 * currentIndexChanged during its own change and the connected slot walks mItems. A click leads to
 * setCurrentIndex, whose signal moves the check mark.
 */
#include <qzGlView/qzComboBox.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qz {

namespace impl {

struct ComboBoxPopupForm {
  QVBoxLayout* verticalLayout;
  QWidget* backgroundFrame;
  QVBoxLayout* backgroundLayout;
  QScrollArea* scrollArea;
  QWidget* scrollAreaWidgetContents;
  QVBoxLayout* scrollLayout;

  void setupUi(QWidget* popup) {
    if (popup->objectName().isEmpty()) popup->setObjectName(QStringLiteral("qzComboBoxPopup"));
    popup->resize(527, 624);
    popup->setStyleSheet(QString());
    verticalLayout = new QVBoxLayout(popup);
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    backgroundFrame = new QWidget(popup);
    backgroundFrame->setObjectName(QStringLiteral("backgroundFrame"));
    backgroundLayout = new QVBoxLayout(backgroundFrame);
    backgroundLayout->setSpacing(0);
    backgroundLayout->setObjectName(QStringLiteral("backgroundLayout"));
    backgroundLayout->setContentsMargins(1, 1, 1, 1);
    scrollArea = new QScrollArea(backgroundFrame);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setFrameShadow(QFrame::Plain);
    scrollArea->setLineWidth(0);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollLayout = new QVBoxLayout(scrollAreaWidgetContents);
    scrollLayout->setObjectName(QStringLiteral("scrollLayout"));
    scrollLayout->setContentsMargins(0, 6, 0, 6);
    scrollArea->setWidget(scrollAreaWidgetContents);
    backgroundLayout->addWidget(scrollArea);
    verticalLayout->addWidget(backgroundFrame);

    popup->setWindowTitle(QCoreApplication::translate("qzComboBoxPopup", "Form"));
    backgroundFrame->setProperty("class", QCoreApplication::translate("qzComboBoxPopup", "qzComboBox"));
  }
};

} // namespace impl

namespace {
const char kRawData[] = "rawData";
const char kUserData[] = "userData";
const char kClass[] = "class";
} // namespace

qzComboBox::qzComboBox(QWidget* parent) : QComboBox(parent), mUi(new impl::ComboBoxPopupForm) {
  mUi->setupUi(&mPopup);
  mPopup.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  setMaxVisibleItems(kMaxVisibleItems);
  connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &qzComboBox::onCurrentIndexChanged);
}

qzComboBox::~qzComboBox() {
  deleteItems();
  QComboBox::clear();
  // Frees just the struct of pointers; the widgets they point to belong to mPopup and go with it.
  delete mUi;
}

// Leaves the base items alone, so both callers go on to QComboBox::clear(). A signal emitted by
// that clear then finds mItems empty rather than full of deleted buttons.
void qzComboBox::deleteItems() {
  qDeleteAll(mItems);
  mItems.clear();
}

QPushButton* qzComboBox::makeItem(const QString& text) {
  auto* button = new QPushButton(text, &mPopup);
  // The full text is kept apart from the label, which layoutItems may shorten. Sorting and eliding
  // read this property, not the label.
  button->setProperty(kRawData, text);
  button->setProperty(kClass, QVariantList{QStringLiteral("comboBoxItem")});
  button->setCheckable(true);
  connect(button, &QPushButton::clicked, this, &qzComboBox::onItemClicked);
  return button;
}

QPushButton* qzComboBox::createItem(const QString& text) {
  QPushButton* button = makeItem(text);
  mItems.append(button);
  return button;
}

void qzComboBox::addItem(const QString& text, const QVariant& userData) { addItem(QIcon(), text, userData); }

void qzComboBox::addItem(const QIcon& icon, const QString& text, const QVariant& userData) {
  QPushButton* button = createItem(text);
  mUi->scrollLayout->addWidget(button);
  button->setProperty(kUserData, userData);
  if (!icon.isNull()) button->setIcon(icon);
  QComboBox::insertItem(count(), icon, text, userData);
}

void qzComboBox::insertItems(int index, const QStringList& texts) {
  // Entries, layout and base all take the texts at the same place, so that
  // a click on an entry selects the entry it shows.
  const int at = std::clamp(index, 0, int(mItems.size()));
  // With 3 entries, an index of 9 has become 3 and a negative one 0; two texts then land at 3 and
  // 4 in their given order.
  for (int k = 0; k < texts.size(); ++k) {
    QPushButton* button = makeItem(texts[k]);
    mItems.insert(at + k, button);
    mUi->scrollLayout->insertWidget(at + k, button);
  }
  QComboBox::insertItems(at, texts);
}

void qzComboBox::removeItem(int index) {
  // Deleting the button also takes it out of the scroll layout. It goes first so that the slot
  // sees a matching list if the base class picks a new current index.
  if (index >= 0 && index < mItems.size()) delete mItems.takeAt(index);
  QComboBox::removeItem(index);
}

// The button's label keeps the old text until layoutItems next runs, at the latest when the popup
// opens.
void qzComboBox::setItemText(int index, const QString& text) {
  if (index < 0 || index >= mItems.size()) return;
  mItems[index]->setProperty(kRawData, text);
  QComboBox::setItemText(index, text);
}

void qzComboBox::clearCombo() {
  deleteItems();
  QComboBox::clear();
}

// Orders the buttons by lower-cased text, then rebuilds the base items from the properties stored
// on them. The current entry is found again by its text, since its index may have changed; if
// there was none, the entry that was first before sorting is selected.
void qzComboBox::sort() {
  if (mItems.isEmpty()) return;
  const int current = currentIndex();
  const QString remembered =
      mItems[current >= 0 && current < mItems.size() ? current : 0]->property(kRawData).toString();
  std::sort(mItems.begin(), mItems.end(), [](const QPushButton* a, const QPushButton* b) {
    return a->property(kRawData).toString().toLower() < b->property(kRawData).toString().toLower();
  });
  QComboBox::clear();
  for (int i = 0; i < mItems.size(); ++i) {
    QPushButton* button = mItems[i];
    QComboBox::insertItem(i, QIcon(), button->property(kRawData).toString(), button->property(kUserData));
    mUi->scrollLayout->removeWidget(button);
    mUi->scrollLayout->insertWidget(i, button);
  }
  int chosen = 0;
  for (int i = 0; i < mItems.size(); ++i)
    if (mItems[i]->property(kRawData).toString() == remembered) chosen = i;
  setCurrentIndex(chosen);
}

void qzComboBox::addClass(int index, const QString& name) {
  if (index < 0 || index >= mItems.size() || !mItems[index]) return;
  QVariantList classes = mItems[index]->property(kClass).toList();
  classes.append(name);
  mItems[index]->setProperty(kClass, classes);
}

void qzComboBox::removeClass(int index, const QString& name) {
  if (index < 0 || index >= mItems.size() || !mItems[index]) return;
  QVariantList classes = mItems[index]->property(kClass).toList();
  // addClass stores a name again if it is added twice; this drops all copies at once.
  classes.removeAll(QVariant(name));
  mItems[index]->setProperty(kClass, classes);
}

// Starts from the full text on each run, so a label shortened for a narrow box grows back when the
// box widens.
void qzComboBox::layoutItems() {
  const QScrollBar* scrollBar = mUi->scrollArea->verticalScrollBar();
  for (QPushButton* button : mItems) {
    button->setFixedHeight(kItemHeight);
    const QMargins margins = button->contentsMargins();
    const int available = width() - margins.left() - margins.right() -
                          (scrollBar->isVisible() ? scrollBar->width() : 0) - kElisionReserve;
    const QString raw = button->property(kRawData).toString();
    const QString elided = button->fontMetrics().elidedText(raw, Qt::ElideRight, available);
    QString label = raw;
    if (elided == raw) {
      button->setToolTip(QString());
    } else {
      label = elided;
      button->setToolTip(raw);
    }
    // A single ampersand in button text marks a shortcut key, so "A&B" is set as "A&&B". Doubling
    // comes after eliding so that the extra characters don't count towards the width.
    button->setText(label.replace(QLatin1Char('&'), QLatin1String("&&")));
  }
  const int n = std::min(maxVisibleItems(), int(mItems.size()));
  const int spacing = mUi->scrollLayout->spacing();
  const QMargins scroll = mUi->scrollLayout->contentsMargins();
  const QMargins background = mUi->backgroundLayout->contentsMargins();
  // With 3 visible entries and the margins from setupUi, this is 3 * kItemHeight + 2 * spacing +
  // 14, the 14 being 6 + 6 from the scroll layout and 1 + 1 from the background.
  const int height = kItemHeight * n + spacing * (n - 1) + scroll.top() + scroll.bottom() + background.top() +
                     background.bottom();
  mPopup.setMinimumSize(width(), height);
  mPopup.setMaximumSize(width(), height);
}

void qzComboBox::resizeEvent(QResizeEvent*) { layoutItems(); }

// Takes the screen under the centre of the box, then the primary screen; the rectangle is empty if
// there is neither.
QRect qzComboBox::getAvailableGeometry() const {
  QScreen* screen = QGuiApplication::screenAt(mapToGlobal(rect().center()));
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

void qzComboBox::showPopup() {
  layoutItems();
  const QPoint corner = mapToGlobal(QPoint(0, 0));
  const QRect area = getAvailableGeometry();
  const QMargins background = mUi->backgroundLayout->contentsMargins();
  const QMargins scroll = mUi->scrollLayout->contentsMargins();
  const int visible = maxVisibleItems();
  const int entries = count();
  const int current = currentIndex();
  const int row = mUi->scrollLayout->spacing() + kItemHeight;

  const int x = corner.x() - background.left() - scroll.left();
  int y = corner.y() - background.top() - scroll.top() + (height() - kItemHeight) / 2;
  const int above = y / kItemHeight;
  const int below = (area.bottom() - area.top() + 1 - y) / kItemHeight - 1;
  int shownAbove = visible / 2;
  if (shownAbove > above) shownAbove = above;
  // With 10 visible rows and room for 3 below, 5 above becomes 10 - 3 - 1 = 6: six above, the
  // current one and three below.
  if (shownAbove > below) shownAbove = visible - below - 1;
  int first = 0;
  // With 20 entries, 8 visible, entry 10 current and 4 shown above, first is 6 and the popup moves
  // up 4 rows. Entry 19 would give 15, but is held to 20 - 8 = 12 so that the last page is full.
  if (entries > visible) first = std::min(std::max(current - shownAbove, 0), entries - visible);
  y -= (current - first) * row;
  const int bottom = y + row * std::min(entries, visible);
  if (bottom > area.bottom()) y -= bottom - area.bottom();
  // Checked last, so a popup taller than the screen keeps its top in view.
  if (y < area.top()) y = area.top();

  mPopup.move(x, y);
  // A click on the entry that is already current toggles its check mark off without an index
  // change, so no signal restores it; this call does.
  onCurrentIndexChanged(current);
  mPopup.show();
  // The scroll range is known once the shown popup has laid its entries out.
  mUi->scrollAreaWidgetContents->layout()->activate();
  mUi->scrollArea->verticalScrollBar()->setValue(first * row);
}

void qzComboBox::hidePopup() { mPopup.hide(); }

void qzComboBox::onItemClicked() {
  const int index = mItems.indexOf(qobject_cast<QPushButton*>(sender()));
  if (index >= 0) setCurrentIndex(index);
  hidePopup();
}

// Setting each button by index keeps at most one checked without a button group; -1 unchecks them
// all.
void qzComboBox::onCurrentIndexChanged(int index) {
  for (int i = 0; i < mItems.size(); ++i) mItems[i]->setChecked(i == index);
}

} // namespace qz
