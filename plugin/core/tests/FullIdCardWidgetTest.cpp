// The identity-card panel without the plug-in: its rows' neighbours give a
// session settings model and a dictionary of the test's own, and no
// manager (the selected level is 0).
#include <FakeDictionary.h>
#include <QzLogCapture.h>

#include <LumerisPlugin/FullIdCardWidget.h>
#include <LumerisPlugin/IdCardHierarchyButton.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataLumerisWidget.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <LumerisWidgets/WidgetBuilder.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

namespace {

using kv::client::FullIdCardWidget;
using kv::client::IdCardHierarchyButton;
using kv::client::IdCardRowNeighbours;
using kv::client::tIdCard;
using kv::client::tIdCardEntry;
using kv::client::tIdCardRow;

// A real settings model that also tells how many receivers its favourite
// keys' signal has.
class CountingSettings : public kv::client::SessionSettingsModel {
public:
  // receivers() is protected in QObject, hence the subclass. It counts connections, so a slot
  // connected twice counts as two.
  int favouriteReceivers() const { return receivers(SIGNAL(filteredIdCardKeysChanged())); }
};

// The key is what the favourite keys are matched against; the name is only the label.
tIdCardEntry Entry(const QString& name, const QString& key, const QVariant& value) {
  tIdCardEntry entry;
  entry.mName = name;
  entry.mAttributeKey = key;
  entry.mValue = value;
  return entry;
}

// Level k of a branch of `count` levels, the last a leaf instance.
std::vector<tIdCard> Branch(int count) {
  std::vector<tIdCard> cards(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    tIdCard& card = cards[static_cast<std::size_t>(k)];
    card.mName = QString("L%1").arg(k);
    card.mLevel = k;
    card.mPartInstanceId = kv::tPartInstanceId(static_cast<std::uint32_t>(10 + k), kv::BuildSource);
    card.mEntries = {Entry("Name", "name", QString("N%1").arg(k)), Entry("Weight", "weight", k)};
  }
  // Needs a count of at least 1, as back() of an empty vector is undefined.
  cards.back().mIsLeafInstance = true;
  return cards;
}

class FullIdCardWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The source is shared by the whole process and captures this fixture, so TearDown() has to
    // clear it before the settings and the dictionary are destroyed.
    IdCardRowNeighbours::SetSource([this](kal::qzDMIApplication*) {
      IdCardRowNeighbours neighbours;
      neighbours.settings = &mSettings;
      neighbours.dictionary = &mDictionary;
      return neighbours;
    });
    // "name" is the one favourite at the start of each test, so of the two entries Branch() gives
    // a card, only one shows in favourite mode.
    mSettings.setFilteredIdCardKeys({"name"});
    mPanel.resize(400, 900);
    mPanel.getMetadataList()->initializeWidgetPool();
    // isVisible() is true only when the ancestors are shown as well, so the checks on child
    // widgets need the panel on screen.
    mPanel.show();
  }
  void TearDown() override { IdCardRowNeighbours::SetSource({}); }

  // EXPECT and not ASSERT, which works only in functions returning void; a wrong name is reported
  // before the caller uses the result.
  template <class T> T* child(const char* name) const {
    T* found = mPanel.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // The panel keeps spare buttons hidden for reuse. isHidden() looks at the button's own state, so
  // a hidden parent does not change the outcome.
  std::vector<const IdCardHierarchyButton*> shownButtons() const {
    std::vector<const IdCardHierarchyButton*> shown;
    for (const IdCardHierarchyButton* button : mPanel.getHierarchyButtons())
      if (!button->isHidden()) shown.push_back(button);
    return shown;
  }
  // Flattens the list to its row kinds, which makes its layout easy to compare: a card with one
  // entry reads 0, 2, 7, and each further entry adds another 2.
  std::vector<int> listKinds() const {
    std::vector<int> kinds;
    for (const tIdCardRow& row : mPanel.getMetadataList()->getModel().mRows) kinds.push_back(row.mKind);
    return kinds;
  }

  CountingSettings mSettings;
  querytest::FakeDictionary mDictionary;
  kv::client::WidgetBuilder mBuilder{nullptr, nullptr};
  // Declared last and so destroyed first, while the settings and the dictionary it was given
  // pointers to still exist.
  FullIdCardWidget mPanel{nullptr};
};

