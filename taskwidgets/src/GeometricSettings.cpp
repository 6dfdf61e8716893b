/*
 * Builds a panel for the geometry part of an export profile and copies values between its controls
 * and a GeometricProfilModel. The constructor creates the controls and then connects them by
 * object name; initializeGeometricSettings() fills the format list and must run before
 * applyModel(), which selects from it. applyModel() loads a profile into the controls,
 * applyModification() writes them back, and user changes in between are announced through
 * stateChanged(). One float in the profile holds the whole simplification setting, and the visible
 * frame decides how it is written.
 */
#include <LumerisWidgets/GeometricSettings.h>

#include "PanelForm.h"

#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/GeometricProfilModel.h>
#include <qzGlView/qzComboBox.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace kv::client::impl {

// Keeps pointers only to the widgets that are used after setup; the widgets themselves are created
// under the panel.
struct GeometricSettingsForm {
  QWidget* geometryFrame = nullptr;
  qz::qzComboBox* formatComboBox = nullptr;
  qz::qzComboBox* simplificationComboBox = nullptr;
  QCheckBox* namingCheckBox = nullptr;
  QWidget* percentageFrame = nullptr;
  QSlider* simplificationSlider = nullptr;
  QLabel* percentageLabel = nullptr;
  QWidget* triangleMaxFrame = nullptr;
  QSpinBox* triMaxSpinBox = nullptr;

