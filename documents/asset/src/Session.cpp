#include <TaskCore/Session.h>

#include <TaskCore/Container.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/factory.h>

#include "AssetLog.h"

#include <QPointer>

#include <algorithm>

namespace kv::asset {

namespace {

constexpr unsigned kNotInSession = 0xFFFFFFFF;

// The session's slot that a held container's changes reach.
constexpr void (ContainerInterface::*kNotifyModified)() = &ContainerInterface::notifyContainerModified;

} // namespace

Session::Session() : ContainerInterface(true) {}

Session::~Session() { deleteContainers(); }

void Session::connectContainer(Container* container) {
  connect(container, &ContainerInterface::containerModified, this, kNotifyModified);
  // A held container deleted by someone else leaves the list, as a content
  // deleted by its Qt parent leaves its container: a pointer left behind
  // would be read, and a new container built at its address refused as a
  // repeat. Only the address is compared; the container is gone.
  connect(container, &QObject::destroyed, this, [this, container] {
    mContainers.erase(std::remove(mContainers.begin(), mContainers.end(), container),
                      mContainers.end());
  });
}

void Session::deleteContainers() {
  tContainers containers;
  containers.swap(mContainers);
  for (auto container = containers.rbegin(); container != containers.rend(); ++container)
    delete *container;
}

bool Session::addContainer(Container* container, int position) {
  if (!container) return false;
  if (getContainer(container->getContainerId())) {
    LogAssetLine(qz::DEBUG, "Trying to add twice the same folder into a session");
    return false;
  }
  connectContainer(container);
  int index = position;
  if (position < 0 || static_cast<std::size_t>(position) >= mContainers.size()) {
    index = static_cast<int>(mContainers.size());
    mContainers.push_back(container);
  } else {
    mContainers.insert(mContainers.begin() + position, container);
  }
  // Slots of the session's signals may delete it: it is not touched after.
  const QPointer<Session> alive(this);
  emit containerAdded(container, index);
  if (alive && !isBlockModifiedFlag()) markModified();
  return true;
}

bool Session::removeContainer(const tContainerId& id, Container** container, int* index) {
  if (container) *container = nullptr;
  if (index) *index = -1;
  // The id may belong to the container that goes.
  const tContainerId removedId = id;
  int position = -1;
  Container* removed = getContainer(removedId, &position);
  if (!removed) return false;
  if (index) *index = position;
  disconnect(removed, nullptr, this, nullptr);
  mContainers.erase(mContainers.begin() + position);
  if (container)
    *container = removed;
  else
    delete removed;
  const QPointer<Session> alive(this);
  if (!isBlockModifiedFlag()) markModified();
  if (alive) emit containerRemoved(removedId, position);
  return true;
}

void Session::moveContainer(unsigned from, unsigned to) {
  if (from >= mContainers.size()) return;
  Container* moved = mContainers[from];
  mContainers.erase(mContainers.begin() + from);
  const std::size_t destination = std::min<std::size_t>(to, mContainers.size());
  mContainers.insert(mContainers.begin() + static_cast<std::ptrdiff_t>(destination), moved);
  const QPointer<Session> alive(this);
  emit containerMoved(moved->getContainerId(), static_cast<int>(destination));
  if (alive && !isBlockModifiedFlag()) markModified();
}

Container* Session::getContainer(const tContainerId& id, int* index) const {
  const auto found = std::find_if(mContainers.begin(), mContainers.end(),
                                  [&id](const Container* c) { return c->getContainerId() == id; });
  if (index) *index = found == mContainers.end() ? -1 : static_cast<int>(found - mContainers.begin());
  return found == mContainers.end() ? nullptr : *found;
}

Container* Session::getContainerAt(int index) const {
  if (mContainers.empty() || (index > 0 && static_cast<std::size_t>(index) >= mContainers.size()))
    return nullptr;
  return mContainers[index > 0 ? static_cast<std::size_t>(index) : 0];
}

unsigned Session::getContainerOrder(const tContainerId& id) const {
  int index = -1;
  return getContainer(id, &index) ? static_cast<unsigned>(index) : kNotInSession;
}

bool Session::updateAfterCommitOrExport(const tRevisionInformations& revisions) {
  // Each container signals its new revision; a slot may take containers out
  // of the list, delete them or delete the session, so the walk goes over a
  // copy and skips what is gone.
  const QPointer<Session> alive(this);
  std::vector<QPointer<Container>> containers(mContainers.begin(), mContainers.end());
  for (const QPointer<Container>& container : containers) {
    if (!alive) return false;
    if (container && !container->updateAfterCommitOrExport(revisions)) return false;
  }
  return alive && ContainerInterface::updateAfterCommitOrExport(revisions);
}

void Session::clear() {
  deleteContainers();
  ContainerInterface::clear();
}

void Session::writeToPrivateContainer(PrivateContainer& record) const {
  record.mContainers.clear();
  record.mContainers.reserve(mContainers.size());
  for (const Container* container : mContainers)
    container->toPrivateContainer(record.mContainers.emplace_back());
}

bool Session::readFromPrivateContainer(const PrivateContainer& record) {
  for (const PrivateContainer& stored : record.mContainers) {
    ContainerInterface* built = factory::BuildContainer(stored);
    Container* container = qobject_cast<Container*>(built);
    if (!container) {
      delete built;
      return false;
    }
    connectContainer(container);
    mContainers.push_back(container);
    const QPointer<Session> alive(this);
    emit containerAdded(container, static_cast<int>(mContainers.size() - 1));
    if (!alive) return false;
  }
  return true;
}

} // namespace kv::asset