TEST_F(FullIdCardWidgetTest, noCardsShowTheEmptyStateAndNoButtons) {
  EXPECT_EQ(mPanel.getDisplayMode(), FullIdCardWidget::FavouriteMode);
  EXPECT_TRUE(child<QWidget>("emptyStateFrame")->isVisible());
  EXPECT_FALSE(child<QWidget>("metadataFrame")->isVisible());
  mPanel.setIdCards(Branch(3), false);
  EXPECT_TRUE(child<QWidget>("metadataFrame")->isVisible());
  EXPECT_FALSE(child<QWidget>("emptyStateFrame")->isVisible());
  // Handing over no cards after a branch has to bring back the same state as a panel that never
  // had any.
  mPanel.setIdCards({}, false);
  EXPECT_TRUE(child<QWidget>("emptyStateFrame")->isVisible());
  EXPECT_FALSE(child<QWidget>("metadataFrame")->isVisible());
  EXPECT_EQ(child<QLabel>("emptyStateTitle")->text(), "No metadata");
  EXPECT_EQ(child<QLabel>("emptyStateExplication")->text(), "Just select a part in the 3D view and enjoy!");
  EXPECT_TRUE(child<QLabel>("emptyStateIcon")->isVisible());
  EXPECT_FALSE(child<QLabel>("emptyStateIcon")->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_FALSE(child<QLabel>("label")->pixmap(Qt::ReturnByValue).isNull()) << "the message frame's picture";
  // An icon without a picture reports no sizes, so this checks that the button really has
  // something to draw.
  for (const char* button : {"multiBranchButton", "filterButton", "idcardModeSelector"})
    EXPECT_FALSE(child<QPushButton>(button)->icon().availableSizes().isEmpty()) << button;
  // The three buttons made for Branch(3) stay in the panel, only hidden.
  EXPECT_EQ(mPanel.getHierarchyButtons().size(), 3u);
  EXPECT_TRUE(shownButtons().empty());
  EXPECT_TRUE(mPanel.getMetadataList()->getModel().mRows.empty());
}

TEST_F(FullIdCardWidgetTest, buttonsFollowTheBranchsLevels) {
  // The expected shape depends on the level's place: 1 for a lone card, 0 for the first, 2 for
  // those between, and for the last 4 if it is a leaf instance, else 3. The cases go from one card
  // to five and back to two, so buttons are both added and hidden again.
  struct Case {
    std::vector<tIdCard> cards;
    std::vector<int> shapes;
  };
  std::vector<tIdCard> notLeaf = Branch(3);
  notLeaf.back().mIsLeafInstance = false;
  std::vector<tIdCard> badges = Branch(2);
  // One card gets a document and the other an annotation view: either is enough for a badge. The
  // highlight level of 4 has to arrive as the button's colour index.
  badges[0].mDocuments.emplace_back();
  badges[1].mAnnotationViews.emplace_back();
  badges[1].mHighlightLevel = 4;
  const Case cases[] = {
      {Branch(1), {1}}, {Branch(3), {0, 2, 4}}, {notLeaf, {0, 2, 3}}, {Branch(5), {0, 2, 2, 2, 4}},
      {Branch(2), {0, 4}}, {badges, {0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cards.size());
    mPanel.setIdCards(c.cards, false);
    const auto shown = shownButtons();
    // ASSERT, because the loop below indexes both lists with the same i.
    ASSERT_EQ(shown.size(), c.shapes.size());
    const auto* layout = child<QWidget>("hierarchyScrollAreaContent")->layout();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i]->getShape(), c.shapes[i]) << i;
      EXPECT_EQ(shown[i]->getColorIndex(), c.cards[i].mHighlightLevel);
      EXPECT_EQ(shown[i]->hasBadge(), !c.cards[i].mDocuments.empty() || !c.cards[i].mAnnotationViews.empty());
      // The index is kept on the button as a property, and has to be right for reused buttons too.
      EXPECT_EQ(shown[i]->property("levelIndex").toUInt(), i);
      EXPECT_EQ(shown[i]->toolTip(), c.cards[i].mName);
      EXPECT_EQ(layout->indexOf(const_cast<IdCardHierarchyButton*>(shown[i])), int(i)) << "before the spacer";
    }
    EXPECT_EQ(layout->itemAt(layout->count() - 1)->widget()->objectName(), "spacer");
    // Level 0 (no manager) is checked.
    EXPECT_TRUE(shown[0]->isChecked());
  }
  EXPECT_EQ(mPanel.getHierarchyButtons().size(), 5u) << "grown, never shrunk";
}

