/*
 * Builds and runs a panel that edits the image export settings of a profile: format, quality, BOM,
 * size and background. Data comes in through applyModel, which copies a profile into the controls,
 * and goes out through applyModification, which writes the controls back. In between, slots bound
 * by object name refresh the dependent controls, and most of them emit stateChanged; none of them
 * writes a profile. initializeImageSettings has to run before applyModel, because it fills the
 * combo boxes that applyModel searches and chooses between the locked and the free size controls.
 */
#include <LumerisWidgets/ImageSettings.h>

#include "PanelForm.h"

#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/ImageProfilModel.h>
#include <qzGlView/qzColorDialog.h>
#include <qzGlView/qzComboBox.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsView>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>

namespace kv::client::impl {

namespace {
// These values are item positions in mComboBoxBackground, so they must follow the order in which
// initializeImageSettings adds Standard, Uniform and Transparent.
constexpr int kStandard = 0;
constexpr int kUniform = 1;
constexpr int kTransparent = 2;
} // namespace

// Plain pointers to the controls that the panel reaches after construction; the form deletes none
// of them. Widgets needed only for the layout, such as the indents, stay local to setupUi.
struct ImageSettingsForm {
  QWidget* imageContainer = nullptr;
  qz::qzComboBox* formatComboBox = nullptr;
  QWidget* qualityFrame = nullptr;
  QLabel* labelDraft = nullptr;
  QCheckBox* highQualityCheckBox = nullptr;
  QLabel* labelComplete = nullptr;
  QWidget* bomFrame = nullptr;
  QCheckBox* bomCheckBox = nullptr;
  QFrame* resolutionFrame = nullptr;
  qz::qzComboBox* resolutionComboBox = nullptr;
  QLabel* screenResolutionLabel = nullptr;
  QFrame* customResolutionFrame = nullptr;
  QSpinBox* widthSpinBox = nullptr;
  QSpinBox* heightSpinBox = nullptr;
  // Counterpart of resolutionFrame for a locked definition; initializeImageSettings shows exactly
  // one of the two.
  QWidget* definitionLockFrame = nullptr;
  QWidget* highLockFrame = nullptr;
  QWidget* lockWidthFrame = nullptr;
  QSpinBox* lockWidthSpin = nullptr;
  QCheckBox* lockCheck = nullptr;
  QWidget* lockHeightFrame = nullptr;
  QSpinBox* lockHeightSpin = nullptr;
  QLabel* screenResolutionLabelLock = nullptr;
  QCheckBox* overrideBackgroundCheckbox = nullptr;
  QFrame* backgroundColorFrame = nullptr;
  qz::qzComboBox* mComboBoxBackground = nullptr;
  QPushButton* colorButton = nullptr;
  QWidget* errorFrame = nullptr;
  QLabel* errorLabel = nullptr;

