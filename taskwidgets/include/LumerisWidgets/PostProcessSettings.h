#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QString>
#include <QWidget>

#include <memory>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

namespace impl {
struct PostProcessSettingsForm;
}
class ExportProfilModelInterface;

/// Edits the post-export step of any export profile: the command line run
/// after the export (a template where "%s" and "%o" stand for the final and
/// the exported paths) and the extension of what that command produces.
/// applyModel shows a profile without emitting; applyModification writes
/// the texts as typed, never into a read-only profile; stateChanged() tells
/// every user change. The application is not owned and may be null; it is
/// used to pause engine updates while the program picker is open. GUI
/// thread only.
class LUMERISWIDGETS_EXPORT PostProcessSettings : public QWidget {
  Q_OBJECT
public:
  explicit PostProcessSettings(QWidget* parent = nullptr,
                               Qt::WindowFlags flags = Qt::WindowFlags());
  ~PostProcessSettings() override;

  /// Keeps the application and empties both texts.
  void initializePostProcessSettings(kal::qzDMIApplication* application);
  void applyModel(const ExportProfilModelInterface& profile);
  void applyModification(ExportProfilModelInterface* profile);

signals:
  void stateChanged();

protected:
  /// Runs the modal open-file dialog; empty when cancelled. Tests replace
  /// it to answer without a dialog.
  virtual QString chooseProgram(const QString& caption, const QString& folder,
                                const QString& filter);

protected slots:
  void on_postProcessLineEdit_textChanged(const QString& text);
  void on_postProcessExtLineEdit_textChanged(const QString& text);
  void on_searchExePushButton_clicked();

private:
  std::unique_ptr<impl::PostProcessSettingsForm> mUi;
  kal::qzDMIApplication* mApplication = nullptr;
};

} // namespace kv::client
