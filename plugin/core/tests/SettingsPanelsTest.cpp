// The options dialog's pages, offscreen on temporary INI files, without an
// application: nothing is handed to a running engine.
#include <LumerisPlugin/AnnotationSettingsPanel.h>
#include <LumerisPlugin/GeneralSettingsPanel.h>
#include <LumerisPlugin/HostResources.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/RendererSettingsPanel.h>

#include <KalControlCenter/KalControlCenter.h>
#include <KalControlCenter/kalSpinBox.h>
#include <qzGlView/qzComboBox.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr std::int64_t kGiB = 1073741824;

// The declared settings, each stored with its default, in a fresh file.
class SettingsPages : public ::testing::Test {
protected:
  // The defaults live in static state shared by the tests, so leftovers are cleared first. They
  // must be declared before the loop copies them, since a page opened on a store without them
  // would report modifications at once.
  void SetUp() override {
    kal::KalControlCenter::ClearSettingsValues();
    kal::KalControlCenter::InitDefaultSettingsValues(QStringLiteral("SettingsPagesTest"));
    // The plug-in is a temporary: what it declares stays in KalControlCenter after it is gone.
    kv::KevranePlugin().declareDefaultSettings();
    for (const auto& [key, entry] : kal::KalControlCenter::GetDefaultSettingsValues())
      settings.setValue(key, entry.first);
  }
  void TearDown() override {
    kal::KalControlCenter::ClearSettingsValues();
    // The RAM size is static as well. Setting it to 0 keeps one test's made-up machine from
    // reaching the next.
    kv::HostResources::setInstalledRamBytes(0);
  }
  // Takes the page as an argument because each test builds its own. A missing widget is reported
  // by name and comes back as null.
  template <class tWidget> static tWidget* child(QWidget& page, const char* name) {
    auto* widget = page.findChild<tWidget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // The order of these two members matters: the settings need the folder's path when they are
  // built, and being destroyed first they write their file while the folder still exists.
  QTemporaryDir folder;
  QSettings settings{folder.filePath(QStringLiteral("Settings.ini")), QSettings::IniFormat};
};

// Runs action on the modal widget that the next call opens.
void onNextModal(std::function<void(QWidget*)> action) {
  // Only queues the action, so it has to be called before the statement that opens the dialog and
  // blocks. The action is copied because this function returns long before it runs. It receives
  // null if no modal widget is open by then.
  QTimer::singleShot(0, [action] { action(QApplication::activeModalWidget()); });
}

TEST_F(SettingsPages, TheLoaderMemoryFollowsTheInstalledRam) {
  // The maximum is the RAM in MB less 1024, but at least 512. 1024 - 1024 = 0 gives 512, 1536 -
  // 1024 = 512 is just the floor, 1537 - 1024 = 513 is the first value above it, and 16384 - 1024
  // = 15360.
  const struct {
    std::int64_t ram;
    int maximum;
  } cases[] = {{kGiB, 512}, {1536 * 1048576LL, 512}, {1537 * 1048576LL, 513}, {16 * kGiB, 15360}};
  for (const auto& c : cases) {
    kv::HostResources::setInstalledRamBytes(c.ram);
    // The page is not filled here, so its range comes from the constructor. The RAM size must be
    // set before the page is built.
    kv::client::RendererSettingsPanel panel(nullptr, settings);
    auto* box = child<kal::kalSpinBox>(panel, "maxCPU3DSpinBox");
    EXPECT_EQ(box->minimum(), 128);
    EXPECT_EQ(box->maximum(), c.maximum) << c.ram;
  }
}

TEST_F(SettingsPages, TheDisplayPageShowsStoredFiguresInItsUnits) {
  // With 16 GiB the loader box goes up to 15360. On a machine of 1 GiB it would end at 512, and
  // the default of 768 could not be shown.
  kv::HostResources::setInstalledRamBytes(16 * kGiB);
  kv::client::RendererSettingsPanel panel(nullptr, settings);
  panel.initializePanelWidgets();
  EXPECT_EQ(child<kal::kalSpinBox>(panel, "maxCPU3DSpinBox")->value(), 768);
  EXPECT_EQ(child<kal::kalSpinBox>(panel, "maxGPUSPinBox")->value(), 1024);
  EXPECT_EQ(child<kal::kalSpinBox>(panel, "maxTrianglesSpinBox")->value(), 24);
  EXPECT_EQ(child<QSpinBox>(panel, "maxNoTrianglesSoftSpinBox")->value(), 3000);
  EXPECT_EQ(child<qz::qzComboBox>(panel, "dynamicProfileCombo")->currentText(), "Standard");
  EXPECT_FALSE(panel.hasModifications());
  EXPECT_FALSE(panel.hasNonDefaultValues());
  // The result tells whether a restart is needed, not whether the values were stored, so false is
  // the normal answer here.
  EXPECT_FALSE(panel.applySettings());

  // Not a whole number of millions: shown rounded down, so modified at once,
  // and applying stores what is shown.
  settings.setValue(QStringLiteral("Resources/MaxTriangleCount"), 24500000);
  panel.initializePanelWidgets();
  // 24500000 / 1000000 is shown as 24, which stands for 24000000. That differs from the stored
  // count, although nobody has edited the box.
  EXPECT_EQ(child<kal::kalSpinBox>(panel, "maxTrianglesSpinBox")->value(), 24);
  EXPECT_TRUE(panel.hasModifications());
  EXPECT_FALSE(panel.applySettings());
  EXPECT_EQ(settings.value(QStringLiteral("Resources/MaxTriangleCount")).toULongLong(), 24000000u);
  EXPECT_FALSE(panel.hasModifications());

  // Profile 0 ("Disabled") is a value of its own.
  settings.setValue(QStringLiteral("Resources/DynamicModelProfile"), 0);
  panel.initializePanelWidgets();
  EXPECT_EQ(child<qz::qzComboBox>(panel, "dynamicProfileCombo")->currentText(), "Disabled");
  EXPECT_FALSE(panel.hasModifications());
}

TEST_F(SettingsPages, TheGroundSwitchGatesTheBackgroundColour) {
  settings.setValue(QStringLiteral("backgroundColor"), QStringLiteral("#102030"));
  kv::client::RendererSettingsPanel panel(nullptr, settings);
  panel.initializePanelWidgets();
  auto* ground = child<QCheckBox>(panel, "mCheckBoxGround");
  auto* row = child<QFrame>(panel, "backgroundColorFrame");
  auto* button = child<QPushButton>(panel, "backgroundColorButton");
  ASSERT_TRUE(ground->isChecked());
  EXPECT_FALSE(row->isEnabled());
  // While the row is disabled the button wears a fixed grey instead of the stored #102030. The
  // stored colour is kept and comes back when the ground is switched off.
  EXPECT_TRUE(button->styleSheet().contains("#373737"));

  QSignalSpy changes(&panel, SIGNAL(stateChanged()));
  ground->click();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(row->isEnabled());
  // Compared as a whole string, so even a change of spacing or punctuation in the style sheet
  // fails here.
  EXPECT_EQ(button->styleSheet(), "QPushButton { background-color: #102030 };");
  EXPECT_TRUE(panel.hasModifications());
  ground->click();
  EXPECT_FALSE(row->isEnabled());
  EXPECT_TRUE(button->styleSheet().contains("#373737"));
  // Two clicks lead back to the stored state, and the page then counts as unmodified although it
  // has signalled changes.
  EXPECT_FALSE(panel.hasModifications());

  // A cancelled chooser keeps the colour: a change is told, none is found.
  ground->click();
  // Drops the signal of the ground click just above, so that the count below belongs to the
  // chooser alone.
  changes.clear();
  // Queued before the click, which blocks until the chooser is closed.
  onNextModal([](QWidget* dialog) {
    ASSERT_NE(dialog, nullptr);
    static_cast<QDialog*>(dialog)->reject();
  });
  button->click();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(button->styleSheet(), "QPushButton { background-color: #102030 };");
}

TEST_F(SettingsPages, OnlyANewEngineTypeNeedsARestart) {
  kv::client::RendererSettingsPanel panel(nullptr, settings);
  panel.initializePanelWidgets();
  auto* software = child<QPushButton>(panel, "softwareButton");
  auto* hardware = child<QPushButton>(panel, "hardwareButton");
  // The page is never shown, so isVisible() would be false for every frame. isVisibleTo() tells
  // whether the frame would appear if the page did.
  EXPECT_TRUE(panel.findChild<QFrame*>("performanceGPU")->isVisibleTo(&panel));
  EXPECT_FALSE(panel.findChild<QFrame*>("performanceCPU")->isVisibleTo(&panel));

  software->click();
  EXPECT_TRUE(panel.findChild<QFrame*>("performanceCPU")->isVisibleTo(&panel));
  EXPECT_FALSE(panel.findChild<QFrame*>("backgroundShowFrame")->isVisibleTo(&panel));
  // Without the ground the colour is always editable.
  EXPECT_TRUE(child<QFrame>(panel, "backgroundColorFrame")->isEnabled());
  child<QRadioButton>(panel, "contouringEdges")->click();
  // True because the stored engine changes from the hardware one to "software". The contouring
  // choice is written along with it: edges means contouring enabled with the fast mode off.
  EXPECT_TRUE(panel.applySettings());
  EXPECT_EQ(settings.value(QStringLiteral("engine")).toString(), "software");
  EXPECT_TRUE(settings.value(QStringLiteral("SoftRenderer/contouringEnabled")).toBool());
  EXPECT_FALSE(settings.value(QStringLiteral("SoftRenderer/contouringFastMode")).toBool());

  // The same engine again, other values changed: no restart.
  child<QSpinBox>(panel, "noThreadsSpinBox")->setValue(9);
  // The engine is compared with the one applied just before, so "software" is no longer new and
  // the thread count alone asks for nothing.
  EXPECT_FALSE(panel.applySettings());
  EXPECT_EQ(settings.value(QStringLiteral("SoftRenderer/noThreads")).toInt(), 9);

  hardware->click();
  // Going back to the engine that the page showed first still asks for a restart, since the
  // comparison is with the last stored value. The cache folder behaves differently, see its own
  // test.
  EXPECT_TRUE(panel.applySettings());
  EXPECT_EQ(settings.value(QStringLiteral("engine")).toString(), "deferred");
}

TEST_F(SettingsPages, TheDisplayPageResetsToTheDeclaredDefaultsWithoutWriting) {
  kv::HostResources::setInstalledRamBytes(16 * kGiB);
  // These values are chosen to differ from the defaults expected below, for example 1024 against
  // 768 for the loader memory, so a control that the reset skips is noticed. The 16 GiB set above
  // leaves room for 1024.
  const QVariantMap stored{{"deferred/useFXAA", false}, {"deferred/useSSAO", true}, {"deferred/useED", true},
                           {"deferred/hardwareInstancing", false}, {"deferred/uniformBackground", true},
                           {"backgroundColor", "#102030"}, {"Resources/MaxCPUMemoryMB", 1024},
                           {"Resources/MaxGPUMemoryMB", 2048}, {"Resources/MaxTriangleCount", 30000000},
                           {"Resources/DynamicModelProfile", 2}, {"SoftRenderer/contouringEnabled", true},
                           {"SoftRenderer/noThreads", 8}, {"SoftRenderer/maxNoLoadedTriangles", 5000000},
                           {"SoftRenderer/maxNoLoadedInstances", 20000}, {"engine", "software"}};
  for (auto it = stored.begin(); it != stored.end(); ++it) settings.setValue(it.key(), it.value());
  kv::client::RendererSettingsPanel panel(nullptr, settings);
  panel.initializePanelWidgets();
  ASSERT_TRUE(panel.hasNonDefaultValues());
  QSignalSpy changes(&panel, SIGNAL(stateChanged()));
  panel.resetToDefaults();
  // Several controls change in one reset, and the number of signals is deliberately left open
  // here.
  EXPECT_GE(changes.count(), 1);
  EXPECT_FALSE(panel.hasNonDefaultValues());
  EXPECT_TRUE(child<QCheckBox>(panel, "deferredFXAACheckBox")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(panel, "deferredSSAOCheckBox")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(panel, "deferredEDCheckBox")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(panel, "wireframeCheckBox")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(panel, "hardwareInstancingCheckBox")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(panel, "mCheckBoxGround")->isChecked());
  EXPECT_TRUE(child<QPushButton>(panel, "hardwareButton")->isChecked());
  EXPECT_EQ(child<kal::kalSpinBox>(panel, "maxCPU3DSpinBox")->value(), 768);
  EXPECT_EQ(child<kal::kalSpinBox>(panel, "maxGPUSPinBox")->value(), 1024);
  EXPECT_EQ(child<kal::kalSpinBox>(panel, "maxTrianglesSpinBox")->value(), 24);
  EXPECT_EQ(child<qz::qzComboBox>(panel, "dynamicProfileCombo")->currentText(), "Standard");
  EXPECT_TRUE(child<QRadioButton>(panel, "contouringNone")->isChecked());
  EXPECT_EQ(child<QSpinBox>(panel, "noThreadsSpinBox")->value(), 4);
  EXPECT_EQ(child<QSpinBox>(panel, "maxNoTrianglesSoftSpinBox")->value(), 3000);
  EXPECT_EQ(child<QSpinBox>(panel, "maxNoInstancesSoftSpinBox")->value(), 10000);
  // Shown, not written.
  for (auto it = stored.begin(); it != stored.end(); ++it)
    EXPECT_EQ(settings.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
  // Reads the stored values back, which also shows that the reset left them alone: the page
  // returns to "software" and has nothing to apply.
  EXPECT_TRUE(panel.cancelModifications());
  EXPECT_TRUE(child<QPushButton>(panel, "softwareButton")->isChecked());
  EXPECT_FALSE(panel.hasModifications());
}

TEST_F(SettingsPages, TheOrientationPolicyIsStoredAsItsWord) {
  // SetUp() stored the default under this key, so it must be removed to get the case of a missing
  // one.
  settings.remove(QStringLiteral("Annotation/orientationPolicy"));
  kv::client::AnnotationSettingsPanel panel(nullptr, settings);
  auto* combo = child<qz::qzComboBox>(panel, "mComboBoxOrientationPolicy");
  QSignalSpy changes(&panel, SIGNAL(stateChanged()));
  // A missing key shows "Automatic", which differs from the empty text.
  panel.initializePanelWidgets();
  EXPECT_EQ(panel.getOrientationPolicy(), "Automatic");
  EXPECT_TRUE(panel.hasModifications());
  // The two questions have different references. hasModifications() looks at the stored text,
  // empty here, while hasNonDefaultValues() looks at the declared default, "Automatic".
  EXPECT_FALSE(panel.hasNonDefaultValues());

  settings.setValue(QStringLiteral("Annotation/orientationPolicy"), QStringLiteral("Billboard"));
  EXPECT_TRUE(panel.cancelModifications());
  EXPECT_EQ(panel.getOrientationPolicy(), "Billboard");
  // Filling the page and cancelling are silent, even though the second moved the box from
  // "Automatic" to "Billboard". Code that needs to react to them gets no signal.
  EXPECT_EQ(changes.count(), 0);
  panel.resetToDefaults();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(panel.getOrientationPolicy(), "Automatic");
  EXPECT_EQ(settings.value(QStringLiteral("Annotation/orientationPolicy")).toString(), "Billboard");
  // The page already shows the default, so a second reset changes nothing and the count stays at
  // 1.
  panel.resetToDefaults();
  EXPECT_EQ(changes.count(), 1);

  // A translated entry text still stores the word.
  combo->setItemText(2, QStringLiteral("Verrouiller"));
  // The word is found by the entry's position and not by its text: index 2 is stored as "Lock"
  // although the box reads "Verrouiller".
  combo->setCurrentIndex(2);
  EXPECT_EQ(changes.count(), 2);
  EXPECT_FALSE(panel.applySettings());
  EXPECT_EQ(settings.value(QStringLiteral("Annotation/orientationPolicy")).toString(), "Lock");
  EXPECT_FALSE(panel.hasModifications());
  // An unknown word selects "Automatic".
  panel.selectOrientationPolicy(QStringLiteral("lock"));
  // The match is case-sensitive: "lock" is not "Lock", so the selection falls from index 2 to 0.
  EXPECT_EQ(combo->currentIndex(), 0);
}

struct CachePage {
  // The page gets a fixed width and is really shown, because the folder button shortens its text
  // to the room it has.
  explicit CachePage(QSettings& settings) : panel(nullptr, settings) {
    panel.resize(400, 200);
    panel.initializePanelWidgets();
    panel.show();
  }
  QPushButton* button() { return panel.findChild<QPushButton*>(QStringLiteral("databaseButton")); }
  QSpinBox* size() { return panel.findChild<QSpinBox*>(QStringLiteral("databaseSpinBox")); }
  // Clicks the folder button and answers the chooser with folder, or
  // cancels it when folder is empty.
  void choose(const QString& folder) {
    // The folder is captured by value, as the lambda runs later, inside the chooser's own loop.
    onNextModal([folder](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      if (folder.isEmpty()) return dialog->reject();
      dialog->setDirectory(folder);
      dialog->selectFile(folder);
      // accept() is protected in QFileDialog, so it is called by name through the meta-object.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    // Returns only when the chooser has been answered, so callers can check the page straight
    // away.
    button()->click();
  }
  kv::client::GeneralSettingsPanel panel;
};

TEST_F(SettingsPages, TheCacheFolderNeedsARestartTheSizeDoesNot) {
  const QString initial = folder.filePath(QStringLiteral("initial"));
  const QString other = folder.filePath(QStringLiteral("other"));
  // Both folders are created so that the chooser can enter and accept them.
  ASSERT_TRUE(QDir().mkpath(initial) && QDir().mkpath(other));
  settings.setValue(QStringLiteral("DBCache/cacheDirectory"), initial);
  CachePage page(settings);
  QSignalSpy changes(&page.panel, SIGNAL(stateChanged()));
  EXPECT_EQ(page.size()->value(), 4096);
  EXPECT_EQ(page.button()->toolTip(), initial);
  EXPECT_FALSE(page.panel.hasModifications());

  page.size()->setValue(2048);
  page.size()->setValue(2058);
  // One signal for each new value of the box. The size is stored by applying, and the false result
  // means that it needs no restart.
  EXPECT_EQ(changes.count(), 2);
  EXPECT_FALSE(page.panel.applySettings());
  EXPECT_EQ(settings.value(QStringLiteral("DBCache/cacheSize")).toInt(), 2058);
  EXPECT_EQ(settings.value(QStringLiteral("DBCache/cacheDirectory")).toString(), initial);

  page.choose(QString());
  // A cancelled folder chooser sends no signal, unlike the colour chooser of the display page,
  // which sends one.
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(page.button()->toolTip(), initial);
  EXPECT_FALSE(page.panel.hasModifications());

  page.choose(other);
  EXPECT_EQ(changes.count(), 3);
  EXPECT_EQ(page.button()->toolTip(), other);
  EXPECT_TRUE(page.panel.applySettings());
  EXPECT_EQ(settings.value(QStringLiteral("DBCache/cacheDirectory")).toString(), other);
  // Back to the folder the running application uses: no restart.
  page.choose(initial);
  // The stored folder is "other" at this point, so initial is a change and is written. It still
  // needs no restart, because the restart question compares with the folder found when the page
  // was first filled, not with the last stored one.
  EXPECT_FALSE(page.panel.applySettings());
  EXPECT_EQ(settings.value(QStringLiteral("DBCache/cacheDirectory")).toString(), initial);
}

TEST_F(SettingsPages, TheCachePageShowsTheEndOfALongFolderAndResetsOnlyWhenNeeded) {
  // Over 300 characters cannot fit in a page 400 pixels wide, so the text has to be shortened. The
  // part that tells folders apart is at the end.
  const QString path = QStringLiteral("/data/") + QString(300, QLatin1Char('x')) + QStringLiteral("/the-cache-end");
  settings.setValue(QStringLiteral("DBCache/cacheDirectory"), path);
  settings.setValue(QStringLiteral("DBCache/cacheSize"), 5000000);
  CachePage page(settings);
  EXPECT_EQ(page.button()->toolTip(), path);
  // 0x2026 is the ellipsis character. It replaces the start of the path, while the tool tip keeps
  // the path whole.
  EXPECT_TRUE(page.button()->text().startsWith(QChar(0x2026)));
  EXPECT_TRUE(page.button()->text().endsWith(QStringLiteral("the-cache-end")));
  // Shown clamped to the box's range: a modification at once.
  EXPECT_EQ(page.size()->value(), 1000000);
  EXPECT_TRUE(page.panel.hasModifications());

  QSignalSpy changes(&page.panel, SIGNAL(stateChanged()));
  page.panel.resetToDefaults();
  // The folder and the size are both reset, yet a single signal is sent for the two.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(page.size()->value(), 4096);
  EXPECT_EQ(page.button()->toolTip(), kal::KalControlCenter::GetDefaultSettingsValue("DBCache/cacheDirectory"));
  EXPECT_EQ(settings.value(QStringLiteral("DBCache/cacheDirectory")).toString(), path);
  page.panel.resetToDefaults();
  // Nothing is left to reset, so no signal follows. The cancel below is silent too, although it
  // brings back the long folder.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(page.panel.cancelModifications());
  EXPECT_EQ(page.button()->toolTip(), path);
  EXPECT_EQ(changes.count(), 1);
}

} // namespace
