// The favourite fields dialog over a dictionary and a session settings
// model of the test's own, reached as the identity-card rows reach them;
// through the identity-card panel's filter button too.
#include "ViewerWithHub.h"

#include <LumerisPlugin/FullIdCardWidget.h>
#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataFilterWidget.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <LumerisWidgets/WidgetBuilder.h>
#include <TaskCore/AttributesDictionnaryInterface.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using kv::client::AttributesDictionnaryInterface;
using kv::client::IdCardRowNeighbours;
using kv::client::MetadataFilterWidget;

// An attribute with this priority goes behind the dialog's separating line; the ordinary ones here
// use 7 and go before it.
constexpr int cLast = std::numeric_limits<int>::max();

// Records handed out in the order they were added.
class ListedDictionary : public AttributesDictionnaryInterface {
public:
  // The name becomes the key that is stored in the settings, the label becomes the text of the
  // box. Nothing looks for duplicates, so adding a name twice gives two records.
  void add(const QString& name, const QString& label, int priority, bool hidden = false) {
    AttributeInfo info;
    info.mName = name;
    info.mLabel = label;
    info.mDisplayPriority = priority;
    info.mHide = hidden;
    mRecords.push_back(info);
  }
  // Gives the same blank record for any name, known or not. It is returned by reference and
  // therefore has to be a member.
  const AttributeInfo& getAttributeInfo(const QString&) const override { return mUnknown; }
  // Hands out the live list: a record added later is seen at the next load, while references to
  // single records may not survive an add, since the vector can reallocate.
  const std::vector<AttributeInfo>& getDictionnary() const override { return mRecords; }
  QMap<QString, std::uint32_t> getAnnotationViewTypes() const override { return {}; }
  const std::map<std::string, std::set<std::string>>& getConfiguredNestedPathWithApplicableEffectivities()
      const override {
    return mPaths;
  }

private:
  std::vector<AttributeInfo> mRecords;
  AttributeInfo mUnknown;
  std::map<std::string, std::set<std::string>> mPaths;
};

// Reads the hidden state and not the visibility, so the outcome of a search can be checked on a
// dialog that has not been shown.
QStringList texts(const MetadataFilterWidget& dialog, bool shownOnly = false) {
  QStringList found;
  for (const QCheckBox* box : dialog.getCheckBoxes())
    if (!shownOnly || !box->isHidden()) found << box->text();
  return found;
}

// Puts a source of its own in place for each test, so that dialogs, panels and rows find this
// settings model and this dictionary. The source is shared by the whole process, hence it is set
// and cleared around every test.
class MetadataFilterWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The application argument is ignored, so a dialog made with a null application gets the same
    // two objects.
    IdCardRowNeighbours::SetSource([this](kal::qzDMIApplication*) {
      IdCardRowNeighbours neighbours;
      neighbours.settings = &mSettings;
      neighbours.dictionary = &mDictionary;
      return neighbours;
    });
    // Several records share priority 7, so their order can come from the dictionary alone. The
    // hidden one has the same priority as its neighbours and must be missing for being hidden.
    mDictionary.add("len", "Length", 7);
    mDictionary.add("mass", "Mass", 7);
    mDictionary.add("secret", "Secret", 7, true);
    mDictionary.add("zone", "Zone", cLast);
    mDictionary.add("zlen", "Zone length", cLast);
  }
  // The source captured this fixture, whose members are destroyed right after; it must not be
  // reachable from a later test.
  void TearDown() override { IdCardRowNeighbours::SetSource({}); }

  static QCheckBox* box(const MetadataFilterWidget& dialog, const QString& text) {
    for (QCheckBox* box : dialog.getCheckBoxes())
      if (box->text() == text) return box;
    ADD_FAILURE() << text.toStdString();
    return nullptr;
  }
  // The layout's widgets, boxes by text and lines as "-".
  static QStringList layoutOrder(const MetadataFilterWidget& dialog) {
    auto* layout = dialog.findChild<QWidget*>("metadataFrame")->layout();
    QStringList order;
    for (int i = 0; i < layout->count(); ++i) {
      // A spacer or nested layout has no widget. The null it gives passes through both casts as
      // null and adds nothing to the list.
      QWidget* widget = layout->itemAt(i)->widget();
      if (auto* box = qobject_cast<QCheckBox*>(widget))
        order << box->text();
      else if (qobject_cast<QFrame*>(widget))
        order << "-";
    }
    return order;
  }

  ListedDictionary mDictionary;
  kv::client::SessionSettingsModel mSettings;
};

