// The identity-card panel's documents area, its groups and the document
// rows of the metadata list, offscreen, with the rows from a widget builder
// of the test and documents that are links (nothing to fetch).
#include "PluginWithSettings.h"

#include <LumerisPlugin/AttachedDocumentManager.h>
#include <LumerisPlugin/AttachedDocumentWidget.h>
#include <LumerisPlugin/DocumentSeparatorWidget.h>
#include <LumerisPlugin/DocumentWidget.h>
#include <LumerisPlugin/FullIdCardWidget.h>
#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataLumerisWidget.h>

#include <LumerisWidgets/WidgetBuilder.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kv::client::AttachedDocumentInfo;
using kv::client::AttachedDocumentWidget;
using kv::client::DocumentSeparatorWidget;
using kv::client::DocumentWidget;
using kv::client::tIdCard;

// A real manager that tells how many receivers its level signal has.
class CountingManager : public kv::client::IdCardManager {
public:
  CountingManager() : IdCardManager(nullptr, nullptr) {}
  // QObject::receivers is protected, so the count can only be asked for from a subclass. It counts
  // connections, so a slot connected twice shows up as two.
  int levelReceivers() const { return receivers(SIGNAL(selectedLevelChanged(int))); }
};

// The name serves as id, label and end of the address, so distinct names give distinct documents.
// The address is what makes it a link; a test that needs a document to request clears it again.
AttachedDocumentInfo Link(const std::string& name) {
  AttachedDocumentInfo document;
  document.id = name;
  document.name = name;
  document.url = "https://example.org/" + name;
  return document;
}

// The level field keeps its default. The documents area numbers its groups by the card's position
// in the vector, so only a test that looks at the list's rows sets the level by hand.
tIdCard Card(const QString& name, std::vector<AttachedDocumentInfo> documents) {
  tIdCard card;
  card.mName = name;
  card.mDocuments = std::move(documents);
  return card;
}

// Reads the text of the labels rather than the stored records, so a row that got a new document
// but kept its old text would be noticed. The order is the group's own.
QStringList RowNames(const DocumentSeparatorWidget& group) {
  QStringList names;
  for (const AttachedDocumentWidget* row : group.getRows())
    names << row->findChild<QLabel*>("mLabelDocumentName")->text();
  return names;
}

// The side bar decides the answer and the style must agree with it; a mismatch fails the test but
// still returns. isHidden looks at the widget's own flag, so the result doesn't depend on the
// parents being shown.
bool Marked(const DocumentSeparatorWidget& group) {
  const bool bar = !group.findChild<QWidget*>("leftFrame")->isHidden();
  const QString style = group.findChild<QWidget*>("partNameFrame")->styleSheet();
  // A group never marked has no style of its own.
  if (bar || !style.isEmpty()) {
    EXPECT_EQ(style, bar ? "background-color:#4B6896;" : "background-color:transparent;");
  }
  return bar;
}

// The builder is declared before the panel and so outlives it. The row factory is registered
// before a test sets cards, and the fixed size of 400 by 600 is what the eliding and scroll bar
// cases rely on.
class DocumentWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    mBuilder.registerWidgetFactory<AttachedDocumentWidget>(nullptr);
    mPanel.resize(400, 600);
    mPanel.show();
  }
  // Searches the whole tree below the panel and gives null for an unknown name. The tests
  // dereference the result directly, so renaming a child widget means changing the names here too.
  QWidget* child(const char* name) const { return mPanel.findChild<QWidget*>(name); }

  kv::client::WidgetBuilder mBuilder{nullptr, nullptr};
  DocumentWidget mPanel;
};

