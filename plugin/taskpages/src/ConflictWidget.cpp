/*
 * Lets the user settle a clash between the local task and its cloud versions by clicking one of
 * them. setConflicts fills the rows, a click stores the row's index and side and closes the dialog
 * as accepted, and getChoice hands them out afterwards. Cloud rows come from a pool that grows and
 * is reused, so between uses a row is hidden and taken out of the layout, not deleted.
 */
#include <LumerisPlugin/ConflictWidget.h>

#include <LumerisPlugin/ConflictItemWidget.h>

#include "ui_ConflictWidget.h"

#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ServicesInterface.h>
#include <qzGlView/qzMovableObject.h>

#include <QVBoxLayout>

#include <algorithm>

namespace kv::client {

namespace {

constexpr std::size_t kInitialCloudItems = 5;

} // namespace

ConflictWidget::ConflictWidget(ServicesInterface* services, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), mServices(services),
      mForm(std::make_unique<Ui::ConflictWidget>()) {
  mForm->setupUi(this);
  mMover = std::make_unique<qz::qzMovableObject>();
  mMover->setExpandOnDlbClick(false);
  mMover->setAnchorObject(mForm->backgroundFrame, this);
  new QVBoxLayout(mForm->mCloudWidget);
  new QVBoxLayout(mForm->mLocalWidget);
  mLocalItem.reset(makeItem(mForm->mLocalWidget));
  mForm->mLocalWidget->layout()->addWidget(mLocalItem.get());
  mLocalItem->show();
  for (std::size_t i = 0; i < kInitialCloudItems; ++i) mCloudItems.emplace_back(makeItem(mForm->mCloudWidget));
}

// The rows are children of the form's areas and also held by smart pointers; the members go before
// the QWidget base deletes its children, so each row is deleted once.
ConflictWidget::~ConflictWidget() { clearItems(); }

ConflictItemWidget* ConflictWidget::makeItem(QWidget* area) {
  auto* item = new ConflictItemWidget(area);
  connect(item, &ConflictItemWidget::itemClicked, this, &ConflictWidget::onItemClicked);
  return item;
}

void ConflictWidget::setConflicts(const std::vector<asset::PrivateContainer>& cloudVersions,
                                  const asset::PrivateContainer& local, bool deleted) {
  // A fill that was never shown leaves no stale version behind.
  clearItems();
  // One row is needed even without cloud versions, for the missing notice. Seven versions grow a
  // pool of five to seven; a later call with two fills the first two and leaves the rest hidden.
  while (mCloudItems.size() < std::max<std::size_t>(cloudVersions.size(), 1))
    mCloudItems.emplace_back(makeItem(mForm->mCloudWidget));
  QLayout* list = mForm->mCloudWidget->layout();
  bool uploadAllowed = true;
  if (cloudVersions.empty()) {
    mCloudItems.front()->setMissing(0, deleted);
    list->addWidget(mCloudItems.front().get());
    mCloudItems.front()->show();
  } else {
    CommonServicesInterface* common = mServices ? mServices->mCommonServices : nullptr;
    static const QByteArray noUser;
    static const std::vector<QByteArray> noTeams;
    const of::ofBuildProperties* build = common ? common->getBuildProperties() : nullptr;
    const std::string project = build ? build->getProjectId() : std::string();
    const QByteArray& user = common ? common->getUserId() : noUser;
    const std::vector<QByteArray>& teams = common ? common->getUserTeamIds() : noTeams;
    for (std::size_t i = 0; i < cloudVersions.size(); ++i) {
      ConflictItemWidget* item = mCloudItems[i].get();
      item->setTaskVersion(i, cloudVersions[i].getRevisionInfo(), false);
      list->addWidget(item);
      item->show();
      // One version the user may not write is enough to disable the local row: with rights true,
      // false, true the flag ends false. With no cloud version it stays true.
      uploadAllowed = uploadAllowed && cloudVersions[i].getSecurityDescriptor().checkUserCanWrite(user, teams, project);
    }
  }
  mLocalItem->setTaskVersion(0, local.getRevisionInfo(), true);
  mLocalItem->setEnabled(uploadAllowed);
}

bool ConflictWidget::getChoice(std::size_t& index, bool& local) const {
  // Both outputs are written whatever the result, so read them only when it is true.
  index = mChosenIndex;
  local = mLocalChoice;
  return mChoice;
}

void ConflictWidget::clearItems() {
  QLayout* list = mForm->mCloudWidget->layout();
  for (const auto& item : mCloudItems) {
    item->hide();
    list->removeWidget(item.get());
  }
}

void ConflictWidget::onItemClicked(std::size_t pId, bool pIsLocal) {
  // The choice is stored before accept, whose signals may already lead a listener to getChoice.
  // The rows are only hidden afterwards, as the clicked one is still emitting its signal.
  mChosenIndex = pId;
  mLocalChoice = pIsLocal;
  mChoice = true;
  accept();
  clearItems();
}

void ConflictWidget::on_mCancel_clicked() {
  mChosenIndex = 0;
  mLocalChoice = false;
  reject();
  clearItems();
}

} // namespace kv::client
