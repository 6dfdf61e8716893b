// The image settings panel over real profiles; the viewer it would ask for
// the engine type and the 3D view's size is answered by the test panel
// (an OpenGL or software engine, a 1600 x 900 view).

#include <LumerisWidgets/ImageSettings.h>

#include "ExportTestSupport.h"

#include <qzGlView/qzComboBox.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

using kv::client::ImageProfilModel;

// Replaces the three virtual hooks through which the panel asks for the engine, the view size and
// a colour, so the tests run with no viewer and no modal dialog.
class TestImageSettings : public kv::client::ImageSettings {
public:
  // 0 stands for the OpenGL engine and 1 for the software one.
  int mEngine = 0;
  // A default QColor is invalid, so until a test sets this, chooseColor hands back the colour it
  // was given.
  QColor mAnswer;

protected:
  int engineType() const override { return mEngine; }
  QSize viewSize() const override { return QSize(1600, 900); }
  QColor chooseColor(const QColor& initial) override {
    return mAnswer.isValid() ? mAnswer : initial;
  }
};

class ImageSettingsTest : public ::testing::Test {
protected:
  // The engine is set first so that it is already in place when the panel initialises.
  void init(bool locked, int engine = 0) {
    mPanel.mEngine = engine;
    mPanel.initializeImageSettings(nullptr, &mServices, locked);
  }
  template <class T> T* child(const char* name) {
    T* found = mPanel.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
  }
  // Returns an empty string when no error is up. isHidden() reads the widget's own hidden flag, so
  // it works although the panel is never shown; isVisible() would be false for every child here.
  QString error() {
    return child<QWidget>("errorFrame")->isHidden() ? QString()
                                                    : child<QLabel>("errorLabel")->text();
  }
  // Starts from a fresh profile, so nothing of the profile given to applyModel can reach the
  // result except through the panel.
  ImageProfilModel written() {
    ImageProfilModel profile;
    mPanel.applyModification(&profile);
    return profile;
  }

  // Declared before mPanel, which is given its address: members are destroyed in reverse order, so
  // the services outlive the panel.
  exporttest::TestExportServices mServices;
  TestImageSettings mPanel;
};

TEST_F(ImageSettingsTest, SoftwareEngineAlwaysWritesTheViewSize) {
  init(false, 1);
  ImageProfilModel profile;
  // High quality and resolution 3 are both requests the software engine overrides: the result has
  // high quality off, resolution 8 and the view's 1600 x 900.
  profile.setHighQuality(true);
  profile.setResolution(3);
  mPanel.applyModel(profile);
  EXPECT_TRUE(child<QWidget>("qualityFrame")->isHidden());
  EXPECT_FALSE(child<QCheckBox>("highQualityCheckBox")->isChecked());
  const ImageProfilModel out = written();
  EXPECT_FALSE(out.getHighQuality());
  EXPECT_EQ(out.getResolution(), 8);
  EXPECT_EQ(QSize(out.getWidth(), out.getHeight()), QSize(1600, 900));
  EXPECT_EQ(child<QLabel>("screenResolutionLabel")->text(), QStringLiteral("1600 x 900"));
  EXPECT_EQ(child<QLabel>("screenResolutionLabelLock")->text(), QStringLiteral("1600 x 900"));
}

TEST_F(ImageSettingsTest, ErrorLineForTransparency) {
  struct Case {
    int engine;
    const char* format;
    bool complete;
    QString message;
  };
  // The rows also fix which message wins. The last one is an incomplete PNG like the row before
  // it, yet engine 1 yields the software message and not the "DRAFT" one.
  const Case cases[] = {
      {0, "Format_Image_JPEG", true,
       QStringLiteral("The JPEG format doesn't support transparency.")},
      {0, "Format_Image_PNG", true, QString()},
      {0, "Format_Image_PNG", false,
       QStringLiteral("\"DRAFT\" screenshot doesn't support transparent background color.")},
      {1, "Format_Image_PNG", false,
       QStringLiteral(
           "Screenshot, in software mode, doesn't support transparent background color.")},
  };
  for (const Case& c : cases) {
    // The same panel is initialised again for each row, so a message left over from the previous
    // row would fail the next one.
    init(false, c.engine);
    ImageProfilModel profile;
    profile.setFormatName(c.format);
    profile.setHighQuality(c.complete);
    profile.setUseBackgroundColor(true);
    // Alpha 0 selects the transparent entry, index 2; the same colour with alpha 255 selects index
    // 1.
    profile.setBackgroundColor(QColor(10, 20, 30, 0));
    mPanel.applyModel(profile);
    EXPECT_EQ(child<qz::qzComboBox>("mComboBoxBackground")->currentIndex(), 2);
    EXPECT_EQ(error(), c.message) << c.format << " " << c.complete << " " << c.engine;
  }
}