TEST_F(DocumentWidgetTest, GroupsOnlyTheLevelsWithDocumentsAndMarksTheSelectedOne) {
  EXPECT_FALSE(child("emptyStateFrame")->isHidden());
  EXPECT_TRUE(child("scrollArea")->isHidden());
  EXPECT_TRUE(child("collapseButton")->isHidden());
  EXPECT_EQ(mPanel.findChild<QLabel*>("emptyStateTitle")->text(), "No document");

  // The middle card has no documents and gets no group, yet it still counts as a level: the second
  // group is at index 1 but carries level 2.
  mPanel.setIdCards({Card("Root", {Link("c"), Link("a"), Link("b")}), Card("Middle", {}), Card("Leaf", {Link("x")})},
                    false);
  EXPECT_TRUE(child("emptyStateFrame")->isHidden());
  EXPECT_FALSE(child("scrollArea")->isHidden());
  EXPECT_TRUE(child("waitFrame")->isHidden());
  const auto& groups = mPanel.getSeparators();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]->property("level").toInt(), 0);
  EXPECT_EQ(groups[1]->property("level").toInt(), 2);
  EXPECT_EQ(RowNames(*groups[0]), (QStringList{"c", "a", "b"}));
  // The heights fit 18 pixels plus 36 for each row: 18 + 3 * 36 = 126 for three documents and 18 +
  // 36 = 54 for one.
  EXPECT_EQ(groups[0]->maximumHeight(), 126);
  EXPECT_EQ(groups[1]->maximumHeight(), 54);
  for (const DocumentSeparatorWidget* group : groups) EXPECT_FALSE(Marked(*group));

  // Level 1 is the card without a group, so nothing is marked. Level 2 then marks the group at
  // index 1, which shows that the level property is compared and not the index.
  mPanel.onSelectedLevelChanged(1);
  EXPECT_FALSE(Marked(*groups[0]));
  EXPECT_FALSE(Marked(*groups[1]));
  mPanel.onSelectedLevelChanged(2);
  EXPECT_FALSE(Marked(*groups[0]));
  EXPECT_TRUE(Marked(*groups[1]));

  mPanel.setIdCards({Card("Empty", {})}, true);
  EXPECT_TRUE(mPanel.getSeparators().empty());
  EXPECT_FALSE(child("emptyStateFrame")->isHidden());
}

TEST_F(DocumentWidgetTest, RowsGoBackToThePoolWithTheirGroup) {
  mPanel.setIdCards({Card("A", {Link("one"), Link("two")})}, false);
  // The row pointers are copied, because the next setIdCards replaces the groups that list them.
  std::vector<AttachedDocumentWidget*> lent = mPanel.getSeparators()[0]->getRows();
  mPanel.setIdCards({Card("B", {Link("three"), Link("four")})}, false);
  // The same rows come out again, showing the new documents only.
  std::vector<AttachedDocumentWidget*> again = mPanel.getSeparators()[0]->getRows();
  // The pool may hand the rows out in another order, so both lists are sorted and compared as sets
  // of addresses.
  std::sort(lent.begin(), lent.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, lent);
  EXPECT_EQ(RowNames(*mPanel.getSeparators()[0]), (QStringList{"three", "four"}));
  // The rows outlive their group. Back in the pool they have no parent, no document and are not
  // ready, so nothing of the old card can show when they are lent again.
  mPanel.clearSeparators();
  for (AttachedDocumentWidget* row : lent) {
    EXPECT_EQ(row->parent(), nullptr);
    EXPECT_TRUE(row->getAttachedDocument().id.empty());
    EXPECT_FALSE(row->isReady());
  }
}