  // Creates the controls row by row. The object names are part of the behaviour:
  // connectSlotsByName later matches them against the slot names, so renaming formatComboBox here
  // without renaming on_formatComboBox_currentIndexChanged would leave that slot uncalled.
  void setupUi(QWidget* panel) {
    const auto tr = [](const char* text) {
      return QCoreApplication::translate("ImageSettings", text);
    };
    panel->setObjectName(QStringLiteral("ImageSettings"));
    panel->setWindowTitle(tr("Image Settings"));
    panel->setProperty("class", QStringLiteral("defaultBack"));
    panel->setStyleSheet(QString());
    auto* layout = MakeLayout<QVBoxLayout>(panel, "verticalLayout", 0, 0);
    auto* frame = MakeNamed<QWidget>(panel, "presentationFrame");
    auto* frameLayout = MakeLayout<QVBoxLayout>(frame, "verticalLayout_2", 0, 0);
    AddSectionHeader(frame, frameLayout, "presentationHeader", "label_8", tr("Image"));

    imageContainer = MakeNamed<QWidget>(frame, "imageContainer");
    imageContainer->setProperty("class", QStringLiteral("sectionContainer"));
    auto* rows = MakeLayout<QVBoxLayout>(imageContainer, "verticalLayout_3", 9, 13);
    // Adds the row to its layout at once, so the order of the calls is the order on screen. Both
    // the frame and its layout are returned, since the caller needs the frame as parent for new
    // widgets and the layout to place them.
    const auto rowOf = [&](QWidget* parent, const char* name, QVBoxLayout* into) {
      auto* row = MakeNamed<QFrame>(parent, name);
      row->setLineWidth(0);
      into->addWidget(row);
      return std::pair{row, MakeLayout<QHBoxLayout>(row, "horizontalLayout", 6, 0)};
    };
    const auto spin = [](QWidget* parent, QHBoxLayout* row, const char* name, int value) {
      auto* box = MakeNamed<QSpinBox>(parent, name);
      box->setSuffix(QStringLiteral("px"));
      // The range has to come before the value. A new QSpinBox ends at 99 and clamps what it is
      // given, so setting 1920 first would leave 99.
      box->setRange(32, 65536);
      box->setValue(value);
      row->addWidget(box);
      return box;
    };
    const auto switchBox = [](QWidget* parent, QHBoxLayout* row, const char* name) {
      auto* box = MakeNamed<QCheckBox>(parent, name);
      box->setProperty("class", QStringLiteral("switch"));
      row->addWidget(box);
      return box;
    };

    auto [formatRow, formatLayout] = rowOf(imageContainer, "formatFrame", rows);
    AddFixedLabel(formatRow, formatLayout, "label_9", tr("Format"), 100);
    formatComboBox = MakeNamed<qz::qzComboBox>(formatRow, "formatComboBox");
    formatLayout->addWidget(formatComboBox);

    QHBoxLayout* quality = nullptr;
    // std::tie assigns the frame to the member; a structured binding, as used for the format row,
    // would declare a new local and leave the member null.
    std::tie(qualityFrame, quality) = rowOf(imageContainer, "qualityFrame", rows);
    AddFixedLabel(qualityFrame, quality, "label_6", tr("Quality"), 100);
    labelDraft = MakeNamed<QLabel>(qualityFrame, "labelDraft");
    labelDraft->setText(tr("DRAFT"));
    quality->addWidget(labelDraft);
    highQualityCheckBox = switchBox(qualityFrame, quality, "highQualityCheckBox");
    labelComplete = MakeNamed<QLabel>(qualityFrame, "labelComplete");
    labelComplete->setText(tr("COMPLETE"));
    quality->addWidget(labelComplete);
    AddExpandingSpacer(quality);

    QHBoxLayout* bom = nullptr;
    std::tie(bomFrame, bom) = rowOf(imageContainer, "bomFrame", rows);
    AddFixedLabel(bomFrame, bom, "bomLabel", tr("Export BOM"), 100);
    bomCheckBox = switchBox(bomFrame, bom, "bomCheckBox");
    AddExpandingSpacer(bom);

    QHBoxLayout* resolution = nullptr;
    std::tie(resolutionFrame, resolution) = rowOf(imageContainer, "resolutionFrame", rows);
    resolutionFrame->setFixedHeight(45);
    AddFixedLabel(resolutionFrame, resolution, "label_2", tr("Definition"), 100);
    resolutionComboBox = MakeNamed<qz::qzComboBox>(resolutionFrame, "resolutionComboBox");
    resolutionComboBox->setFixedWidth(300);
    resolution->addWidget(resolutionComboBox);
    screenResolutionLabel = MakeNamed<QLabel>(resolutionFrame, "screenResolutionLabel");
    // Placeholder text; updateImageWidget replaces it with the size from viewSize.
    screenResolutionLabel->setText(QStringLiteral("1920 x 1080"));
    resolution->addWidget(screenResolutionLabel);
    AddExpandingSpacer(resolution);

    QHBoxLayout* custom = nullptr;
    std::tie(customResolutionFrame, custom) = rowOf(imageContainer, "customResolutionFrame", rows);
    auto* customIndent = MakeNamed<QWidget>(customResolutionFrame, "widget_3");
    customIndent->setFixedWidth(150);
    custom->addWidget(customIndent);
    AddFixedLabel(customResolutionFrame, custom, "label_5", tr("Width"), 100);
    widthSpinBox = spin(customResolutionFrame, custom, "widthSpinBox", 1920);
    AddExpandingSpacer(custom);
    AddFixedLabel(customResolutionFrame, custom, "label_7", tr("Height"), 100);
    heightSpinBox = spin(customResolutionFrame, custom, "heightSpinBox", 1080);
    AddExpandingSpacer(custom);

    // Made without rowOf and therefore added to rows by an explicit call further down. That call
    // must stay between the custom size row and the background row to keep this place on screen.
    definitionLockFrame = MakeNamed<QWidget>(imageContainer, "definitionLockFrame");
    definitionLockFrame->setFixedHeight(45);
    auto* lockRow = MakeLayout<QHBoxLayout>(definitionLockFrame, "horizontalLayout_4", 6, 0);
    AddFixedLabel(definitionLockFrame, lockRow, "label", tr("Definition"), 100);
    highLockFrame = MakeNamed<QWidget>(definitionLockFrame, "highLockFrame");
    highLockFrame->setStyleSheet(QStringLiteral("font-size:11pt;"));
    auto* lock = MakeLayout<QHBoxLayout>(highLockFrame, "horizontalLayout_5", 6, 0);
    lockWidthFrame = MakeNamed<QWidget>(highLockFrame, "lockWidthFrame");
    auto* lockWidth = MakeLayout<QHBoxLayout>(lockWidthFrame, "horizontalLayout_6", 6, 0);
    auto* lockWidthLabel = MakeNamed<QLabel>(lockWidthFrame, "label_4");
    lockWidthLabel->setText(tr("Width"));
    lockWidth->addWidget(lockWidthLabel);
    // The two lock spin boxes keep the helper's range of 32 to 65536, whereas
    // initializeImageSettings narrows widthSpinBox and heightSpinBox to 8192.
    lockWidthSpin = spin(lockWidthFrame, lockWidth, "lockWidthSpin", 1920);
    lock->addWidget(lockWidthFrame);
    AddExpandingSpacer(lock);
    lockCheck = switchBox(highLockFrame, lock, "lockCheck");
    AddExpandingSpacer(lock);
    lockHeightFrame = MakeNamed<QWidget>(highLockFrame, "lockHeightFrame");
    auto* lockHeight = MakeLayout<QHBoxLayout>(lockHeightFrame, "horizontalLayout_7", 6, 0);
    auto* lockHeightLabel = MakeNamed<QLabel>(lockHeightFrame, "label_10");
    lockHeightLabel->setText(tr("Height"));
    lockHeight->addWidget(lockHeightLabel);
    lockHeightSpin = spin(lockHeightFrame, lockHeight, "lockHeightSpin", 1080);
    lock->addWidget(lockHeightFrame);
    lockRow->addWidget(highLockFrame);
    screenResolutionLabelLock = MakeNamed<QLabel>(definitionLockFrame, "screenResolutionLabelLock");
    screenResolutionLabelLock->setStyleSheet(QStringLiteral("font-size:11pt;"));
    screenResolutionLabelLock->setText(QStringLiteral("1920 x 1080"));
    lockRow->addWidget(screenResolutionLabelLock);
    rows->addWidget(definitionLockFrame);

    auto [overrideRow, overrideLayout] = rowOf(imageContainer, "widget_2", rows);
    AddFixedLabel(overrideRow, overrideLayout, "label_11", tr("Background"), 100);
    overrideBackgroundCheckbox =
        switchBox(overrideRow, overrideLayout, "overrideBackgroundCheckbox");
    overrideBackgroundCheckbox->setText(tr("Overide \"Display\" background"));

    QHBoxLayout* background = nullptr;
    std::tie(backgroundColorFrame, background) =
        rowOf(imageContainer, "backgroundColorFrame", rows);
    backgroundColorFrame->setMinimumHeight(50);
    AddFixedLabel(backgroundColorFrame, background, "label_3", QString(), 100);
    mComboBoxBackground = MakeNamed<qz::qzComboBox>(backgroundColorFrame, "mComboBoxBackground");
    mComboBoxBackground->setFixedWidth(300);
    background->addWidget(mComboBoxBackground);
    AddExpandingSpacer(background);
    colorButton = MakeNamed<QPushButton>(backgroundColorFrame, "colorButton");
    colorButton->setFixedSize(32, 32);
    colorButton->setIconSize(QSize(32, 32));
    colorButton->setProperty("class", QStringLiteral("colorButton"));
    colorButton->setStyleSheet(
        QStringLiteral("background-image: url(:/icons/icons/checker.png);\n\n"));
    background->addWidget(colorButton);
    AddExpandingSpacer(background);

    QHBoxLayout* error = nullptr;
    std::tie(errorFrame, error) = rowOf(imageContainer, "errorFrame", rows);
    auto* errorIndent = MakeNamed<QWidget>(errorFrame, "widget_7");
    errorIndent->setFixedWidth(100);
    error->addWidget(errorIndent);
    errorLabel = MakeNamed<QLabel>(errorFrame, "errorLabel");
    errorLabel->setText(tr("Error Label"));
    errorLabel->setProperty("class", QStringLiteral("textError"));
    error->addWidget(errorLabel);

    frameLayout->addWidget(imageContainer);
    layout->addWidget(frame);
  }
};

} // namespace kv::client::impl