TEST_F(ImageSettingsTest, BackgroundChoices) {
  init(false);
  ImageProfilModel profile;
  profile.setUseBackgroundColor(true);
  profile.setBackgroundColor(QColor(10, 20, 30, 255));
  mPanel.applyModel(profile);
  auto* background = child<qz::qzComboBox>("mComboBoxBackground");
  EXPECT_EQ(background->currentIndex(), 1);
  // Passing through the transparent entry must not cost the opaque colour its alpha: back at index
  // 1 it is still written with 255.
  background->setCurrentIndex(2);
  background->setCurrentIndex(1);
  EXPECT_EQ(written().getBackgroundColor(), QColor(10, 20, 30, 255));

  ImageProfilModel standard;
  standard.setUseBackgroundColor(false);
  // This colour must be ignored, because the profile doesn't use a background colour.
  standard.setBackgroundColor(QColor(1, 2, 3, 0));
  mPanel.applyModel(standard);
  EXPECT_EQ(background->currentIndex(), 0);
  const ImageProfilModel out = written();
  EXPECT_FALSE(out.getUseBackgroundColor());
  EXPECT_EQ(out.getBackgroundColor(), QColor(10, 20, 30, 255)); // the colour is kept

  mPanel.mAnswer = QColor(200, 0, 0);
  background->setCurrentIndex(1);
  child<QPushButton>("colorButton")->click();
  EXPECT_EQ(written().getBackgroundColor(), QColor(200, 0, 0));
}

TEST_F(ImageSettingsTest, PresetAndLockedDefinitions) {
  init(false);
  ImageProfilModel profile;
  profile.setHighQuality(true);
  // The unlocked panel doesn't carry this constraint through: the written profile has 0.
  profile.setConstraint(2);
  mPanel.applyModel(profile);
  auto* presets = child<qz::qzComboBox>("resolutionComboBox");
  // The text has to match in full, tab included, since findText compares exactly by default and
  // returns -1 on a miss.
  presets->setCurrentIndex(presets->findText(QStringLiteral("1280x720\t(HD720)")));
  // With a preset chosen the spin box has no say: the written size stays 1280 x 720, not 999 wide.
  child<QSpinBox>("widthSpinBox")->setValue(999);
  ImageProfilModel out = written();
  EXPECT_EQ(out.getResolution(), 5);
  EXPECT_EQ(QSize(out.getWidth(), out.getHeight()), QSize(1280, 720));
  EXPECT_EQ(out.getConstraint(), 0);

  auto* width = child<QSpinBox>("widthSpinBox");
  EXPECT_EQ(width->minimum(), 32);
  EXPECT_EQ(width->maximum(), 8192);
  EXPECT_EQ(child<QSpinBox>("lockWidthSpin")->maximum(), 65536);

  TestImageSettings locked;
  locked.initializeImageSettings(nullptr, &mServices, true);
  locked.applyModel(profile);
  auto* lockCheck = locked.findChild<QCheckBox*>(QStringLiteral("lockCheck"));
  locked.findChild<QSpinBox*>(QStringLiteral("lockWidthSpin"))->setValue(3000);
  locked.findChild<QSpinBox*>(QStringLiteral("lockHeightSpin"))->setValue(2000);
  // The check box only picks the constraint, 2 when checked and 1 when not. The size comes from
  // the lock spin boxes both times, and the caller's resolution 4 is left alone.
  for (const bool check : {true, false}) {
    lockCheck->setChecked(check);
    ImageProfilModel result;
    result.setResolution(4);
    locked.applyModification(&result);
    EXPECT_EQ(result.getConstraint(), check ? 2 : 1);
    EXPECT_EQ(QSize(result.getWidth(), result.getHeight()), QSize(3000, 2000));
    EXPECT_EQ(result.getResolution(), 4);
  }

  // A read-only profile comes back untouched: the width stays 77 although the panel would
  // otherwise write 1280.
  ImageProfilModel readOnly;
  readOnly.setReadOnly(true);
  readOnly.setWidth(77);
  mPanel.applyModification(&readOnly);
  EXPECT_EQ(readOnly.getWidth(), 77);
}

} // namespace
