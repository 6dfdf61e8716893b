/*
 * Shows one annotation's three display flags as switches in a frameless dialog. The switches are
 * filled from the model when setAnnotationModel is called, and nothing here writes back to it. A
 * caller sets the model and index, runs the dialog, and reads the three getters once the dialog
 * has been accepted.
 */
#include <LumerisTasks/AnnotationPropertiesDialog.h>

#include <TaskCore/AnnotationModel.h>

#include "DialogFrame.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace kv::client {

namespace {

// Row, label and switch end up under body's layout and widget tree, so Qt deletes them together
// with the dialog and the returned pointer must not be deleted by the caller.
QCheckBox* AddSwitchRow(QWidget* body, QBoxLayout* layout, const QString& label, const char* name) {
  auto* row = new QHBoxLayout();
  auto* check = new QCheckBox(body);
  check->setObjectName(QString::fromLatin1(name));
  check->setProperty("class", QStringLiteral("switch"));
  row->addWidget(new QLabel(label, body));
  row->addWidget(check);
  layout->addLayout(row);
  return check;
}

} // namespace

AnnotationPropertiesDialog::AnnotationPropertiesDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("AnnotationPropertiesDialog"));
  setProperty("class", QStringLiteral("defaultBack"));
  setWindowTitle(tr("Annotation properties"));
  resize(434, 481);
  auto* layout = new QVBoxLayout(this);
  dialogframe::AddHeader(this, layout, tr("Annotation properties"));

  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("widget"));
  auto* bodyLayout = new QVBoxLayout(body);
  mLocked = AddSwitchRow(body, bodyLayout, tr("Orientation locked"), "lockedCheckBox");
  mScaledLocked = AddSwitchRow(body, bodyLayout, tr("Fix screen size"), "scaledLockedCheckBox");
  mIgnoreZ = AddSwitchRow(body, bodyLayout, tr("Always front to the geometry"), "ignoreZCheckbox");
  bodyLayout->addStretch();
  layout->addWidget(body);

  QBoxLayout* buttons = dialogframe::AddButtonRow(this, layout);
  buttons->addWidget(dialogframe::RaisedButton(this, "okButton", tr("OK"), true));
  buttons->addWidget(dialogframe::RaisedButton(this, "cancelButton", tr("CANCEL"), true));
  // Binds slots such as on_okButton_clicked to children by object name, so it has to run after the
  // buttons exist. Renaming a button without its slot still compiles but leaves the button dead.
  QMetaObject::connectSlotsByName(this);
}

AnnotationPropertiesDialog::~AnnotationPropertiesDialog() = default;

// The index is passed on to the model without a range check here, so the caller must give one that
// is valid for this model.
void AnnotationPropertiesDialog::setAnnotationModel(AnnotationModel* model, std::size_t index) {
  mModel = model;
  mIndex = index;
  updateProperties();
}

bool AnnotationPropertiesDialog::isOrientationLocked() const { return mLocked->isChecked(); }
bool AnnotationPropertiesDialog::isScaledLocked() const { return mScaledLocked->isChecked(); }
bool AnnotationPropertiesDialog::isIgnoreZTest() const { return mIgnoreZ->isChecked(); }

// Without a model the switches keep their present state. The blockers keep a programmatic fill
// from looking like a user toggle to anything connected to the switches.
void AnnotationPropertiesDialog::updateProperties() {
  if (!mModel) return;
  const QSignalBlocker lockedBlocker(mLocked);
  const QSignalBlocker scaledBlocker(mScaledLocked);
  const QSignalBlocker ignoreBlocker(mIgnoreZ);
  mLocked->setChecked(mModel->isAnnotationOrientationLocked(mIndex));
  mScaledLocked->setChecked(mModel->isAnnotationScaleLocked(mIndex));
  mIgnoreZ->setChecked(mModel->isIgnoreZTest(mIndex));
}

void AnnotationPropertiesDialog::on_okButton_clicked() { accept(); }
void AnnotationPropertiesDialog::on_cancelButton_clicked() { reject(); }
void AnnotationPropertiesDialog::on_closeButton_clicked() { reject(); }

} // namespace kv::client