TEST_F(FullIdCardWidgetTest, errorShowsTheMessageAndKeepsTheCards) {
  // Starts out waiting, so the test also shows that a hand-over with an error ends the wait.
  mPanel.startWaiting();
  EXPECT_TRUE(mPanel.isWaiting());
  mPanel.setIdCards(Branch(2), true);
  EXPECT_FALSE(mPanel.isWaiting());
  EXPECT_TRUE(mPanel.isMessageFrameShown());
  EXPECT_FALSE(child<QWidget>("IdCardFrame")->isVisible());
  EXPECT_EQ(mPanel.getMessage(), "IdCard Error");
  // The cards are stored even though the message covers them.
  EXPECT_EQ(mPanel.getIdCards().size(), 2u);
  // Every refresh while in error stays on the message.
  mSettings.setFilteredIdCardKeys({"weight"});
  EXPECT_EQ(mPanel.getMessage(), "IdCard Error");
  // A hand-over without an error takes the message away and shows the card frame again.
  mPanel.setIdCards(Branch(2), false);
  EXPECT_FALSE(mPanel.isMessageFrameShown());
  EXPECT_TRUE(child<QWidget>("IdCardFrame")->isVisible());
  EXPECT_EQ(mPanel.getMessage(), "");
}

TEST_F(FullIdCardWidgetTest, waitingAndMessages) {
  auto* bar = child<QProgressBar>("waiterProgressBar");
  mPanel.startWaiting();
  EXPECT_FALSE(child<QWidget>("metadataFrame")->isEnabled());
  // A progress bar whose minimum and maximum are both 0 shows as busy, so a maximum of 1 means
  // that it is at rest.
  EXPECT_EQ(bar->maximum(), 1) << "no busy bar before the delay";
  // Calls the timer's slot directly, so the test need not sit out the delay.
  mPanel.onDelayWaitTimeout();
  EXPECT_EQ(bar->maximum(), 0);
  // A message ends the wait: it enables the metadata frame again and puts the bar back to rest.
  mPanel.showMessage("3 instances selected");
  EXPECT_FALSE(mPanel.isWaiting());
  EXPECT_TRUE(child<QWidget>("metadataFrame")->isEnabled());
  EXPECT_EQ(bar->maximum(), 1);
  EXPECT_EQ(mPanel.getMessage(), "3 instances selected");
  EXPECT_TRUE(child<QWidget>("MessageFrame")->isVisible());
  // Hiding the frame also empties the text, so no old message is left to read.
  mPanel.showMessageFrame(false);
  EXPECT_FALSE(child<QWidget>("MessageFrame")->isVisible());
  EXPECT_EQ(mPanel.getMessage(), "");

  auto* multi = child<QPushButton>("multiBranchButton");
  EXPECT_TRUE(multi->isHidden());
  // The button is for choosing between branches, so it shows for two and hides again for one.
  mPanel.setBranchCount(0, 2);
  EXPECT_FALSE(multi->isHidden());
  mPanel.setBranchCount(0, 1);
  EXPECT_TRUE(multi->isHidden());
  mPanel.setOtherTaskActive(true);
  EXPECT_TRUE(child<QWidget>("documentFrame")->isHidden());
  mPanel.setOtherTaskActive(false);
  EXPECT_FALSE(child<QWidget>("documentFrame")->isHidden());
}

// However many hand-overs, one change of the favourite keys refreshes the
// panel once; leaving the favourite mode stops following them.
TEST_F(FullIdCardWidgetTest, followsTheFavouriteKeysThroughOneConnection) {
  // If each hand-over connected again, the count would be 4 and one change of the keys would
  // refresh the panel four times.
  for (int i = 0; i < 4; ++i) mPanel.setIdCards(Branch(2), false);
  EXPECT_EQ(mSettings.favouriteReceivers(), 1);
  // Favourite mode: one merged card of the favourite entries.
  EXPECT_EQ(listKinds(), (std::vector<int>{0, 2, 7}));
  mSettings.setFilteredIdCardKeys({"name", "weight"});
  // Two levels, but still one card: the new favourite adds a single row and not one for each
  // level.
  EXPECT_EQ(listKinds(), (std::vector<int>{0, 2, 2, 7}));
  auto* selector = child<QPushButton>("idcardModeSelector");
  selector->click();
  EXPECT_EQ(mPanel.getDisplayMode(), FullIdCardWidget::AllMetadataMode);
  EXPECT_EQ(selector->toolTip(), "Show less metadata");
  EXPECT_EQ(mSettings.favouriteReceivers(), 0);
  // Without merging, each of the two levels has its own card with both its entries.
  EXPECT_EQ(listKinds(), (std::vector<int>{0, 2, 2, 7, 0, 2, 2, 7}));
  // A hand-over in this mode must not restore the connection that the click removed.
  mPanel.setIdCards(Branch(2), false);
  EXPECT_EQ(mSettings.favouriteReceivers(), 0);
  selector->click();
  EXPECT_EQ(selector->toolTip(), "Show all metadata");
  EXPECT_EQ(mSettings.favouriteReceivers(), 1);
  mPanel.setIdCards(Branch(2), false);
  EXPECT_EQ(mSettings.favouriteReceivers(), 1);
}