TEST_F(MetadataFilterWidgetTest, BoxesComeAtTheLoadInDictionaryOrderWithTheLineBeforeTheLastPriority) {
  MetadataFilterWidget dialog(nullptr);
  EXPECT_TRUE(dialog.findChildren<QCheckBox*>().isEmpty()) << "nothing before a build is loaded";
  EXPECT_EQ(dialog.windowTitle(), QString());
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
  // Set before the first load, so the boxes must take their ticks from the settings while they are
  // built. "mass" comes first here, yet the ticked boxes are read back in box order.
  mSettings.setFilteredIdCardKeys({"mass", MetadataFilterWidget::cGeometricInformationKey});
  // A second load replaces the boxes and their line.
  for (int load = 0; load < 2; ++load) {
    dialog.initializeFilterWidget();
    EXPECT_EQ(layoutOrder(dialog), (QStringList{"Geometric information", "Length", "Mass", "-", "Zone", "Zone length"}));
  }
  // Counts the children and not the dialog's own list: boxes of the first load that were merely
  // dropped from that list would make this ten.
  EXPECT_EQ(dialog.findChildren<QCheckBox*>().size(), 5);
  QStringList keys;
  QStringList checked;
  for (const QCheckBox* box : dialog.getCheckBoxes()) {
    // This property carries the key that goes into the settings; the text of the box is for the
    // reader alone. The geometric box has a key of its own, which no dictionary record provides.
    keys << box->property("virtualKey").toString();
    if (box->isChecked()) checked << box->text();
    EXPECT_EQ(box->property("class").toString(), "classicCheckbox");
  }
  EXPECT_EQ(keys, (QStringList{"..Geometric Information", "len", "mass", "zone", "zlen"}));
  EXPECT_EQ(checked, (QStringList{"Geometric information", "Mass"}));
}

TEST_F(MetadataFilterWidgetTest, SearchShowsTheBoxesHoldingTheTextInAnyCase) {
  MetadataFilterWidget dialog(nullptr);
  dialog.initializeFilterWidget();
  auto* search = dialog.findChild<QLineEdit*>("lineEdit");
  // The text may stand anywhere in the label: "len" finds "Length" and also "Zone length". The
  // rows run on one dialog, so the empty text at the end has to bring back what "nothing" hid.
  const struct {
    const char* typed;
    QStringList shown;
  } cases[] = {
      {"len", {"Length", "Zone length"}},
      {"ZONE", {"Zone", "Zone length"}},
      {"nothing", {}},
      {"", {"Geometric information", "Length", "Mass", "Zone", "Zone length"}},
  };
  for (const auto& c : cases) {
    // setText emits textChanged but not textEdited, so the search has to follow the former for
    // this to work.
    search->setText(c.typed);
    EXPECT_EQ(texts(dialog, true), c.shown) << c.typed;
  }
  // The button searches with the field's text as well.
  search->blockSignals(true);
  // With the signals blocked the boxes stay as the last case left them, all five shown, so
  // narrowing them to "Mass" can be the button's work alone.
  search->setText("mass");
  search->blockSignals(false);
  dialog.findChild<QPushButton*>("searchButton")->click();
  EXPECT_EQ(texts(dialog, true), QStringList{"Mass"});
}

// A label is the dictionary's text: its ampersand is shown and searched,
// never made the box's shortcut letter.
TEST_F(MetadataFilterWidgetTest, AnAmpersandOfALabelIsShownNotAShortcut) {
  mDictionary.add("rd", "R&D cost", 7);
  MetadataFilterWidget dialog(nullptr);
  dialog.initializeFilterWidget();
  const QCheckBox* rd = nullptr;
  // Found by its key, because a button shows an ampersand when it is doubled in the text, so the
  // text need not equal the label.
  for (const QCheckBox* candidate : dialog.getCheckBoxes())
    if (candidate->property("virtualKey") == "rd") rd = candidate;
  ASSERT_NE(rd, nullptr);
  // A text of "R&D cost" set unchanged would yield a shortcut on D here; a doubled ampersand
  // yields none.
  EXPECT_TRUE(QKeySequence::mnemonic(rd->text()).isEmpty()) << rd->text().toStdString();
  dialog.findChild<QLineEdit*>("lineEdit")->setText("r&d");
  QStringList shown;
  for (const QCheckBox* box : dialog.getCheckBoxes())
    if (!box->isHidden()) shown << box->property("virtualKey").toString();
  // The search has to compare with the label: "r&d" is not contained in a doubled "R&&D cost".
  EXPECT_EQ(shown, QStringList{"rd"});
}

