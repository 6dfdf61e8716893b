#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/SecurityEditor.h>

#include <TaskCore/Container.h>

#include <QByteArray>
#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class SecurityEditorDialog;
}

namespace kv::client {

/// The frameless dialog around a SecurityEditor, dragged by its header, for
/// three occasions (the mode): 0 changing the rights before a
/// synchronisation ("SYNC"), 1 freezing ("FREEZE", or "FREEZE && EXPORT"
/// which also asks for an export; the rows then offer no "Can edit"), 2
/// unfreezing ("UNFREEZE"). CANCEL and the close button reject, the others
/// accept; the caller runs it with exec and, on acceptance, takes the edited
/// descriptor. Owns its form; GUI thread only.
class LUMERISPLUGIN_EXPORT SecurityEditorDialog : public QDialog {
  Q_OBJECT

public:
  /// Frameless whatever flags says.
  explicit SecurityEditorDialog(std::uint32_t mode, QWidget* parent = nullptr,
                                Qt::WindowFlags flags = Qt::WindowFlags());
  ~SecurityEditorDialog() override;

  /// Fills the editor (editable unless freezing) and clears the export
  /// request.
  void setSecurityDescriptor(const asset::Container::SecurityDescriptor& descriptor,
                             const SecurityEditor::tTeams& teams);
  /// The editor's result for that user (see SecurityEditor).
  asset::Container::SecurityDescriptor getSecurityDescriptor(const QByteArray& userId);
  /// True when "FREEZE && EXPORT" closed the dialog.
  bool isExportRequested() const { return mExportRequested; }

protected slots:
  void on_buttonC_clicked();
  void on_closeButton_clicked();

private:
  std::unique_ptr<Ui::SecurityEditorDialog> mUi;
  std::uint32_t mMode;
  bool mExportRequested = false;
};

} // namespace kv::client
