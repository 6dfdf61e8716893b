#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/PrivateContainer.h>

#include <QDialog>

#include <cstddef>
#include <memory>
#include <vector>

namespace Ui {
class ConflictWidget;
}
namespace qz {
class qzMovableObject;
}

namespace kv::client {

class ConflictItemWidget;
struct ServicesInterface;

/// The modal choice after the cloud refused a task's write: keep one of the
/// cloud versions (download), keep the local task (upload, offered only
/// while the user may write every cloud version), or leave both as they
/// are. Filled by `setConflicts`, run with `exec` (1 when an item's button
/// closed it, 0 when cancelled), read with `getChoice`; reused for every
/// conflict. Owns its form and items; the services are borrowed and must
/// outlive it. GUI thread only.
class LUMERISPLUGIN_EXPORT ConflictWidget : public QDialog {
  Q_OBJECT
public:
  /// Frameless; one local item and five cloud items, more on demand.
  explicit ConflictWidget(ServicesInterface* services, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
  ~ConflictWidget() override;

  /// Lists `cloudVersions` (none: one item saying the task is missing, or
  /// `deleted`) in place of what it listed before, above `local`, whose
  /// upload is enabled only while the user may write every cloud version.
  void setConflicts(const std::vector<asset::PrivateContainer>& cloudVersions,
                    const asset::PrivateContainer& local, bool deleted);
  /// The chosen cloud index and whether the local task was chosen; true once
  /// an item's button closed the dialog (cancelling does not reset it: read
  /// it only after `exec` returned 1).
  bool getChoice(std::size_t& index, bool& local) const;
  /// Hides the cloud items and takes them out of the list; they are kept.
  void clearItems();

public slots:
  void onItemClicked(std::size_t pId, bool pIsLocal);
  void on_mCancel_clicked();

private:
  ConflictItemWidget* makeItem(QWidget* area);

  ServicesInterface* mServices;
  std::unique_ptr<Ui::ConflictWidget> mForm;
  std::unique_ptr<qz::qzMovableObject> mMover;
  std::unique_ptr<ConflictItemWidget> mLocalItem;
  std::size_t mChosenIndex = 0;
  std::vector<std::unique_ptr<ConflictItemWidget>> mCloudItems;
  bool mLocalChoice = false;
  bool mChoice = false;
};

} // namespace kv::client
