// The annotation type selector over a real session settings model and a
// real (empty) attribute dictionary whose annotation types the test gives.
#include <LumerisPlugin/AnnotationAction.h>
#include <LumerisPlugin/AnnotationTypeSelector.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <KevraneDBAdapter/AttributesDictionnary.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::client::AnnotationTypeSelector;

struct SplitCase {
  std::string name;
  std::vector<std::string> parts;
};

TEST(AnnotationTypeSelector, SplitsTypePaths) {
  // An escaped slash does not split and keeps its backslash, and empty components are dropped.
  // "n/a" is left whole only when it is the entire name: "n/a/b" splits into three.
  const SplitCase cases[] = {
      {"Note", {"Note"}},
      {"Dimension/Linear", {"Dimension", "Linear"}},
      {"n/a", {"n/a"}},
      {"a\\/b", {"a\\/b"}},
      {"a\\/b/c", {"a\\/b", "c"}},
      {"//x///y/", {"x", "y"}},
      {"a\\/\\/b", {"a\\/\\/b"}},
      {"a\\", {"a\\"}},
      {"", {}},
      {"///", {}},
      {"n/a/b", {"n", "a", "b"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(AnnotationTypeSelector::SplitTypePath(c.name), c.parts) << c.name;
}

TEST(AnnotationTypeSelector, ListHeightHoldsTwelveRowsAtMost) {
  // The values follow 32 per row less 6: 3 rows give 90 and 12 give 378. At 20 rows the height no
  // longer grows.
  EXPECT_EQ(AnnotationTypeSelector::ListHeight(20), 378);
  EXPECT_EQ(AnnotationTypeSelector::ListHeight(12), 378);
  EXPECT_EQ(AnnotationTypeSelector::ListHeight(3), 90);
}

// Feeds the selector through callbacks that read the fixture's members at the time of the call, so
// a test can change the types, the session or the build between two popups.
class AnnotationTypeSelectorTest : public ::testing::Test {
protected:
  AnnotationTypeSelectorTest() {
    selector.setSources({[this] { return withSession ? &settings : nullptr; },
                         [this] { return withBuild ? &dictionary : nullptr; }, [this] { return types; },
                         [this] { return &area; }});
    area.resize(800, 600);
  }
  // Null when the text is missing or occurs more than once, so a duplicated top-level item shows
  // up as a failure too.
  QTreeWidgetItem* top(const QString& text) const {
    const QList<QTreeWidgetItem*> found = selector.getTree()->findItems(text, Qt::MatchExactly);
    return found.size() == 1 ? found.front() : nullptr;
  }
  static QStringList childTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
    return texts;
  }
  QStringList topTexts() const {
    QStringList texts;
    for (int i = 0; i < selector.getTree()->topLevelItemCount(); ++i)
      texts << selector.getTree()->topLevelItem(i)->text(0);
    return texts;
  }

  bool withSession = true;
  bool withBuild = true;
  QMap<QString, std::uint32_t> types{{QStringLiteral("Dimension/Linear"), 1},
                                     {QStringLiteral("Dimension/Angular"), 2},
                                     {QStringLiteral("Note"), 3}};
  kv::client::SessionSettingsModel settings;
  kv::client::AttributesDictionnary dictionary;
  QWidget area;
  // Declared last so that it is destroyed first, while the settings, dictionary and area its
  // callbacks refer to still exist.
  AnnotationTypeSelector selector{nullptr};
};

TEST_F(AnnotationTypeSelectorTest, BuildsTheTreeAndStoresTheUncheckedLeaves) {
  selector.popup(QPoint(100, 100));
  ASSERT_EQ(topTexts(), (QStringList{"Dimension", "Note"}));
  QTreeWidgetItem* dimension = top("Dimension");
  ASSERT_NE(dimension, nullptr);
  // Children come in the order of the map's keys, not in the order the types are written in the
  // fixture; the checks by index below depend on it.
  EXPECT_EQ(childTexts(dimension), (QStringList{"Angular", "Linear"}));
  // A leaf carries its full path as data, and this is what goes into the black list. A pure group
  // such as "Dimension" has no data and is never stored itself.
  EXPECT_EQ(dimension->child(0)->data(0, Qt::UserRole).toString(), "Dimension/Angular");
  EXPECT_EQ(dimension->child(0)->toolTip(0), "Dimension/Angular");
  EXPECT_FALSE(dimension->data(0, Qt::UserRole).isValid());
  EXPECT_EQ(top("Note")->data(0, Qt::UserRole).toString(), "Note");
  EXPECT_EQ(dimension->checkState(0), Qt::Checked);

  QSignalSpy changed(&settings, &kv::client::SessionSettingsModel::annotationTypeBlackListChanged);
  // Unchecking the group reaches both children, yet the settings must change only once: a signal
  // per child would have the views filtered with a half-written list.
  dimension->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(dimension->child(0)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(dimension->child(1)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(settings.getAnnotationTypeBlackList(), (QStringList{"Dimension/Angular", "Dimension/Linear"}));
  EXPECT_EQ(changed.count(), 1);

  // One child back: the parent shows both states, one name stays listed.
  dimension->child(1)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(dimension->checkState(0), Qt::PartiallyChecked);
  EXPECT_EQ(settings.getAnnotationTypeBlackList(), QStringList{"Dimension/Angular"});
}

TEST_F(AnnotationTypeSelectorTest, PopupShowsTheStoredChoices) {
  // "Gone" matches no type of the build. The stored "Dimension/Linear" unchecks one of two
  // children, so its group is shown partially checked.
  settings.setAnnotationTypeBlackList({"Dimension/Linear", "Gone"});
  settings.setDisplayAutomaticAnnotation(true);
  selector.popup(QPoint(100, 100));
  EXPECT_TRUE(selector.getAutomaticCheckBox()->isChecked());
  EXPECT_EQ(top("Dimension")->checkState(0), Qt::PartiallyChecked);
  EXPECT_EQ(top("Note")->checkState(0), Qt::Checked);
  // A name the build no longer has goes at the next change.
  top("Note")->setCheckState(0, Qt::Unchecked);
  // The list is written anew from the unchecked leaves of the tree, which is why "Gone" disappears
  // although only "Note" was touched.
  EXPECT_EQ(settings.getAnnotationTypeBlackList(), (QStringList{"Dimension/Linear", "Note"}));
  selector.getAutomaticCheckBox()->setChecked(false);
  EXPECT_FALSE(settings.getDisplayAutomaticAnnotation());
}

TEST_F(AnnotationTypeSelectorTest, NamesWithSlashesStayLeaves) {
  // One name of each difficult kind: "n/a" as a whole, an escaped slash, and a type whose path is
  // also the parent of another type.
  types = {{QStringLiteral("n/a"), 1}, {QStringLiteral("a\\/b"), 2}, {QStringLiteral("Dimension/Linear/Deep"), 3},
           {QStringLiteral("Dimension/Linear"), 4}};
  selector.popup(QPoint(0, 0));
  // Upper case sorts before lower case in the map, which puts "Dimension" first.
  EXPECT_EQ(topTexts(), (QStringList{"Dimension", "a\\/b", "n/a"}));
  EXPECT_EQ(top("n/a")->childCount(), 0);
  EXPECT_EQ(top("a\\/b")->data(0, Qt::UserRole).toString(), "a\\/b");
  // "Dimension/Linear" comes first and names the item that later gains a child.
  QTreeWidgetItem* linear = top("Dimension")->child(0);
  // This item is a group and a type at once, so unlike a pure group it has to keep its own path as
  // data.
  EXPECT_EQ(linear->data(0, Qt::UserRole).toString(), "Dimension/Linear");
  ASSERT_EQ(linear->childCount(), 1);
  EXPECT_EQ(linear->child(0)->data(0, Qt::UserRole).toString(), "Dimension/Linear/Deep");
}

// Opened before a build or a session: empty and storing nothing; filled once
// both exist, and filled anew when the dictionary announces other types.
TEST_F(AnnotationTypeSelectorTest, FollowsTheBuildsDictionary) {
  // Set before the sources are given again, so that the selector does not see a dictionary at this
  // point.
  withBuild = false;
  selector.setSources({[this] { return withSession ? &settings : nullptr; },
                       [this] { return withBuild ? &dictionary : nullptr; }, [this] { return types; },
                       [this] { return &area; }});
  selector.popup(QPoint(0, 0));
  EXPECT_EQ(selector.getTree()->topLevelItemCount(), 0);

  // A session but no build yet: the switch is not stored either.
  selector.getAutomaticCheckBox()->setChecked(true);
  EXPECT_FALSE(settings.getDisplayAutomaticAnnotation());

  withBuild = true;
  // The opposite case: a build alone is not enough to fill the tree either, since there are no
  // settings to read the choices from.
  withSession = false;
  selector.popup(QPoint(0, 0));
  EXPECT_EQ(selector.getTree()->topLevelItemCount(), 0);

  withSession = true;
  selector.popup(QPoint(0, 0));
  EXPECT_EQ(topTexts(), (QStringList{"Dimension", "Note"}));
  // The switch set while there was no build was dropped, not kept for later. Filling the tree must
  // not write to the settings either.
  EXPECT_FALSE(settings.getDisplayAutomaticAnnotation());
  EXPECT_TRUE(settings.getAnnotationTypeBlackList().isEmpty());

  types = {{QStringLiteral("Plan"), 7}};
  // Must refill the tree by itself, without another popup. The connection to the dictionary was
  // made when the build appeared, after the selector was built.
  emit dictionary.dictionnaryInitialized();
  EXPECT_EQ(topTexts(), QStringList{"Plan"});
  top("Plan")->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(settings.getAnnotationTypeBlackList(), QStringList{"Plan"});
}

TEST_F(AnnotationTypeSelectorTest, PlacesItselfAlongTheBottomOfTheArea) {
  area.move(0, 0);
  area.show();
  // Only the x of this point matters: the selector is centred on 400 unless that would take it
  // past the left edge of the area. Its y is computed from the bottom of the area.
  selector.popup(QPoint(400, 300));
  const QPoint topLeft = area.mapToGlobal(QPoint(0, 0));
  const QPoint bottomRight = area.mapToGlobal(area.rect().bottomRight());
  const auto* frame = selector.findChild<QWidget*>(QStringLiteral("displayModeFrame"));
  const auto* label = selector.findChild<QWidget*>(QStringLiteral("label"));
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(label, nullptr);
  // Height taken by everything but the list: the frame and the label, each less one pixel of
  // overlap, plus 20 of fixed space.
  const int chrome = frame->height() - 1 + label->height() - 1 + 20;
  // The list is sized for the two top-level rows, "Dimension" and "Note", not for the three types;
  // that is 2 x 32 - 6 = 58.
  EXPECT_EQ(selector.y(), bottomRight.y() - chrome - AnnotationTypeSelector::ListHeight(2));
  EXPECT_EQ(selector.x(), std::max(topLeft.x(), 400 - selector.width() / 2));
  // Kept at later calls.
  const QRect placed = selector.geometry();
  selector.hide();
  selector.popup(QPoint(10, 10));
  // The other point must have no effect, since the place is settled at the first popup.
  EXPECT_EQ(selector.geometry(), placed);
}

// Type names come from the database: a path 200,000 components deep and a
// level 50,000 wide are filled, checked, refilled and destroyed without
// deep recursion or quadratic time.
TEST_F(AnnotationTypeSelectorTest, DeepAndWideTypePathsAreHandled) {
  QString deep;
  for (int i = 0; i < 200000; ++i) deep += QStringLiteral("d/");
  deep += QStringLiteral("leaf");
  types = {{deep, 1}};
  // The ids start at 2 because the deep path already has 1.
  for (int i = 0; i < 50000; ++i) types.insert(QStringLiteral("Wide/%1").arg(i), std::uint32_t(i + 2));
  // Stored beforehand so that the first fill has to carry the unchecked state of one leaf up
  // through 200,000 parents; the check on "d" below sees it arrive at the top.
  settings.setAnnotationTypeBlackList({deep});
  selector.popup(QPoint(0, 0));
  ASSERT_EQ(topTexts(), (QStringList{"Wide", "d"}));
  EXPECT_EQ(top("Wide")->childCount(), 50000);
  EXPECT_EQ(top("d")->checkState(0), Qt::Unchecked);
  top("Wide")->setCheckState(0, Qt::Unchecked);
  // The 50,000 leaves just unchecked plus the deep one, which has to survive the rewriting of the
  // list.
  EXPECT_EQ(settings.getAnnotationTypeBlackList().size(), 50001);
  // Shown again: every leaf looked up in the stored list.
  selector.hide();
  // Fills the tree against a stored list of 50,001 names, where a linear search per leaf would
  // take billions of comparisons.
  selector.popup(QPoint(0, 0));
  EXPECT_EQ(top("Wide")->checkState(0), Qt::Unchecked);

  types = {{QStringLiteral("Plan"), 7}};
  // Replaces the large tree while the selector lives on, so the deep branch is destroyed by a
  // refill.
  emit dictionary.dictionnaryInitialized();
  EXPECT_EQ(topTexts(), QStringList{"Plan"});

  types = {{deep, 1}};
  auto other = std::make_unique<AnnotationTypeSelector>(nullptr);
  other->setSources({[this] { return &settings; }, [this] { return &dictionary; }, [this] { return types; },
                     [this] { return &area; }});
  other->popup(QPoint(0, 0));
  EXPECT_EQ(other->getTree()->topLevelItemCount(), 1);
  // The other way to destroy a deep branch: together with the selector that owns it.
  other.reset();
}

// Checks the fixed properties of the command. A null application is enough to build it, and it
// comes with its selector already made.
TEST(AnnotationAction, IsTheSelectorsCommand) {
  kv::client::AnnotationAction action(nullptr);
  EXPECT_EQ(action.getActionStdName(), "annotationAction");
  EXPECT_EQ(action.text(), "Annotations");
  EXPECT_FALSE(action.isCheckable());
  EXPECT_FALSE(action.shouldBeSavedInProject());
  // The action is not checkable, so a single state, 0, is all it has to describe.
  ASSERT_EQ(action.getStateVisualizationMap().size(), 1);
  EXPECT_EQ(action.getStateVisualizationMap().value(0).first, "Annotation");
  ASSERT_NE(action.getSelector(), nullptr);
  EXPECT_TRUE(action.getSelector()->windowFlags() & Qt::Popup);
}

} // namespace
