#pragma once

#include <TaskCore/Container.h>
#include <TaskCore/ContentSnapshot.h>
#include <TaskCore/Content.h>
#include <TaskCore/GenericContainerCommand.h>
#include <TaskCore/OrderedListModel.h>
#include <TaskCore/factory.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace kv::client {

struct ServicesInterface;

namespace impl {
/// One WARNING line naming the content that could not be brought back.
TASKCORE_EXPORT void LogContentNotRestored(const QByteArray& type, const QByteArray& id);
} // namespace impl

/// Makes one content appear in its container or disappear from it, with the
/// contents it aggregates, the resources only it used and its place in an
/// ordered list of `T` (the list's element type). Create mode: redo creates,
/// undo deletes; delete mode the reverse.
///
/// The command keeps snapshots, never content pointers: every create builds
/// fresh contents through the factory under the snapshots' ids, and every
/// delete first refreshes the snapshots from the live contents so that undo
/// brings back the moment of deletion. Only a delete-mode delete takes the
/// resources nothing references any more and keeps them for the next
/// create. A destroyed container makes both halves do nothing.
///
/// A content that the container refuses (its id is held by another), or
/// that the factory can no longer build (its type is not registered any
/// more), is skipped with a WARNING line, and the next delete leaves that id
/// alone; for the command's own content the list entry is then not restored
/// either. Owned by the undo stack; GUI thread.
template <class T> class CreateDeleteCommand : public GenericContainerCommand {
public:
  /// `content` and `aggregated` are read here and not kept; a pointer given
  /// twice among `aggregated` is snapshotted once. `position` is the index in
  /// the parent list, -1 to append; a null `parentListId` means no list.
  CreateDeleteCommand(const QString& text, bool create, kv::asset::Container* container,
                      const QByteArray& parentListId, const kv::asset::Content* content,
                      const std::vector<kv::asset::Content*>& aggregated,
                      ServicesInterface* services, int position, QUndoCommand* parent = nullptr)
      : GenericContainerCommand(text, container, parent), mParentListId(parentListId),
        mSnapshot(snapshotContent(content)), mPosition(position), mCreate(create),
        mServices(services) {
    // First occurrences, in the order given, so that runs repeat exactly.
    std::unordered_set<const kv::asset::Content*> seen;
    for (const kv::asset::Content* each : aggregated)
      if (each && seen.insert(each).second) mAggregated.push_back(snapshotContent(each));
  }
  ~CreateDeleteCommand() override = default;

  void redo() override { mCreate ? createContent() : deleteContent(); }
  void undo() override { mCreate ? deleteContent() : createContent(); }

  static ContentSnapshot snapshotContent(const kv::asset::Content* content) {
    ContentSnapshot snapshot;
    if (!content) return snapshot;
    content->toVariantMap(snapshot.mData);
    snapshot.mRevisionInformation = content->getContentRevisionInformation();
    snapshot.mType = content->getTypeName();
    snapshot.mId = content->getContentId();
    return snapshot;
  }

  void createContent() {
    kv::asset::Container* container = getContainer();
    if (!container) return;
    container->addResources(mResources);
    mNotRestored.clear();
    const bool restored = restore(*container, mSnapshot);
    for (const ContentSnapshot& each : mAggregated) restore(*container, each);
    if (!restored || mParentListId.isNull()) return;
    auto* list = parentList(*container);
    if (!list) return;
    if (mPosition == -1)
      list->push_back(mSnapshot.mId);
    else
      list->insert(static_cast<unsigned int>(mPosition), mSnapshot.mId);
  }

  void deleteContent() {
    kv::asset::Container* container = getContainer();
    if (!container) return;
    // What the last create could not bring back under its id belongs to
    // someone else: it stays.
    const auto skipped = [this](const QByteArray& id) {
      return std::find(mNotRestored.begin(), mNotRestored.end(), id) != mNotRestored.end();
    };
    if (!skipped(mSnapshot.mId)) deleteOne(*container, mSnapshot);
    for (ContentSnapshot& each : mAggregated)
      if (!skipped(each.mId)) deleteOne(*container, each);
    mNotRestored.clear();
    if (!mCreate) container->removeUnreferencedResources(mResources);
  }

private:
  /// Refreshes the snapshot from the live content and removes it, the own
  /// content from its list first.
  void deleteOne(kv::asset::Container& container, ContentSnapshot& snapshot) {
    if (const kv::asset::Content* live = container.getContent(snapshot.mId)) refresh(*live, snapshot);
    if (&snapshot == &mSnapshot && !mParentListId.isNull()) {
      if (auto* list = parentList(container)) {
        // The list answers 0xFFFFFFFF for an id it does not hold: -1, append.
        mPosition = static_cast<int>(list->getOrder(mSnapshot.mId));
        list->remove(static_cast<unsigned int>(mPosition));
      }
    }
    container.removeContent(snapshot.mId);
  }

  static void refresh(const kv::asset::Content& live, ContentSnapshot& snapshot) {
    snapshot.mData.clear();
    live.toVariantMap(snapshot.mData);
  }

  OrderedListModel<T>* parentList(kv::asset::Container& container) const {
    return dynamic_cast<OrderedListModel<T>*>(container.getContent(mParentListId));
  }

  /// True when the content is back in the container.
  bool restore(kv::asset::Container& container, const ContentSnapshot& snapshot) {
    kv::asset::Content* content =
        kv::asset::factory::BuildContent(snapshot.mType, snapshot.mData, snapshot.mId);
    // addContent deletes a content it refuses (its id already held).
    if (!content || !container.addContent(content, &snapshot.mRevisionInformation, false)) {
      impl::LogContentNotRestored(snapshot.mType, snapshot.mId);
      mNotRestored.push_back(snapshot.mId);
      return false;
    }
    content->initializeWithServices(mServices);
    return true;
  }

  QByteArray mParentListId;
  ContentSnapshot mSnapshot;
  std::vector<ContentSnapshot> mAggregated;
  kv::asset::tResourceMap mResources;
  /// Ids the last create could not bring back.
  std::vector<QByteArray> mNotRestored;
  int mPosition;
  bool mCreate;
  ServicesInterface* mServices;
};

} // namespace kv::client