namespace kv::client {

using impl::kStandard;
using impl::kTransparent;
using impl::kUniform;

// setupUi must run before connectSlotsByName, which searches the existing children by object name.
// The combo boxes stay empty until initializeImageSettings.
ImageSettings::ImageSettings(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mUi(std::make_unique<impl::ImageSettingsForm>()) {
  mUi->setupUi(this);
  // This matches an unchecked lockCheck, where the width is the editable side. The slot of
  // lockCheck runs only on a change, so it would not establish this first state.
  mUi->lockHeightFrame->setEnabled(false);
  mUi->lockWidthFrame->setEnabled(true);
  QMetaObject::connectSlotsByName(this);
}

// Defined here, where ImageSettingsForm is a complete type, because the unique_ptr needs that to
// delete it.
ImageSettings::~ImageSettings() = default;

// Falls back to 0 without an application or a renderer. applyModel treats 0 as the OpenGL engine,
// so the quality switch is then still offered.
int ImageSettings::engineType() const {
  const kal::qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  return renderer ? int(renderer->getEngineType()) : 0;
}

// Gives 0 x 0 if the application, the plugin or the view is missing. The result is both the size
// displayed for a draft and the size that applyModification stores for it.
QSize ImageSettings::viewSize() const {
  kal::kalGUIPlugin* plugin = mApplication ? mApplication->getGuiPlugin() : nullptr;
  QGraphicsView* view = plugin ? plugin->getGraphicsView() : nullptr;
  return view ? view->size() : QSize(0, 0);
}

// The result can be invalid, which on_colorButton_clicked takes as no choice.
QColor ImageSettings::chooseColor(const QColor& initial) {
  return qz::ColorDialog::GetColor(initial, false, this);
}

// Prepares the panel for the locked or the free mode. It can be called again, since each list it
// fills is cleared first. The application pointer is kept for engineType and viewSize, so the
// object must stay alive while the panel uses it.
void ImageSettings::initializeImageSettings(kal::qzDMIApplication* application,
                                            ExportServicesInterface* exportServices,
                                            bool lockedDefinition) {
  mApplication = application;
  mLockedDefinition = lockedDefinition;
  mUi->errorFrame->hide();
  mUi->widthSpinBox->setRange(32, 8192);
  mUi->heightSpinBox->setRange(32, 8192);
  {
    // Adding the first item to an empty combo box selects it, which would run the slot and
    // announce a change that nobody made.
    const QSignalBlocker blocker(mUi->formatComboBox);
    mUi->formatComboBox->clearCombo();
    // The identifier is stored as item data, which applyModel searches and applyModification
    // writes; the description is only displayed. Without exportServices the texts are empty, but
    // the lookup by identifier still works.
    for (const QByteArray& id : ImageProfilModel::GetExtensions())
      mUi->formatComboBox->addItem(
          exportServices ? exportServices->getExtensionDescription(id, false) : QString(), id);
  }
  {
    const QSignalBlocker blocker(mUi->mComboBoxBackground);
    mUi->mComboBoxBackground->clearCombo();
    for (const char* text : {"Standard", "Uniform", "Transparent"})
      mUi->mComboBoxBackground->addItem(
          QCoreApplication::translate("ScreenshotProfileWidget", text));
  }
  mUi->resolutionFrame->setVisible(!lockedDefinition);
  mUi->definitionLockFrame->setVisible(lockedDefinition);
  // In locked mode the size comes from lockWidthSpin and lockHeightSpin, so no presets are needed.
  if (lockedDefinition) return;
  struct Row {
    int key;
    const char* label;
    int width;
    int height;
  };
  // The key ties together the combo box item, mResolutionPresets and the profile: key 3 becomes
  // item data, is written as the profile's resolution and is looked up as 1920 by 1080.
  // Renumbering a row would therefore change what an already stored resolution selects. The -1
  // sizes of the custom row never reach a profile, because applyModification takes the spin boxes
  // for that key.
  static constexpr std::array<Row, 8> kPresets{{
      {1, "4096x2160\t(4K)", 4096, 2160},
      {2, "2560x1600\t(WQXGA)", 2560, 1600},
      {3, "1920x1080\t(HD1080)", 1920, 1080},
      {4, "1600x1200\t(UXGA)", 1600, 1200},
      {5, "1280x720\t(HD720)", 1280, 720},
      {6, "800x600\t(SVGA)", 800, 600},
      {7, "320x200\t(CGA)", 320, 200},
      {cCustomResolution, "Custom resolution", -1, -1},
  }};
  mResolutionPresets.clear();
  for (const Row& row : kPresets)
    mResolutionPresets[row.key] = {QCoreApplication::translate("", row.label), row.width,
                                   row.height};
  const QSignalBlocker blocker(mUi->resolutionComboBox);
  mUi->resolutionComboBox->clearCombo();
  for (const auto& [key, preset] : mResolutionPresets)
    mUi->resolutionComboBox->addItem(preset.mLabel, key);
}

// Loads the profile into the controls without modifying it. The engine type is read on each call,
// so the quality row follows the renderer in use at that moment.
void ImageSettings::applyModel(const ImageProfilModel& profile) {
  const bool openGl = engineType() == 0;
  {
    // Without these blockers each of the assignments to these controls could run a slot and emit
    // stateChanged with the panel half filled; a listener answering with applyModification would
    // then write a mixture of old and new values.
    const QSignalBlocker format(mUi->formatComboBox);
    const QSignalBlocker resolution(mUi->resolutionComboBox);
    const QSignalBlocker quality(mUi->highQualityCheckBox);
    const QSignalBlocker bom(mUi->bomCheckBox);
    const QSignalBlocker background(mUi->mComboBoxBackground);
    const QSignalBlocker width(mUi->widthSpinBox);
    const QSignalBlocker height(mUi->heightSpinBox);
    if (mLockedDefinition) {
      // Constraint 2 selects the height as the editable side, the same value applyModification
      // writes for a checked box. This signal is not blocked, so on_lockCheck_stateChanged swaps
      // the enabled frames when the state changes.
      mUi->lockCheck->setChecked(profile.getConstraint() == 2);
      mUi->lockHeightSpin->setValue(profile.getHeight());
      mUi->lockWidthSpin->setValue(profile.getWidth());
    } else {
      // findData gives -1 for a key that is not in the list, which leaves no current item.
      mUi->resolutionComboBox->setCurrentIndex(
          mUi->resolutionComboBox->findData(profile.getResolution()));
      // The spin box clamps to 32 to 8192: a stored width of 10000 is displayed as 8192, and that
      // is what applyModification writes back if the custom resolution is in use.
      mUi->widthSpinBox->setValue(profile.getWidth());
      mUi->heightSpinBox->setValue(profile.getHeight());
    }
    mUi->formatComboBox->setCurrentIndex(mUi->formatComboBox->findData(profile.getFormatName()));
    // The software engine always gives a "DRAFT" picture.
    mUi->highQualityCheckBox->setChecked(profile.getHighQuality() && openGl);
    // While this row is hidden the check box stays unchecked, so applyModification takes its draft
    // branch for any engine other than 0.
    mUi->qualityFrame->setVisible(openGl);
    mUi->bomCheckBox->setChecked(profile.getExportBom());
    mUi->overrideBackgroundCheckbox->setChecked(profile.getOverrideBackground());
    // Set directly as well, because the check box slot runs only when the state really changes.
    mUi->backgroundColorFrame->setEnabled(profile.getOverrideBackground());
    // The profile holds a flag and a colour where the combo box has three cases. No flag is
    // Standard, a flag with alpha 0 is Transparent, and a flag with a higher alpha, say 128, is
    // Uniform. As the combo box signal is blocked, that 128 is kept; the slot would raise it to
    // 255.
    if (!profile.getUseBackgroundColor()) {
      mUi->mComboBoxBackground->setCurrentIndex(kStandard);
    } else {
      mBackgroundColor = profile.getBackgroundColor();
      mUi->mComboBoxBackground->setCurrentIndex(mBackgroundColor.alpha() > 0 ? kUniform
                                                                             : kTransparent);
    }
    // The blocked slots did not run, so their follow-up work is done here once, after all values
    // are in place.
    updateImageWidget();
    updateQualityText();
  }
  mUi->imageContainer->setEnabled(!profile.getReadOnly());
  setEnabled(!profile.getReadOnly());
}

// Writes the controls into the profile and leaves a null or read-only one untouched. Format, BOM,
// quality and background are written in each case; the size fields depend on the quality and on
// the mode.
void ImageSettings::applyModification(ImageProfilModel* profile) {
  if (!profile || profile->getReadOnly()) return;
  profile->setFormatName(mUi->formatComboBox->currentData().toByteArray());
  profile->setExportBom(mUi->bomCheckBox->isChecked());
  const bool complete = mUi->highQualityCheckBox->isChecked();
  profile->setHighQuality(complete);
  // A draft has the size of the current view, stored as a custom resolution. A view of 1264 by 803
  // gives width 1264 and height 803, whatever the hidden size controls hold. The constraint keeps
  // its former value here.
  if (!complete) {
    const QSize view = viewSize();
    profile->setResolution(cCustomResolution);
    profile->setWidth(view.width());
    profile->setHeight(view.height());
  } else if (mLockedDefinition) {
    // Both sizes are written, the disabled one too; the constraint records which side was
    // editable.
    profile->setConstraint(mUi->lockCheck->isChecked() ? 2 : 1);
    profile->setWidth(mUi->lockWidthSpin->value());
    profile->setHeight(mUi->lockHeightSpin->value());
  } else {
    profile->setConstraint(0);
    const int key = mUi->resolutionComboBox->currentData().toInt();
    profile->setResolution(key);
    // The custom key is tested first because its preset entry holds -1 by -1. For a key without a
    // preset the width and height in the profile stay as they were.
    if (key == cCustomResolution) {
      profile->setWidth(mUi->widthSpinBox->value());
      profile->setHeight(mUi->heightSpinBox->value());
    } else if (const auto preset = mResolutionPresets.find(key);
               preset != mResolutionPresets.end()) {
      profile->setWidth(preset->second.mWidth);
      profile->setHeight(preset->second.mHeight);
    }
  }
  // Uniform and Transparent both set the flag. Only the alpha of the colour written next
  // distinguishes them, and applyModel relies on it to select the item again.
  profile->setUseBackgroundColor(mUi->mComboBoxBackground->currentIndex() != kStandard);
  profile->setBackgroundColor(mBackgroundColor);
  profile->setOverrideBackground(mUi->overrideBackgroundCheckbox->isChecked());
}

// The graphics view may have been resized while the panel was hidden, and no slot here listens for
// that, so the size text is computed again on each show.
void ImageSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateImageWidget();
}

// Derives the dependent controls from the quality, the resolution key, the background item and the
// mode. It emits no stateChanged, so applyModel can call it while loading. Hiding a control does
// not reset it: bomCheckBox keeps its state in draft quality, and applyModification still reads
// it.
void ImageSettings::updateImageWidget() {
  const bool complete = mUi->highQualityCheckBox->isChecked();
  const int key = mUi->resolutionComboBox->currentData().toInt();
  mUi->bomFrame->setVisible(complete);
  mUi->resolutionComboBox->setVisible(complete && !mLockedDefinition);
  mUi->screenResolutionLabel->setVisible(!complete);
  mUi->screenResolutionLabelLock->setVisible(!complete);
  // Sizes can be typed only for a complete image in free mode with the custom key. Picking a
  // preset such as 1280x720 hides the row, since applyModification then reads the preset.
  mUi->customResolutionFrame->setVisible(!mLockedDefinition && key == cCustomResolution &&
                                         complete);
  mUi->highLockFrame->setVisible(mLockedDefinition && complete);
  const int background = mUi->mComboBoxBackground->currentIndex();
  // Standard hides the button, Transparent shows it disabled as a mere indicator, and Uniform
  // makes it clickable.
  mUi->colorButton->setVisible(background != kStandard);
  mUi->colorButton->setEnabled(background == kUniform);
  updateColorButton();
  const QSize view = viewSize();
  const QString size = QStringLiteral("%1 x %2").arg(view.width()).arg(view.height());
  mUi->screenResolutionLabel->setText(size);
  mUi->screenResolutionLabelLock->setText(size);
  checkContent();
}

// QColor::name gives the colour as #rrggbb without alpha. Transparent therefore needs its own
// branch with the checker image, because a colour with alpha 0 would otherwise look the same as
// the opaque one.
void ImageSettings::updateColorButton() {
  if (mUi->mComboBoxBackground->currentIndex() == kTransparent)
    mUi->colorButton->setStyleSheet(
        QStringLiteral("background-image:url(:/icons/icons/checker.png)"));
  else
    mUi->colorButton->setStyleSheet(QStringLiteral("QPushButton { background-color: ") +
                                    mBackgroundColor.name() + QStringLiteral(" };"));
}

// Only informs the user; it does not keep applyModification from storing the combination. The
// format is tested first, so a transparent JPEG in draft quality gets the JPEG message. The last
// two texts differ by engine, since the quality switch is hidden when the engine is not 0.
void ImageSettings::checkContent() {
  QString message;
  if (mUi->mComboBoxBackground->currentIndex() == kTransparent) {
    if (mUi->formatComboBox->currentData().toByteArray() == "Format_Image_JPEG")
      message = QCoreApplication::translate("", "The JPEG format doesn't support transparency.");
    else if (!mUi->highQualityCheckBox->isChecked())
      message =
          engineType() != 0
              ? QCoreApplication::translate(
                    "",
                    "Screenshot, in software mode, doesn't support transparent background color.")
              : QCoreApplication::translate(
                    "", "\"DRAFT\" screenshot doesn't support transparent background color.");
  }
  mUi->errorLabel->setText(message);
  mUi->errorFrame->setVisible(!message.isEmpty());
}

// Greys out the label on the side of the switch that is not chosen. updateImageWidget does not
// call this, so a change of quality needs both calls.
void ImageSettings::updateQualityText() {
  const bool complete = mUi->highQualityCheckBox->isChecked();
  mUi->labelDraft->setEnabled(!complete);
  mUi->labelComplete->setEnabled(complete);
}

// The format affects the other controls only through the JPEG test in checkContent, which
// updateImageWidget reaches at its end.
void ImageSettings::on_formatComboBox_currentIndexChanged(int) {
  updateImageWidget();
  emit stateChanged();
}

void ImageSettings::on_resolutionComboBox_currentIndexChanged(int) {
  updateImageWidget();
  emit stateChanged();
}

// Only the alpha changes, so the chosen colour survives a detour: opaque red becomes red with
// alpha 0 under Transparent and returns as opaque red under Uniform. Standard leaves the alpha as
// it is.
void ImageSettings::on_mComboBoxBackground_currentIndexChanged(int index) {
  if (index == kTransparent)
    mBackgroundColor.setAlpha(0);
  else if (index == kUniform)
    mBackgroundColor.setAlpha(255);
  updateImageWidget();
  emit stateChanged();
}

void ImageSettings::on_highQualityCheckBox_stateChanged(int) {
  updateImageWidget();
  updateQualityText();
  emit stateChanged();
}

// No other control depends on these five values, so their slots only announce the change.
void ImageSettings::on_bomCheckBox_stateChanged(int) { emit stateChanged(); }
void ImageSettings::on_widthSpinBox_valueChanged(int) { emit stateChanged(); }
void ImageSettings::on_heightSpinBox_valueChanged(int) { emit stateChanged(); }
void ImageSettings::on_lockWidthSpin_valueChanged(int) { emit stateChanged(); }
void ImageSettings::on_lockHeightSpin_valueChanged(int) { emit stateChanged(); }

// The button is enabled only for Uniform. An invalid result keeps the old colour, but stateChanged
// is emitted either way, so a listener can be called without a real change.
void ImageSettings::on_colorButton_clicked() {
  const QColor chosen = chooseColor(mBackgroundColor);
  if (chosen.isValid()) {
    mBackgroundColor = chosen;
    updateColorButton();
  }
  emit stateChanged();
}

// Keeps exactly one side editable: the height when checked, the width otherwise.
void ImageSettings::on_lockCheck_stateChanged(int state) {
  const bool heightLocked = state == Qt::Checked;
  mUi->lockHeightFrame->setEnabled(heightLocked);
  mUi->lockWidthFrame->setEnabled(!heightLocked);
}

// The background controls keep their values while disabled, and applyModification writes them
// together with the override flag.
void ImageSettings::on_overrideBackgroundCheckbox_stateChanged(int state) {
  mUi->backgroundColorFrame->setEnabled(state == Qt::Checked);
}

} // namespace kv::client
