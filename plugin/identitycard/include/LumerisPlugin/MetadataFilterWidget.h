#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzGlView/qzResizableDialog.h>

#include <QString>

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QShowEvent;
class QVBoxLayout;

namespace kal {
class qzDMIApplication;
}
namespace qz {
class qzMovableObject;
}

namespace kv::client {

/// The "Select metadata attribute" dialog: one check box per shown
/// attribute of the build's dictionary (the geometric information first)
/// and a search field that filters the boxes by their text. Every click
/// replaces the current session's favourite identity-card keys with the
/// keys of the checked boxes, in box order; the dialog undoes nothing when
/// rejected, its opener keeps the keys to give back.
///
/// The boxes are built at every build load of the application's plug-in
/// (`initializeFilterWidget`; none before the first), and show the current
/// keys at every showing and every change of the keys. The dictionary and
/// the session's settings are asked for anew at each use through the
/// identity-card rows' neighbours; without them nothing is built or
/// written. The application (may be null) is not owned; the dialog owns
/// its widgets and its mover. GUI thread only.
class LUMERISPLUGIN_EXPORT MetadataFilterWidget : public qz::qzResizableDialog {
  Q_OBJECT

public:
  /// The key under which the geometric information is a favourite.
  static const QString cGeometricInformationKey;

  /// Frameless whatever flags says.
  explicit MetadataFilterWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr,
                                Qt::WindowFlags flags = Qt::WindowFlags());
  ~MetadataFilterWidget() override;

  /// Deletes every box.
  void clearCheckBoxes();
  /// The boxes, in their order; each carries its key as "virtualKey".
  const std::vector<QCheckBox*>& getCheckBoxes() const { return mCheckBoxes; }

public slots:
  /// Builds the boxes from the dictionary, then shows the current keys.
  void initializeFilterWidget();
  /// Checks the boxes of the current favourite keys; writes nothing.
  void updateFilterState();
  /// Replaces the favourite keys with those of the checked boxes.
  void updateFilterSettings();

protected slots:
  void on_lineEdit_textChanged(const QString& text);
  void on_searchButton_clicked();
  void on_okButton_clicked();
  void on_cancelButton_clicked();
  void on_closeButton_clicked();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void buildForm();
  /// Shows the boxes whose text holds `text` in any case; all when empty.
  void filterBoxes(const QString& text);
  void addBox(const QString& text, const QString& key);
  /// The label a box shows (its text without the doubled ampersands).
  static QString boxText(const QCheckBox& box);

  kal::qzDMIApplication* mApplication;
  std::vector<QCheckBox*> mCheckBoxes;
  /// The separator lines between priority groups, deleted with the boxes.
  std::vector<QWidget*> mSeparators;
  QLineEdit* mLineEdit = nullptr;
  QVBoxLayout* mBoxLayout = nullptr;
  std::unique_ptr<qz::qzMovableObject> mMover;
};

} // namespace kv::client
