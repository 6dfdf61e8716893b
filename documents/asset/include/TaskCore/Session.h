#pragma once

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/TaskCoreExport.h>

#include <vector>

namespace kv::asset {

class Container;

/// A document that also holds an ordered list of task containers, which it
/// owns. A container belongs to at most one session at a time: to move it,
/// take it out with removeContainer and a container output first. A change
/// of a held container marks the session modified too; a held container
/// deleted by someone else leaves the list (no flag, no signal). A Qt object
/// of the GUI thread.
class TASKCORE_EXPORT Session : public ContainerInterface {
  Q_OBJECT

public:
  using tContainers = std::vector<Container*>;

  Session();
  ~Session() override;

  /// Takes the container over, inserted before the container at `position`
  /// (appended for a position below 0 or past the end). False for null and,
  /// with a DEBUG line, for a container whose id the session already holds.
  bool addContainer(Container* container, int position);
  /// Takes the container of that id out; it goes to `container` when given
  /// (then the caller's), else it is deleted. The outputs given are set to
  /// null and -1 first. False when the id is not held.
  bool removeContainer(const tContainerId& id, Container** container, int* index);
  /// Moves the container at `from` to `to` (at most the end); nothing when
  /// `from` is past the end. Signals and marks even when nothing moves.
  void moveContainer(unsigned from, unsigned to);
  /// Null (and index -1) when the id is not held.
  Container* getContainer(const tContainerId& id, int* index = nullptr) const;
  /// The first container for an index of 0 or below; null past the end.
  Container* getContainerAt(int index) const;
  /// 0xFFFFFFFF when the id is not held.
  unsigned getContainerOrder(const tContainerId& id) const;
  const tContainers& getContainers() const { return mContainers; }

  /// The containers' records first, in list order (false at the first that
  /// fails), then the session's own.
  bool updateAfterCommitOrExport(const tRevisionInformations& revisions) override;
  /// Deletes every container, without containerRemoved, then clears the
  /// session's own document.
  void clear() override;

signals:
  void containerAdded(kv::asset::Container* pContainer, int pIndex);
  void containerRemoved(const kv::asset::tContainerId& pContainerId, int pIndex);
  void containerMoved(const kv::asset::tContainerId& pContainerId, int pDestination);

protected:
  void writeToPrivateContainer(PrivateContainer& record) const override;
  bool readFromPrivateContainer(const PrivateContainer& record) override;

private:
  TASKCORE_NO_EXPORT void connectContainer(Container* container);
  TASKCORE_NO_EXPORT void deleteContainers();

  tContainers mContainers;
};

} // namespace kv::asset
