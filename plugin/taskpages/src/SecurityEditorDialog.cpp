/*
 * Wraps the SecurityEditor in a frameless dialog whose labels, buttons and edit right follow from
 * a mode fixed at construction. The caller passes a descriptor in, runs the dialog and reads the
 * edited descriptor back; closeButton rejects the dialog.
 */
#include <LumerisPlugin/SecurityEditorDialog.h>

#include "ui_SecurityEditorDialog.h"

#include <qzGlView/qzMovableObject.h>

#include <QCoreApplication>

namespace kv::client {

namespace {

// Mode values. Any other number gives the SYNC text, and only 0 shows messageLabel.
constexpr std::uint32_t kFreeze = 1;
constexpr std::uint32_t kUnfreeze = 2;

} // namespace

SecurityEditorDialog::SecurityEditorDialog(std::uint32_t mode, QWidget* parent,
                                           Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint),
      mUi(std::make_unique<Ui::SecurityEditorDialog>()), mMode(mode) {
  // The form connects the acceptance of buttonC before on_buttonC_clicked:
  // the export flag is set within the same click, before exec returns.
  mUi->setupUi(this);
  auto* mover = new qz::qzMovableObject(this);
  // A frameless window has no title bar, so the header frame serves as the anchor for moving it.
  mover->setAnchorObject(mUi->headerFrame, this);
  mover->setExpandOnDlbClick(false);

  mUi->messageLabel->setVisible(mode == 0);
  mUi->freezeMessageLabel->setVisible(mode == kFreeze);
  mUi->buttonB->setText(mode == kFreeze     ? QCoreApplication::translate("SecurityEditorDialog", "FREEZE")
                        : mode == kUnfreeze ? QCoreApplication::translate("SecurityEditorDialog", "UNFREEZE")
                                            : QCoreApplication::translate("SecurityEditorDialog", "SYNC"));
  mUi->buttonC->setVisible(mode == kFreeze);
}

SecurityEditorDialog::~SecurityEditorDialog() = default;

void SecurityEditorDialog::setSecurityDescriptor(
    const asset::Container::SecurityDescriptor& descriptor, const SecurityEditor::tTeams& teams) {
  // Cleared with each new descriptor, so a dialog used again does not keep an earlier export
  // request. When freezing, the rows are built as not editable.
  mExportRequested = false;
  mUi->securityEditor->setSecurityDescriptor(mMode != kFreeze, descriptor, teams);
}

asset::Container::SecurityDescriptor SecurityEditorDialog::getSecurityDescriptor(
    const QByteArray& userId) {
  return mUi->securityEditor->getSecurityDescriptor(userId);
}

void SecurityEditorDialog::on_buttonC_clicked() { mExportRequested = true; }

void SecurityEditorDialog::on_closeButton_clicked() { reject(); }

} // namespace kv::client
