#include <LumerisPlugin/IdCardHierarchyViewer.h>

#include <LumerisPlugin/IdCardManager.h>

namespace kv::client {

IdCardHierarchyViewer::IdCardHierarchyViewer(const IdCardManager* manager, QWidget* parent)
    : QWidget(parent, Qt::Window), mManager(manager) {
  setObjectName(QStringLiteral("idCardHierarchyViewer"));
}

IdCardHierarchyViewer::~IdCardHierarchyViewer() = default;

void IdCardHierarchyViewer::setBranches(const std::vector<tIdCardBranch>& branches) {
  mBranches = branches;
  updateSelection();
}

void IdCardHierarchyViewer::updateSelection() {
  mShownBranch = mManager->getSelectedBranchIndex();
  mShownLevel = mManager->getSelectedLevel();
}

} // namespace kv::client