TEST_F(DocumentWidgetTest, LongPartNamesAreElidedWithTheFullNameAsToolTip) {
  // Nine characters repeated 20 times make 180, far too wide for a panel of 400 pixels, while
  // "Short" fits and so gets no tool tip.
  const QString longName = QString("Assembly ").repeated(20);
  mPanel.setIdCards({Card("Short", {Link("a")}), Card(longName, {Link("b")})}, false);
  const auto* shortLabel = mPanel.getSeparators()[0]->findChild<QLabel*>("partNameLabel");
  const auto* longLabel = mPanel.getSeparators()[1]->findChild<QLabel*>("partNameLabel");
  EXPECT_EQ(shortLabel->text(), "Short");
  EXPECT_TRUE(shortLabel->toolTip().isEmpty());
  EXPECT_NE(longLabel->text(), longName);
  EXPECT_TRUE(longLabel->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(longLabel->toolTip(), longName);
  // The elided text has to fit in the frame's maximum width less 16 pixels. U+2026, checked above,
  // is the single ellipsis character and not three dots.
  const int line = mPanel.getSeparators()[1]->findChild<QWidget*>("partNameFrame")->maximumWidth();
  EXPECT_LE(longLabel->fontMetrics().horizontalAdvance(longLabel->text()), line - 16);
}

TEST_F(DocumentWidgetTest, GroupsLeaveRoomForTheScrollBar) {
  std::vector<tIdCard> cards;
  // Thirty groups of up to 54 pixels make 1620, against a panel of 600, so the scroll bar is
  // needed.
  for (int level = 0; level < 30; ++level) cards.push_back(Card(QString("L%1").arg(level), {Link("d")}));
  mPanel.setIdCards(cards, false);
  // Layout and scroll range are settled by posted events, so these have to run before the bar is
  // read.
  QApplication::processEvents();
  const QScrollBar* bar = mPanel.findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->value(), bar->maximum());
  for (const DocumentSeparatorWidget* group : mPanel.getSeparators())
    EXPECT_EQ(group->findChild<QWidget*>("partNameFrame")->maximumWidth(), mPanel.width() - bar->width());
}

TEST_F(DocumentWidgetTest, BindsToTheApplicationOnce) {
  CountingManager manager;
  // The source is shared by the whole process and the lambda refers to the local manager. It is
  // therefore emptied at the end of the test, while the manager still exists.
  kv::client::IdCardRowNeighbours::SetSource([&](kal::qzDMIApplication*) {
    kv::client::IdCardRowNeighbours neighbours;
    neighbours.manager = &manager;
    return neighbours;
  });
  lumerisplugintest::PluginWithSettings first;
  lumerisplugintest::PluginWithSettings second;
  mPanel.setIdCards({Card("A", {Link("a")}), Card("B", {Link("b")})}, false);
  const int before = manager.levelReceivers(); // the rows' own
  mPanel.setApplication(&first.manager);
  mPanel.setApplication(&second.manager);
  // Two applications lead to the same manager, but only one connection is added; a second one
  // would give before + 2.
  EXPECT_EQ(manager.levelReceivers(), before + 1);
  EXPECT_TRUE(Marked(*mPanel.getSeparators()[0])); // the manager's level 0
  emit manager.selectedLevelChanged(1);
  EXPECT_FALSE(Marked(*mPanel.getSeparators()[0]));
  EXPECT_TRUE(Marked(*mPanel.getSeparators()[1]));
  kv::client::IdCardRowNeighbours::SetSource({});
}

// The identity-card panel hands its cards to its documents area, and the
// metadata list shows document rows from the pool.
TEST_F(DocumentWidgetTest, ThePanelAndTheListShowTheDocuments) {
  kv::client::FullIdCardWidget panel(nullptr);
  panel.resize(400, 900);
  panel.getMetadataList()->initializeWidgetPool();
  panel.show();
  tIdCard card = Card("Part", {Link("manual"), Link("drawing")});
  // One ordinary entry stands beside the documents, so the list has both kinds of rows to show.
  card.mEntries.resize(1);
  card.mEntries[0].mName = "Name";
  card.mEntries[0].mAttributeKey = "name";
  card.mEntries[0].mValue = "P";
  panel.setIdCards({card}, false);
  const auto* documents = panel.findChild<DocumentWidget*>("documentFrame");
  ASSERT_NE(documents, nullptr);
  ASSERT_EQ(documents->getSeparators().size(), 1u);
  EXPECT_EQ(RowNames(*documents->getSeparators()[0]), (QStringList{"manual", "drawing"}));

  QStringList listed;
  // The search also finds rows that are not on show, so only visible ones count. The order of
  // children is not the order on screen, hence the sort before comparing.
  for (const auto* row : panel.getMetadataList()->findChildren<AttachedDocumentWidget*>())
    if (row->isVisible()) listed << QString::fromStdString(row->getAttachedDocument().name);
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"drawing", "manual"}));
}

