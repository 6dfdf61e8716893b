#pragma once

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <QWidget>

#include <vector>

namespace kv::client {

class IdCardManager;

/// The window that shows every branch of the selected instance, as far as
/// the identity-card manager drives it: it holds the branches and follows
/// the manager's selected branch and level. The graph comes with the full
/// viewer.
///
/// Owned by the identity-card manager, which outlives it. GUI thread only.
class LUMERISPLUGIN_EXPORT IdCardHierarchyViewer : public QWidget {
  Q_OBJECT

public:
  IdCardHierarchyViewer(const IdCardManager* manager, QWidget* parent);
  ~IdCardHierarchyViewer() override;

  void setBranches(const std::vector<tIdCardBranch>& branches);
  const std::vector<tIdCardBranch>& getBranches() const { return mBranches; }
  /// Takes the manager's selected branch and level.
  void updateSelection();
  unsigned getShownBranch() const { return mShownBranch; }
  int getShownLevel() const { return mShownLevel; }

private:
  const IdCardManager* mManager;
  std::vector<tIdCardBranch> mBranches;
  unsigned mShownBranch = 0;
  int mShownLevel = 0;
};

} // namespace kv::client
