/*
 * Builds and runs a small panel with a switch and a format list for metadata export. The form
 * struct creates the widgets, and the panel ties its slots to them by object name. The list has to
 * be filled before a profile is applied, because the profile's format is looked up among its
 * entries. Profile values enter the widgets without being announced and are written back on
 * request, while edits by the user are reported through stateChanged.
 */
#include <LumerisWidgets/MetadataSettings.h>

#include "PanelForm.h"

#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/MetadataProfilModel.h>
#include <qzGlView/qzComboBox.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kv::client::impl {

struct MetadataSettingsForm {
  QWidget* metadataFrame = nullptr;
  QCheckBox* exportMetadataCheck = nullptr;
  QWidget* metadataContainer = nullptr;
  qz::qzComboBox* formatComboBox = nullptr;

  // The object names set here are what connectSlotsByName matches, so renaming exportMetadataCheck
  // or formatComboBox cuts off its slot without a compile error.
  void setupUi(QWidget* panel) {
    const auto tr = [](const char* text) {
      return QCoreApplication::translate("MetadataSettings", text);
    };
    panel->setObjectName(QStringLiteral("MetadataSettings"));
    panel->setWindowTitle(tr("Metadata Settings"));
    panel->setProperty("class", QStringLiteral("defaultBack"));
    panel->setStyleSheet(QString());
    auto* layout = MakeLayout<QVBoxLayout>(panel, "verticalLayout", 0, 0);
    metadataFrame = MakeNamed<QWidget>(panel, "metadataFrame");
    auto* frameLayout = MakeLayout<QVBoxLayout>(metadataFrame, "verticalLayout_2", 0, 0);

    QHBoxLayout* headerLayout = AddSectionHeader(metadataFrame, frameLayout, "presentationHeader",
                                                 "label_12", tr("Metadata"));
    AddExpandingSpacer(headerLayout);
    exportMetadataCheck = MakeNamed<QCheckBox>(headerLayout->parentWidget(), "exportMetadataCheck");
    exportMetadataCheck->setProperty("class", QStringLiteral("switch"));
    headerLayout->addWidget(exportMetadataCheck);

    metadataContainer = MakeNamed<QWidget>(metadataFrame, "metadataContainer");
    metadataContainer->setProperty("class", QStringLiteral("sectionContainer"));
    auto* row = MakeLayout<QHBoxLayout>(metadataContainer, "horizontalLayout_2", 13, 13);
    AddFixedLabel(metadataContainer, row, "label_13", tr("Format"), 150);
    formatComboBox = MakeNamed<qz::qzComboBox>(metadataContainer, "formatComboBox");
    row->addWidget(formatComboBox);
    frameLayout->addWidget(metadataContainer);
    layout->addWidget(metadataFrame);
  }
};

} // namespace kv::client::impl

namespace kv::client {

MetadataSettings::MetadataSettings(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mUi(std::make_unique<impl::MetadataSettingsForm>()) {
  // The children must exist before the slots are connected by name.
  mUi->setupUi(this);
  QMetaObject::connectSlotsByName(this);
}

// Defined here because the form type, which the unique_ptr deletes, is complete in this file.
MetadataSettings::~MetadataSettings() = default;

void MetadataSettings::initializeMetadataSettings(kal::qzDMIApplication* application,
                                                  ExportServicesInterface* exportServices,
                                                  bool showSwitch) {
  mApplication = application;
  mUi->exportMetadataCheck->setVisible(showSwitch);
  // Clearing and refilling change the current index; blocked, they do not reach the slot and pass
  // for a user's choice.
  const QSignalBlocker blocker(mUi->formatComboBox);
  mUi->formatComboBox->clearCombo();
  // The id is stored as item data, so a format can still be found and saved when there is no
  // service to supply its label.
  for (const QByteArray& id : MetadataProfilModel::GetExtensions())
    mUi->formatComboBox->addItem(
        exportServices ? exportServices->getExtensionDescription(id, false) : QString(), id);
}

void MetadataSettings::applyModel(const MetadataProfilModel& profile, bool exportMetadata) {
  mUi->metadataFrame->setEnabled(!profile.getReadOnly());
  // Set directly because the check box emits nothing, and its slot does not run, when it already
  // has this state.
  mUi->metadataContainer->setEnabled(exportMetadata);
  // Blocks the panel's own stateChanged only; the child widgets still emit and their slots still
  // run.
  const QSignalBlocker blocker(this);
  mUi->exportMetadataCheck->setChecked(exportMetadata);
  // An unknown format gives index -1, which leaves the list with no selection.
  mUi->formatComboBox->setCurrentIndex(mUi->formatComboBox->findData(profile.getFormatName()));
}

void MetadataSettings::applyModification(MetadataProfilModel* profile, bool& exportMetadata) {
  // A null or read-only profile leaves both the profile and the caller's flag as they were.
  if (!profile || profile->getReadOnly()) return;
  profile->setFormatName(mUi->formatComboBox->currentData().toByteArray());
  exportMetadata = mUi->exportMetadataCheck->isChecked();
}

bool MetadataSettings::isExportingMetadata() const { return mUi->exportMetadataCheck->isChecked(); }

void MetadataSettings::on_exportMetadataCheck_stateChanged(int state) {
  mUi->metadataContainer->setEnabled(state == Qt::Checked);
  emit stateChanged();
}

void MetadataSettings::on_formatComboBox_currentIndexChanged(int) { emit stateChanged(); }

} // namespace kv::client