// The merged card takes its geometry from the deepest card when the
// geometric information is a favourite; its rows show for a leaf.
TEST_F(FullIdCardWidgetTest, favouriteGeometryComesFromTheDeepestCard) {
  // With one level, the same card is both the deepest and a leaf instance.
  std::vector<tIdCard> cards = Branch(1);
  cards[0].mIsFilled = true;
  // Values that can be recognised in the rows, to show that the geometry was carried over from
  // this card.
  cards[0].mBox.Extent[0] = 2.0f;
  cards[0].mOBBDiagonalSquared = 9.0f;
  mPanel.setIdCards(cards, false);
  EXPECT_EQ(listKinds(), (std::vector<int>{0, 2, 7}));
  // This key matches none of the entries from Branch(); it brings in the four geometry rows of
  // kind 8, placed after the entry rows.
  mSettings.setFilteredIdCardKeys({"name", "..Geometric Information"});
  EXPECT_EQ(listKinds(), (std::vector<int>{0, 2, 8, 8, 8, 8, 7}));
  const auto& rows = mPanel.getMetadataList()->getModel().mRows;
  EXPECT_EQ(rows[0].mName, "L0");
  // Indices 2 to 5 are the geometry rows, so the box is read from the second of them and the
  // diagonal from the last.
  EXPECT_EQ(rows[3].mBox.Extent[0], 2.0f);
  EXPECT_EQ(rows[5].mOBBDiagonalSquared, 9.0f);
}

// The visible-range band: computed in all-metadata mode only, and with no
// cards no range at all (no division by their count).
TEST_F(FullIdCardWidgetTest, visibleRangeOnlyInAllMetadataModeAndNoneWithoutCards) {
  // Each card ends up with 2 + 30 = 32 entries, so the list is far longer than the panel: its top
  // covers less than half of the branch, and scrolling to the end moves the range into the second
  // half.
  std::vector<tIdCard> cards = Branch(4);
  for (tIdCard& card : cards)
    for (int i = 0; i < 30; ++i) card.mEntries.push_back(Entry(QString("E%1").arg(i), "", i));
  mPanel.setIdCards(cards, false);
  // -1 at both ends means that there is no range.
  EXPECT_EQ(mPanel.getHierarchyRangeStart(), -1.0);
  EXPECT_EQ(mPanel.getHierarchyRangeEnd(), -1.0);
  child<QPushButton>("idcardModeSelector")->click();
  EXPECT_EQ(mPanel.getHierarchyRangeStart(), 0.0);
  const double end = mPanel.getHierarchyRangeEnd();
  EXPECT_GT(end, 0.0);
  EXPECT_LT(end, 0.5);
  mPanel.getMetadataList()->getScrollBar()->setValue(mPanel.getMetadataList()->getScrollBar()->maximum());
  EXPECT_GT(mPanel.getHierarchyRangeStart(), 0.5);
  EXPECT_EQ(mPanel.getHierarchyRangeEnd(), 1.0);
  // The band is painted over the strip where its levels show.
  QWidget* frame = child<QWidget>("filterFrame");
  // Grabbed before the cards are removed, to have a picture with the band for the comparison
  // below.
  const QImage band = frame->grab().toImage();
  mPanel.setIdCards({}, false);
  EXPECT_EQ(mPanel.getHierarchyRangeStart(), -1.0);
  EXPECT_EQ(mPanel.getHierarchyRangeEnd(), -1.0);
  const QImage none = frame->grab().toImage();
  EXPECT_NE(band, none);
  // Back in favourite mode the values stay as last computed.
  child<QPushButton>("idcardModeSelector")->click();
  mPanel.setIdCards(cards, false);
  EXPECT_EQ(mPanel.getHierarchyRangeStart(), -1.0);
}

TEST_F(FullIdCardWidgetTest, wheelOnTheStripIsConsumed) {
  mPanel.setIdCards(Branch(3), false);
  auto* strip = child<QScrollArea>("hierarchyScrollArea");
  // Both directions are sent to the scroll area and to its viewport, since a wheel turned over a
  // scroll area reaches the viewport first.
  for (const int delta : {-120, 120}) {
    for (QWidget* target : {static_cast<QWidget*>(strip), strip->viewport()}) {
      QWheelEvent wheel(QPointF(5, 5), strip->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      // sendEvent() returns what the receiver's event handling returned, so true means that the
      // wheel was consumed.
      EXPECT_TRUE(QApplication::sendEvent(target, &wheel)) << delta;
    }
  }
  EXPECT_EQ(mPanel.getShownLevel(), 0) << "no manager, no level change";
}

} // namespace