  void setupUi(QWidget* panel) {
    // Texts are looked up in the "GeometricSettings" context, so renaming it would lose their
    // translations.
    const auto tr = [](const char* text) {
      return QCoreApplication::translate("GeometricSettings", text);
    };
    panel->setObjectName(QStringLiteral("GeometricSettings"));
    panel->setWindowTitle(tr("Geometric Settings"));
    panel->setProperty("class", QStringLiteral("defaultBack"));
    panel->setStyleSheet(QString());
    auto* layout = MakeLayout<QVBoxLayout>(panel, "verticalLayout", 0, 0);
    geometryFrame = MakeNamed<QWidget>(panel, "geometryFrame");
    auto* frameLayout = MakeLayout<QVBoxLayout>(geometryFrame, "verticalLayout_2", 0, 0);

    AddSectionHeader(geometryFrame, frameLayout, "presentationHeader", "label_7", tr("Geometry"));

    auto* container = MakeNamed<QWidget>(geometryFrame, "geometryContainer");
    container->setProperty("class", QStringLiteral("sectionContainer"));
    auto* rows = MakeLayout<QVBoxLayout>(container, "verticalLayout_3", 13, 13);

    auto* formatRow = new QHBoxLayout();
    AddFixedLabel(container, formatRow, "label_6", tr("Format"), 150);
    // The object names of the controls are part of the wiring: each must match the middle part of
    // its on_..._ slot, or that slot is not connected.
    formatComboBox = MakeNamed<qz::qzComboBox>(container, "formatComboBox");
    formatRow->addWidget(formatComboBox);
    rows->addLayout(formatRow);

    auto* simplificationRow = new QHBoxLayout();
    AddFixedLabel(container, simplificationRow, "label_3", tr("Simplification"), 150);
    simplificationComboBox = MakeNamed<qz::qzComboBox>(container, "simplificationComboBox");
    // The order must match kNoSimplification, kTrianglesRatio and kTrianglesMax, which are
    // compared with the index.
    for (const char* text : {"No simplification", "Triangles ratio", "Triangles max"})
      simplificationComboBox->addItem(tr(text));
    simplificationRow->addWidget(simplificationComboBox);
    rows->addLayout(simplificationRow);

    auto* contentFrame = MakeNamed<QWidget>(container, "contentFrame");
    auto* content = MakeLayout<QVBoxLayout>(contentFrame, "verticalLayout_4", 12, 0);
    // An empty widget as wide as the 150 pixel labels, so that the slider and the spin box line up
    // with the controls above.
    const auto blank = [](QWidget* parent, QHBoxLayout* row, const char* name) {
      auto* spacer = MakeNamed<QWidget>(parent, name);
      spacer->setFixedWidth(150);
      row->addWidget(spacer);
    };
    percentageFrame = MakeNamed<QWidget>(contentFrame, "percentageFrame");
    percentageFrame->setMinimumHeight(43);
    auto* percentageRow = MakeLayout<QHBoxLayout>(percentageFrame, "horizontalLayout_2", 6, 0);
    blank(percentageFrame, percentageRow, "widget_3");
    simplificationSlider = MakeNamed<QSlider>(percentageFrame, "simplificationSlider");
    simplificationSlider->setOrientation(Qt::Horizontal);
    simplificationSlider->setRange(0, 100);
    simplificationSlider->setSingleStep(5);
    simplificationSlider->setValue(75);
    simplificationSlider->setTickInterval(10);
    simplificationSlider->setTickPosition(QSlider::NoTicks);
    percentageRow->addWidget(simplificationSlider);
    percentageLabel = MakeNamed<QLabel>(percentageFrame, "percentageLabel");
    percentageLabel->setFixedWidth(36);
    percentageLabel->setAlignment(Qt::AlignCenter);
    // Written by hand because the slot that updates the label is not yet connected when the slider
    // gets its 75.
    percentageLabel->setText(QStringLiteral("75%"));
    percentageRow->addWidget(percentageLabel);
    content->addWidget(percentageFrame);

    triangleMaxFrame = MakeNamed<QWidget>(contentFrame, "triangleMaxFrame");
    triangleMaxFrame->setMinimumHeight(43);
    auto* maxRow = MakeLayout<QHBoxLayout>(triangleMaxFrame, "horizontalLayout_3", 6, 0);
    blank(triangleMaxFrame, maxRow, "widget_4");
    triMaxSpinBox = MakeNamed<QSpinBox>(triangleMaxFrame, "triMaxSpinBox");
    // This upper limit holds only until initializeGeometricSettings() raises it.
    triMaxSpinBox->setRange(1, 500000);
    triMaxSpinBox->setSingleStep(10000);
    triMaxSpinBox->setValue(500000);
    maxRow->addWidget(triMaxSpinBox);
    AddExpandingSpacer(maxRow);
    content->addWidget(triangleMaxFrame);
    rows->addWidget(contentFrame);

    auto* namingRow = new QHBoxLayout();
    AddFixedLabel(container, namingRow, "label", tr("Node naming"), 150);
    namingCheckBox = MakeNamed<QCheckBox>(container, "namingCheckBox");
    namingCheckBox->setProperty("class", QStringLiteral("switch"));
    namingRow->addWidget(namingCheckBox);
    auto* namingText = MakeNamed<QLabel>(container, "label_2");
    namingText->setText(tr("Use unique instance identifiers"));
    namingRow->addWidget(namingText);
    AddExpandingSpacer(namingRow);
    rows->addLayout(namingRow);

    frameLayout->addWidget(container);
    layout->addWidget(geometryFrame);
  }
};

} // namespace kv::client::impl