TEST_F(DocumentWidgetTest, ListRowsMarkTheSelectedLevel) {
  CountingManager manager;
  kv::client::IdCardRowNeighbours::SetSource([&](kal::qzDMIApplication*) {
    kv::client::IdCardRowNeighbours neighbours;
    neighbours.manager = &manager;
    return neighbours;
  });
  {
    // The inner block destroys the panel before the source is emptied and before the manager goes,
    // so its rows don't outlive what they are connected to.
    kv::client::FullIdCardWidget panel(nullptr);
    panel.resize(400, 900);
    panel.getMetadataList()->initializeWidgetPool();
    panel.show();
    tIdCard root = Card("Root", {Link("r")});
    tIdCard leaf = Card("Leaf", {Link("l")});
    // This is the number the signal sends below; the root stays at the default level, which the
    // manager has selected at the start.
    leaf.mLevel = 1;
    panel.setIdCards({root, leaf}, false);
    // Collects the visible rows whose selection strip is shown, anew at each call. Comparing the
    // whole list also proves that the other row is not marked.
    auto strips = [&] {
      QStringList shown;
      for (const auto* row : panel.getMetadataList()->findChildren<AttachedDocumentWidget*>())
        if (row->isVisible() && !row->findChild<QWidget*>("selectFrame")->isHidden())
          shown << QString::fromStdString(row->getAttachedDocument().name);
      return shown;
    };
    EXPECT_EQ(strips(), QStringList{"r"});
    emit manager.selectedLevelChanged(1);
    EXPECT_EQ(strips(), QStringList{"l"});
  }
  kv::client::IdCardRowNeighbours::SetSource({});
}

TEST_F(DocumentWidgetTest, AListRowKeepsItsRequestWhileItStaysInView) {
  // A manager without cache folder: the request stays pending, since no
  // frame update delivers its answer.
  kv::client::AttachedDocumentManager documents(nullptr);
  kv::client::IdCardRowNeighbours::SetSource([&](kal::qzDMIApplication*) {
    kv::client::IdCardRowNeighbours neighbours;
    neighbours.attachedDocuments = &documents;
    return neighbours;
  });
  {
    kv::client::FullIdCardWidget panel(nullptr);
    panel.resize(400, 900);
    panel.getMetadataList()->initializeWidgetPool();
    panel.show();
    AttachedDocumentInfo stored = Link("stored");
    // Without an address the document is no longer a link, so the open button has to send a
    // request for it.
    stored.url.clear();
    panel.setIdCards({Card("Part", {stored})}, false);
    AttachedDocumentWidget* row = nullptr;
    for (auto* candidate : panel.getMetadataList()->findChildren<AttachedDocumentWidget*>())
      if (candidate->isVisible()) row = candidate;
    ASSERT_NE(row, nullptr);
    row->findChild<QPushButton*>("mPushButtonOpenDocument")->click();
    // Zero stands for no request. The same number after the new layout means the row was neither
    // reset nor made to ask a second time.
    const unsigned int request = row->getPendingRequestId();
    EXPECT_NE(request, 0u);
    panel.resize(380, 800); // the list lays its rows out again
    QApplication::processEvents();
    EXPECT_EQ(row->getPendingRequestId(), request);
    EXPECT_FALSE(row->findChild<QWidget*>("waitWidget")->isHidden());
  }
  kv::client::IdCardRowNeighbours::SetSource({});
}

} // namespace
