// The geometric, metadata and post-process settings panels over real
// profiles and TaskCore's test export services (plug-in operations empty).

#include <LumerisWidgets/GeometricSettings.h>
#include <LumerisWidgets/MetadataSettings.h>
#include <LumerisWidgets/PostProcessSettings.h>

#include "ExportTestSupport.h"

#include <qzGlView/qzComboBox.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include <climits>

namespace {

using kv::client::GeometricProfilModel;
using kv::client::MetadataProfilModel;

// Looks a control up by its object name. A missing one is reported under that name, which tells a
// renamed control from a wrong value.
template <class T> T* Child(QWidget* panel, const char* name) {
  T* child = panel->findChild<T*>(QString::fromLatin1(name));
  EXPECT_TRUE(child) << name;
  return child;
}

// The services are declared before the panel, so they are still there when the panel is destroyed.
// Initialisation comes before any profile is applied.
class GeometricSettingsTest : public ::testing::Test {
protected:
  void SetUp() override { mPanel.initializeGeometricSettings(nullptr, &mServices); }
  qz::qzComboBox* mode() { return Child<qz::qzComboBox>(&mPanel, "simplificationComboBox"); }

  exporttest::TestExportServices mServices;
  kv::client::GeometricSettings mPanel;
};

TEST_F(GeometricSettingsTest, SimplificationShownAndWrittenBack) {
  struct Case {
    float stored;
    int mode;
    int shown;
    float written;
  };
  // One stored number covers three modes. Between 0 and 1 it is a ratio shown in percent, 0.5 as
  // 50; from 1 on it is a triangle count, cut to a whole number, 120000.7 to 120000; zero and
  // below mean none and are written back as 0. The shown value of -1 is not compared.
  const Case cases[] = {
      {0.5f, 1, 50, 0.5f},  {1.0f, 2, 1, 1.0f},  {120000.7f, 2, 120000, 120000.0f},
      {-1.0f, 0, -1, 0.0f}, {0.0f, 0, -1, 0.0f},
  };
  for (const Case& c : cases) {
    GeometricProfilModel profile;
    profile.setSimplification(c.stored);
    mPanel.applyModel(profile);
    EXPECT_EQ(mode()->currentIndex(), c.mode) << c.stored;
    if (c.mode == 1) {
      EXPECT_EQ(Child<QSlider>(&mPanel, "simplificationSlider")->value(), c.shown);
      EXPECT_EQ(Child<QLabel>(&mPanel, "percentageLabel")->text(),
                QStringLiteral("%1 %").arg(c.shown));
    } else if (c.mode == 2) {
      EXPECT_EQ(Child<QSpinBox>(&mPanel, "triMaxSpinBox")->value(), c.shown);
    }
    // A fresh profile, so the value compared comes from the panel and not from the profile that
    // was shown.
    GeometricProfilModel written;
    mPanel.applyModification(&written);
    EXPECT_FLOAT_EQ(written.getSimplification(), c.written) << c.stored;
  }

  // Here the mode is chosen in the panel instead of following from a profile; 5 percent has to
  // arrive as 0.05.
  mode()->setCurrentIndex(1);
  Child<QSlider>(&mPanel, "simplificationSlider")->setValue(5);
  GeometricProfilModel ratio;
  mPanel.applyModification(&ratio);
  EXPECT_FLOAT_EQ(ratio.getSimplification(), 0.05f);

  mode()->setCurrentIndex(2);
  auto* spin = Child<QSpinBox>(&mPanel, "triMaxSpinBox");
  // A spin box stops at 99 unless its range is widened, and would quietly clamp a larger count.
  spin->setValue(INT_MAX);
  EXPECT_EQ(spin->value(), INT_MAX);
}

TEST_F(GeometricSettingsTest, FormatNamingAndReadOnly) {
  GeometricProfilModel profile;
  profile.setFormatName("Format_3D_OBJ");
  profile.setNodeNaming(2);
  mPanel.applyModel(profile);
  EXPECT_EQ(Child<qz::qzComboBox>(&mPanel, "formatComboBox")->currentData().toByteArray(),
            QByteArray("Format_3D_OBJ"));
  EXPECT_FALSE(Child<QCheckBox>(&mPanel, "namingCheckBox")->isChecked());
  // Set to 1 after the panel has read 2, so the 0 found below must have been written by the
  // unchecked box.
  profile.setNodeNaming(1);
  mPanel.applyModification(&profile);
  EXPECT_EQ(profile.getNodeNaming(), 0u);
  EXPECT_EQ(profile.getFormatName(), QByteArray("Format_3D_OBJ"));

  // A format missing from the list leaves the box without a selection instead of falling back to
  // another entry.
  GeometricProfilModel unknown;
  unknown.setFormatName("Format_3D_NONE");
  mPanel.applyModel(unknown);
  EXPECT_EQ(Child<qz::qzComboBox>(&mPanel, "formatComboBox")->currentIndex(), -1);

  GeometricProfilModel locked;
  locked.setFormatName("Format_3D_JT");
  locked.setSimplification(0.25f);
  locked.setReadOnly(true);
  // The panel now shows another format and another mode than the locked profile holds, so any
  // write into that profile would be noticed.
  mPanel.applyModel(profile);
  mode()->setCurrentIndex(2);
  mPanel.applyModification(&locked);
  EXPECT_EQ(locked.getFormatName(), QByteArray("Format_3D_JT"));
  EXPECT_FLOAT_EQ(locked.getSimplification(), 0.25f);
  mPanel.applyModel(locked);
  EXPECT_FALSE(Child<QWidget>(&mPanel, "geometryFrame")->isEnabled());
}

TEST(GeometricSettingsSignals, InitialisationEmitsOnceApplyModelNever) {
  exporttest::TestExportServices services;
  kv::client::GeometricSettings panel;
  // Connected before initialisation, so the one signal sent at its end is counted. Applying a
  // profile stays silent although it changes the controls.
  QSignalSpy changes(&panel, &kv::client::GeometricSettings::stateChanged);
  panel.initializeGeometricSettings(nullptr, &services);
  EXPECT_EQ(changes.count(), 1);
  GeometricProfilModel profile;
  profile.setFormatName("Format_3D_GLTF");
  profile.setSimplification(0.3f);
  panel.applyModel(profile);
  EXPECT_EQ(changes.count(), 1);
  // The profile's 0.3 put the slider at 30, so 40 is a real change and is told once.
  Child<QSlider>(&panel, "simplificationSlider")->setValue(40);
  EXPECT_EQ(changes.count(), 2);
}

TEST(MetadataSettingsTest, SwitchFormatAndReadOnly) {
  exporttest::TestExportServices services;
  kv::client::MetadataSettings panel;
  panel.initializeMetadataSettings(nullptr, &services, false);
  // Connected after initialisation, whose own signals are therefore not part of the count.
  QSignalSpy changes(&panel, &kv::client::MetadataSettings::stateChanged);
  MetadataProfilModel profile;
  const QByteArray format = MetadataProfilModel::GetExtensions().value(0);
  profile.setFormatName(format);
  panel.applyModel(profile, true);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_TRUE(panel.isExportingMetadata());
  EXPECT_TRUE(Child<QWidget>(&panel, "metadataContainer")->isEnabled());
  EXPECT_TRUE(Child<QCheckBox>(&panel, "exportMetadataCheck")->isHidden());

  // The box is hidden in this setup but still decides: clearing it disables the container and is
  // told as a change.
  Child<QCheckBox>(&panel, "exportMetadataCheck")->setChecked(false);
  EXPECT_FALSE(Child<QWidget>(&panel, "metadataContainer")->isEnabled());
  EXPECT_EQ(changes.count(), 1);
  // Passed by reference and starting as true, so the false has to come from the panel. The format
  // is written even while the export is off.
  bool exporting = true;
  MetadataProfilModel written;
  panel.applyModification(&written, exporting);
  EXPECT_FALSE(exporting);
  EXPECT_EQ(written.getFormatName(), format);

  MetadataProfilModel locked;
  locked.setReadOnly(true);
  // The panel still says no export. A read-only profile must keep it from changing the caller's
  // flag as well as the profile.
  exporting = true;
  panel.applyModification(&locked, exporting);
  EXPECT_TRUE(exporting);
}

/// Answers the program picker with a fixed path, or cancels with an empty
/// one, instead of opening the dialog.
class TestPostProcessSettings : public kv::client::PostProcessSettings {
public:
  QString mAnswer;
  QString mFilter;
  QString mFolder;

protected:
  // Keeps the folder and filter of the latest call, so the tests can check what the dialog would
  // have been opened with.
  QString chooseProgram(const QString&, const QString& folder, const QString& filter) override {
    mFolder = folder;
    mFilter = filter;
    return mAnswer;
  }
};

TEST(PostProcessSettingsTest, ShowsWritesAndPicksAProgram) {
  TestPostProcessSettings panel;
  panel.initializePostProcessSettings(nullptr);
  QSignalSpy changes(&panel, &kv::client::PostProcessSettings::stateChanged);
  GeometricProfilModel profile;
  profile.setCommandLineTemplate(QStringLiteral("conv %o %s"));
  profile.setCommandLineResultExtension(QStringLiteral("stp"));
  panel.applyModel(profile);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(Child<QLineEdit>(&panel, "postProcessLineEdit")->text(), QStringLiteral("conv %o %s"));

  // Cancelled: nothing changes, nothing is told.
  Child<QPushButton>(&panel, "searchExePushButton")->click();
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(Child<QLineEdit>(&panel, "postProcessLineEdit")->text(), QStringLiteral("conv %o %s"));
  EXPECT_TRUE(panel.mFilter.endsWith(QStringLiteral("All files (*)")))
      << panel.mFilter.toStdString();

  // The chosen path replaces the whole old command. It is quoted because of its space, and the %s
  // argument is added behind it.
  panel.mAnswer = QStringLiteral("/opt/my tools/conv");
  Child<QPushButton>(&panel, "searchExePushButton")->click();
  EXPECT_EQ(Child<QLineEdit>(&panel, "postProcessLineEdit")->text(),
            QStringLiteral("\"/opt/my tools/conv\" %s"));
  EXPECT_GE(changes.count(), 1);

  // The extension is stored exactly as typed, with its surrounding blanks.
  Child<QLineEdit>(&panel, "postProcessExtLineEdit")->setText(QStringLiteral(" obj "));
  GeometricProfilModel written;
  panel.applyModification(&written);
  EXPECT_EQ(written.getCommandLineTemplate(), QStringLiteral("\"/opt/my tools/conv\" %s"));
  EXPECT_EQ(written.getCommandLineResultExtension(), QStringLiteral(" obj "));

  GeometricProfilModel locked;
  locked.setReadOnly(true);
  panel.applyModification(&locked);
  EXPECT_TRUE(locked.getCommandLineTemplate().isEmpty());

  // An empty command line starts the picker in the documents folder.
  Child<QLineEdit>(&panel, "postProcessLineEdit")->clear();
  // An empty answer cancels the picker again; only the folder it was called with matters here.
  panel.mAnswer.clear();
  Child<QPushButton>(&panel, "searchExePushButton")->click();
  EXPECT_FALSE(panel.mFolder.isEmpty());
}

} // namespace
