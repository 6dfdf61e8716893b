#include <TaskCore/Container.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/factory.h>

#include "AssetText.h"

#include <LiveGenCore/ofBuildProperties.h>

#include <qzGlView/qzQtUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <string>

namespace kv::asset {

Container::Container() : ContainerInterface(false) {}
Container::~Container() = default;

QString Container::getCreationUserId() const { return Utf8Text(mCreationUserId); }

QString Container::getCreationDate() const {
  return qz::qzQtUtils::HumanizeDateTime(mCreationDate, true);
}

void Container::setSecurityDescriptor(const SecurityDescriptor& descriptor) {
  if (descriptor == mSecurityDescriptor) return;
  mSecurityDescriptor = descriptor;
  updateReadOnlyFlag();
  notifyContainerModified(false);
}

bool Container::fillOnFirstCommit(const QByteArray& userId, const QString& userName) {
  if (!mCreationUserId.isEmpty()) return mCreationDate != 0;
  if (mCreationDate != 0) return false;
  mCreationUserId = userId;
  mCreationUserName = userName;
  mCreationDate = static_cast<std::uint64_t>(qz::qzSystemUtils::GetSecElapsedSinceEpoch());
  return true;
}

void Container::clear() {
  mReadOnly = false;
  mSecurityDescriptor.clearSecurityDescriptor();
  mCreationDate = 0;
  mCreationUserId.clear();
  mCreationUserName.clear();
  ContainerInterface::clear();
}

void Container::updateReadOnlyFlag() {
  if (getRevisionInfo().mRevision.isEmpty()) {
    mReadOnly = false;
    return;
  }
  mReadOnly = true;
  // The plug-in registers its bundle before it creates the services in it,
  // so a registered bundle may not hold the common services yet: without
  // them nobody is known to write, and the container stays read-only.
  const kv::client::ServicesInterface* services = factory::GetServicesInterface();
  kv::client::CommonServicesInterface* common = services ? services->mCommonServices : nullptr;
  if (!common) return;
  // No build loaded: no project, so only a container of no project is
  // writable.
  const of::ofBuildProperties* build = common->getBuildProperties();
  const std::string projectId = build ? build->getProjectId() : std::string();
  mReadOnly = !mSecurityDescriptor.checkUserCanWrite(common->getUserId(), common->getUserTeamIds(),
                                                      projectId);
}

void Container::writeToPrivateContainer(PrivateContainer& record) const {
  record.mSecurityDescriptor = mSecurityDescriptor;
  record.mCreationDate = mCreationDate;
  record.mCreationUserId = mCreationUserId;
  record.mCreationUserName = mCreationUserName;
}

bool Container::readFromPrivateContainer(const PrivateContainer& record) {
  mCreationDate = record.mCreationDate;
  mCreationUserId = record.mCreationUserId;
  mCreationUserName = record.mCreationUserName;
  mSecurityDescriptor = record.mSecurityDescriptor;
  updateReadOnlyFlag();
  return true;
}

} // namespace kv::asset