TEST_F(MetadataFilterWidgetTest, EveryClickWritesTheKeysInBoxOrderAndDropsThoseWithoutABox) {
  MetadataFilterWidget dialog(nullptr);
  dialog.initializeFilterWidget();
  int changes = 0;
  QObject::connect(&mSettings, &kv::client::SessionSettingsModel::filteredIdCardKeysChanged, [&] { ++changes; });
  box(dialog, "Zone")->click();
  EXPECT_EQ(mSettings.getFilteredIdCardKeys(), QStringList{"zone"});
  box(dialog, "Length")->click();
  // Zone was clicked first and Length second, but the stored order is that of the boxes.
  EXPECT_EQ(mSettings.getFilteredIdCardKeys(), (QStringList{"len", "zone"}));
  EXPECT_EQ(changes, 2);
  // A key from a row's menu for an attribute without a box, and a hidden
  // one: the boxes follow, the next click drops both.
  mSettings.setFilteredIdCardKeys({"len", "zone", "ghost", "secret"});
  EXPECT_TRUE(box(dialog, "Length")->isChecked());
  box(dialog, "Mass")->click();
  // A click writes the list anew from the ticked boxes and does not edit the stored one. "ghost"
  // and "secret" have no box to speak for them, so they vanish, while len and zone stay and mass
  // joins between them.
  EXPECT_EQ(mSettings.getFilteredIdCardKeys(), (QStringList{"len", "mass", "zone"}));
  // Showing the dialog reads the keys, writing none.
  mSettings.setFilteredIdCardKeys({"mass"});
  // Read after the call above, which raises the counter itself.
  const int before = changes;
  dialog.show();
  EXPECT_EQ(changes, before);
  EXPECT_TRUE(box(dialog, "Mass")->isChecked());
  EXPECT_FALSE(box(dialog, "Length")->isChecked());
}

// Through the panel's filter button: the dialog runs modally; CANCEL and
// the close button give the keys of before back, OK keeps the clicks.
TEST_F(MetadataFilterWidgetTest, PanelRestoresTheKeysWhenTheDialogIsCancelled) {
  // Declared before the panel, so the pool exists while the panel is built and until it is gone.
  kv::client::WidgetBuilder builder(nullptr, nullptr);
  kv::client::FullIdCardWidget panel(nullptr);
  auto* filter = panel.findChild<QPushButton*>("filterButton");
  ASSERT_TRUE(filter->isEnabled());
  MetadataFilterWidget* dialog = panel.getFilterDialog();
  // No build is loaded in this test, so the boxes are made by hand.
  dialog->initializeFilterWidget();
  // Each case starts from "mass" alone and makes the same two clicks, so the button is all that
  // decides the result.
  const struct {
    const char* button;
    QStringList after;
  } cases[] = {
      {"cancelButton", {"mass"}},
      {"closeButton", {"mass"}},
      {"okButton", {"len", "mass", "zone"}},
  };
  for (const auto& c : cases) {
    mSettings.setFilteredIdCardKeys({"mass"});
    bool ran = false;
    // The click on the filter button does not return until the modal dialog is closed. This timer
    // fires inside the dialog's event loop and plays the user there.
    QTimer::singleShot(0, [&] {
      ran = dialog->isVisible();
      box(*dialog, "Zone")->click();
      box(*dialog, "Length")->click();
      // The clicks reach the settings while the dialog is still open. Cancelling therefore has to
      // put the old keys back; leaving them unsaved is not an option.
      EXPECT_EQ(mSettings.getFilteredIdCardKeys(), (QStringList{"len", "mass", "zone"}));
      dialog->findChild<QPushButton*>(c.button)->click();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If the clicked button fails to close the dialog, this ends the modal loop after ten seconds,
    // so the test fails and does not hang.
    QObject::connect(&watchdog, &QTimer::timeout, dialog, &QDialog::reject);
    watchdog.start(10000);
    filter->click();
    EXPECT_TRUE(ran) << c.button;
    // A single-shot timer is active until it fires, so an inactive one means that it closed the
    // dialog.
    EXPECT_TRUE(watchdog.isActive()) << c.button << ": the dialog was not closed by the test";
    EXPECT_EQ(mSettings.getFilteredIdCardKeys(), c.after) << c.button;
  }
}

// In the started plug-in, which loads the run's synthetic build, the
// identity-card panel's dialog holds the boxes of the build's dictionary.
TEST(LumerisPluginFavouriteFields, ThePanelsDialogIsBuiltAtTheBuildLoad) {
  lumerisplugintest::StartedViewer v;
  ASSERT_TRUE(v.ok);
  ASSERT_NE(v.plugin->getDMUInfo(), nullptr) << "no build loaded";
  kv::client::KevraneWidget* widget = v.plugin->editKevraneWidget();
  ASSERT_NE(widget, nullptr);
  ASSERT_NE(widget->getIdCardManager(), nullptr);
  kv::client::FullIdCardWidget* panel = widget->getIdCardManager()->getPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->findChild<QPushButton*>("filterButton")->isEnabled());
  MetadataFilterWidget* dialog = panel->getFilterDialog();
  // Asks the source the plug-in itself has set, for the application of this viewer, so the
  // expected list comes from the same dictionary as the boxes.
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(&v.viewer);
  ASSERT_NE(neighbours.dictionary, nullptr);
  // The geometric box leads the list without being in the dictionary; the attributes that are not
  // hidden follow in dictionary order.
  QStringList expected{"Geometric information"};
  for (const auto& attribute : neighbours.dictionary->getDictionnary())
    if (!attribute.mHide) expected << attribute.mLabel;
  EXPECT_EQ(texts(*dialog), expected);
  // Another load builds them anew.
  emit v.plugin->dmuLoaded();
  // The same list, not one twice as long: the boxes of the earlier load are replaced.
  EXPECT_EQ(texts(*dialog), expected);
}

} // namespace
