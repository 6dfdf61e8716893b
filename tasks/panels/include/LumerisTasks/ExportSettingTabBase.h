#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <TaskCore/ExportSettingsTabInterface.h>

#include <QString>

class QPushButton;
class QVBoxLayout;

namespace qz {
class qzComboBox;
}

namespace kv::client {

class ExportProfilManager;

/// What the settings tabs of the task export kinds share: the profile bar
/// (the profile combo box and the remove, add and duplicate buttons), the
/// list of the kind's profiles kept in the combo's order, the name dialog,
/// and the rule that every edit is written into the shown user profile and
/// makes it the kind's current profile. A tab adds its panels under the
/// bar and says how a profile fills them and is written from them.
///
/// The profiles belong to the export services' profile manager; a profile
/// removed through the tab is destroyed by it. The application and the
/// export services are not owned and must outlive the tab. GUI thread only.
class LUMERISTASKS_EXPORT ExportSettingTabBase : public ExportSettingsTabInterface {
  Q_OBJECT

public:
  /// The tab's texts: the form's (window title, tab button, the labels of
  /// the bar and of the format section, the add and duplicate tooltips) are
  /// translated in mContext, the tab's class name; the handlers' (remove
  /// tooltips, name dialog) in the empty context.
  struct Texts {
    const char* mContext;
    const char* mWindowTitle;
    const char* mTabButton;
    const char* mRemove;
    const char* mRemoveLast;
    const char* mAdd;
    const char* mDuplicate;
    const char* mDialogTitle;
  };

  ~ExportSettingTabBase() override;

  /// Takes a profile of the tab's kind into the list and the combo (others
  /// are ignored); it is selected and shown when it is the first one or
  /// answers an add or a duplicate of this tab.
  void appendProfilModel(ExportProfilModelInterface* profile) override;
  /// Writes the panels into the selected profile unless it is read-only,
  /// then makes it the kind's current profile; nothing without a selection.
  void applyModification() override;
  QString getTabButtonName() const override;
  /// Empties the list and the combo without showing anything; the next
  /// profile taken is selected and shown.
  void clearProfilModels() override;

protected:
  ExportSettingTabBase(const QString& profilType, const Texts& texts,
                       kal::qzDMIApplication* application, ExportServicesInterface* exportServices,
                       QWidget* parent, Qt::WindowFlags flags);

  /// The tab's layout, below the profile bar, for the tab's panels.
  QVBoxLayout* editLayout() const { return mLayout; }
  /// Adds the hidden format section "presentationFrame" under the given
  /// header text and returns it; combo receives its "formatComboBox".
  QWidget* addFormatSection(const QString& header, qz::qzComboBox*& combo);
  /// Ends the form: the closing stretch and the slots connected by name.
  /// Called once, at the end of the tab's constructor.
  void finishForm();

  /// Fills the panels from a profile of the tab's kind, without the filling
  /// being taken for an edit, and enables them for a user profile only; the
  /// remove button follows (hidden for a read-only profile, disabled when
  /// no other user profile exists). Profiles of another kind are ignored.
  void applyModel(const ExportProfilModelInterface& profile);

  /// A new default profile of the tab's kind, owned by the caller.
  virtual ExportProfilModelInterface* newProfil() const = 0;
  /// The tab's own part of applyModel; the profile is of the tab's kind.
  virtual void showProfil(const ExportProfilModelInterface& profile) = 0;
  virtual void setPanelsEnabled(bool enabled) = 0;
  /// Writes the panels into a user profile of the tab's kind.
  virtual void writeProfil(ExportProfilModelInterface& profile) = 0;

protected slots:
  void on_profileCombo_currentIndexChanged(int index);
  void on_addProfilButton_clicked();
  void on_duplicateProfilButton_clicked();
  void on_removeProfilButton_clicked();

private:
  /// The profile at the combo's current entry, or null.
  ExportProfilModelInterface* selectedProfil() const;
  ExportProfilManager* manager() const;
  /// Hidden for a read-only profile; for a user profile, usable unless no
  /// other user profile exists, with the matching tooltip.
  void updateRemoveButton(const ExportProfilModelInterface& shown);
  /// Asks for a name, then hands the manager a new user profile of that
  /// name: a default one, or one read from source's map.
  void createProfil(const ExportProfilModelInterface* source);

  QString mProfilType;
  Texts mTexts;
  QVBoxLayout* mLayout = nullptr;
  qz::qzComboBox* mProfileCombo = nullptr;
  QPushButton* mRemoveButton = nullptr;
  bool mSelectAppendedProfil = true;
  /// Set while applyModel fills the panels: their notifications are no
  /// edits.
  bool mShowing = false;
};

} // namespace kv::client
