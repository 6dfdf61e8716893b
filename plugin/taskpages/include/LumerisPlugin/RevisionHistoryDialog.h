#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>

class QModelIndex;
class QStandardItemModel;

namespace Ui {
class RevisionHistoryDialog;
}

namespace kal {
class qzDMIApplication;
}

namespace qz {
class qzMovableObject;
}

namespace kv::asset {
class ContainerInterface;
}

namespace kv::client {

class SortRevisionHistoryProxyModel;

/// The change log of one task: a row per earlier save (date, author, host,
/// change type, comment), newest first until a header is clicked, then
/// sorted by the raw values (SortRevisionHistoryProxyModel); a click on a
/// row shows its whole comment below the table. Not modal; a frameless
/// window dragged by its header. Keeps the last loaded log until the next
/// setContainer; owns its models, form and mover; the application and the
/// task are not owned (the task is only read during setContainer). GUI
/// thread only.
class LUMERISPLUGIN_EXPORT RevisionHistoryDialog : public QDialog {
  Q_OBJECT

public:
  /// The local time that readable dates are relative to ("Today", ...).
  using tClock = std::function<QDateTime()>;

  /// Frameless whatever flags says; the clock defaults to the system's.
  explicit RevisionHistoryDialog(kal::qzDMIApplication* application, QWidget* parent = nullptr,
                                 Qt::WindowFlags flags = Qt::WindowFlags(), tClock clock = tClock());
  ~RevisionHistoryDialog() override;

  /// Loads the task's change log (nothing for a null task) and, when the
  /// task holds uncommitted changes, the pending-change line.
  void setContainer(const asset::ContainerInterface* task);
  /// The read-only changelog presentation, shown.
  void showChangelog();

protected slots:
  /// Hides the dialog; its content stays.
  void on_closeButton_clicked();
  void onTableClicked(const QModelIndex& index);

private:
  void fillHistoryModel(const asset::ContainerInterface& task);

  kal::qzDMIApplication* mApplication;
  SortRevisionHistoryProxyModel* mSortModel;
  QStandardItemModel* mHistoryModel;
  std::unique_ptr<Ui::RevisionHistoryDialog> mUi;
  qz::qzMovableObject* mMovableObject;
  tClock mClock;
};

} // namespace kv::client