namespace kv::client {

namespace {
// Indexes into simplificationComboBox, in the order setupUi() adds its entries.
constexpr int kNoSimplification = 0;
constexpr int kTrianglesRatio = 1;
constexpr int kTrianglesMax = 2;
} // namespace

GeometricSettings::GeometricSettings(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mUi(std::make_unique<impl::GeometricSettingsForm>()) {
  mUi->setupUi(this);
  // Must follow setupUi(), since it searches the existing children by object name. Values set
  // during setup therefore trigger no slot.
  QMetaObject::connectSlotsByName(this);
}

GeometricSettings::~GeometricSettings() = default;

void GeometricSettings::initializeGeometricSettings(kal::qzDMIApplication* application,
                                                    ExportServicesInterface* exportServices) {
  mApplication = application;
  {
    // Filling the box is no user change: the one stateChanged() below says
    // the panel is ready.
    const QSignalBlocker blocker(mUi->formatComboBox);
    mUi->formatComboBox->clearCombo();
    // Each entry shows the description but carries the extension id as its data, and the id is
    // what profiles are matched and saved by. Without export services the texts are empty while
    // the ids remain.
    for (const QByteArray& id : GeometricProfilModel::GetExtensions())
      mUi->formatComboBox->addItem(
          exportServices ? exportServices->getExtensionDescription(id, false) : QString(), id);
  }
  mUi->percentageFrame->hide();
  mUi->triangleMaxFrame->hide();
  emit stateChanged();
  // Lets the box show counts above 500000: before this, a profile with 800000 triangles would be
  // cut to 500000. The current value does not change.
  mUi->triMaxSpinBox->setMaximum(INT_MAX);
}

void GeometricSettings::applyModel(const GeometricProfilModel& profile) {
  // The controls still notify, so the frames and the label follow; only
  // the panel's own signal is held.
  const QSignalBlocker blocker(this);
  mUi->formatComboBox->setCurrentIndex(mUi->formatComboBox->findData(profile.getFormatName()));
  const float simplification = profile.getSimplification();
  // Written as a negation so that NaN, for which every comparison is false, also ends up as no
  // simplification.
  if (!(simplification > 0)) {
    mUi->simplificationComboBox->setCurrentIndex(kNoSimplification);
  } else if (simplification < 1) {
    // Values between 0 and 1 are a ratio, shown as a whole percentage with the fraction cut off:
    // 0.25 gives 25 and 0.999 gives 99.
    mUi->simplificationComboBox->setCurrentIndex(kTrianglesRatio);
    mUi->simplificationSlider->setValue(int(std::trunc(simplification * 100)));
  } else {
    mUi->simplificationComboBox->setCurrentIndex(kTrianglesMax);
    // Counts beyond the spin box's range show as its maximum.
    const double count = std::trunc(double(simplification));
    // The limit is tested before the cast, because converting a double outside the range of int is
    // undefined. A count of 3e9 shows as 2147483647.
    mUi->triMaxSpinBox->setValue(count >= double(INT_MAX) ? INT_MAX : int(count));
  }
  // Disabling the frame disables all controls inside it, which matches applyModification()
  // refusing read-only profiles.
  mUi->geometryFrame->setEnabled(!profile.getReadOnly());
  mUi->namingCheckBox->setChecked(profile.getNodeNaming() == 1);
}

// The reverse of applyModel(): a null or read-only profile is left untouched, otherwise format,
// simplification and naming are all overwritten.
void GeometricSettings::applyModification(GeometricProfilModel* profile) {
  if (!profile || profile->getReadOnly()) return;
  profile->setFormatName(mUi->formatComboBox->currentData().toByteArray());
  float simplification = 0;
  // isHidden() reports only whether the frame itself was hidden, so this also works while the
  // panel is not on screen; isVisible() would then be false and the setting would be saved as 0. A
  // slider at 75 is stored as 0.75, a spin box at 20000 as 20000.
  if (!mUi->percentageFrame->isHidden())
    simplification = float(mUi->simplificationSlider->value()) / 100.0f;
  else if (!mUi->triangleMaxFrame->isHidden())
    simplification = float(mUi->triMaxSpinBox->value());
  profile->setSimplification(simplification);
  profile->setNodeNaming(mUi->namingCheckBox->isChecked() ? 1 : 0);
}

void GeometricSettings::on_formatComboBox_currentIndexChanged(int) { emit stateChanged(); }

void GeometricSettings::on_simplificationComboBox_currentIndexChanged(int index) {
  // At most one frame is shown, and applyModification() reads the mode from that. Any other index,
  // including -1 for no selection, hides both and so means no simplification.
  mUi->percentageFrame->setVisible(index == kTrianglesRatio);
  mUi->triangleMaxFrame->setVisible(index == kTrianglesMax);
  emit stateChanged();
}

void GeometricSettings::on_namingCheckBox_clicked() { emit stateChanged(); }

void GeometricSettings::on_simplificationSlider_valueChanged(int value) {
  // Only %1 is a placeholder; the last percent sign has no digit after it and stays as text, so 40
  // reads "40 %".
  mUi->percentageLabel->setText(QStringLiteral("%1 %").arg(value));
  emit stateChanged();
}

void GeometricSettings::on_triMaxSpinBox_valueChanged(int) { emit stateChanged(); }

} // namespace kv::client
