#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetDriver.h>
#include <qzGlView/qzResizableDialog.h>
#include <qzSystem/qzTypes.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class QCompleter;
class QEvent;
class QPushButton;
class QStringListModel;

namespace Ui {
class TaskPropertiesDialog;
}

namespace kal {
class qzDMIApplication;
}

namespace qz {
class LoaderWidget;
class qzFlowLayout;
class qzMovableObject;
} // namespace qz

namespace kv {
class KevranePlugin;
}

namespace kv::asset {
class ContainerInterface;
}

namespace kv::client {

class AggregationAction;
class CloudSearchAction;

/// Edits one task's name, description, tags and access rights (mode 0), and
/// confirms a first share (1) or a synchronisation (2) with a comment, where
/// the properties can be opened for editing too. While open it asks the
/// cloud ("CloudSearchAction") whether another task has the name entered
/// (shared tasks and modes 1 and 2 only: a clash only warns), completes tags
/// from the cloud's tags ("AggregationAction", refreshed when outdated) and
/// shows the task's size against the 80 MB a synchronisation accepts.
///
/// Callers create it for one use: setMode, setContainer, exec, then
/// getComment after a share or synchronisation. Saving writes straight into
/// the container; closing and cancelling write nothing. Owns its form, tag
/// buttons, completer, loader and mover; the application's plug-in, its
/// actions and the container are not owned (a container destroyed meanwhile
/// is forgotten). GUI thread only.
class LUMERISPLUGIN_EXPORT TaskPropertiesDialog : public qz::qzResizableDialog {
  Q_OBJECT

public:
  /// Frameless whatever flags says; the plug-in is the application's.
  explicit TaskPropertiesDialog(kal::qzDMIApplication* application, QWidget* parent = nullptr,
                                Qt::WindowFlags flags = Qt::WindowFlags());
  ~TaskPropertiesDialog() override;

  /// 0 properties, 1 share, 2 synchronise; any other mode shows no frame.
  void setMode(std::uint32_t mode);
  /// Shows the container's properties and starts the name check where it
  /// applies; the container already held changes nothing.
  void setContainer(asset::ContainerInterface* container);
  QString getComment() const;

  /// A tag button before the tag edit; duplicates are not checked.
  void addTag(const QString& tag);
  void clearTags();
  /// The loader over the name and the name edit disabled while running.
  void setNameCheckRunning(bool running);

  /// Tracks the add button's press and the tag edit's loss of focus; never
  /// consumes an event.
  bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
  /// The cloud's tags and the tags entered here, less the task's tags.
  void updateCompleterModel();

protected slots:
  void on_nameLineEdit_editingFinished();
  void onCloudSearchDone(kv::asset::AssetDriver::tSearchResults results, qzUInt32 total);
  void onCloudSearchFailed(QString reason);
  void on_closeButton_clicked();
  void on_cancelButton_clicked();
  void on_saveButton_clicked();
  void on_editPropertiesButton_clicked();
  void onTagEditFocusOut();
  void on_addTagButton_clicked();
  void on_newTagEdit_returnPressed();
  void onNewTagEditReturnPressed();
  void onTagRemoved();
  void updateLayout();

private:
  CloudSearchAction* searchAction() const;
  AggregationAction* aggregationAction() const;
  /// Adds the tag the edit's "rawData" holds, if any, and empties the edit.
  void commitTag();
  void stopListeningToSearch();
  bool isShared() const;

  std::unique_ptr<Ui::TaskPropertiesDialog> mUi;
  qz::LoaderWidget* mLoader;
  std::unique_ptr<qz::qzMovableObject> mMover;
  KevranePlugin* mPlugin;
  QPointer<asset::ContainerInterface> mContainer;
  QList<QPushButton*> mTagButtons;
  std::uint32_t mMode = 0;
  QStringListModel* mCompleterModel;
  QCompleter* mCompleter;
  qz::qzFlowLayout* mFlowLayout;
  /// The rights editor holds the task's descriptor: saving writes it back.
  bool mSecurityLoaded = false;
  bool mAddTagButtonHeld = false;
};

} // namespace kv::client
