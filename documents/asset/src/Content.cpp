#include <TaskCore/Content.h>

#include "AssetLog.h"
#include "ContentIndex.h"

#include <QPointer>

#include <cstddef>
#include <unordered_set>

namespace kv::asset {

namespace {

// A forest lists each content once. Contents shared by several aggregating
// contents are listed once per path, which a stored document can make grow
// exponentially with its depth (each level aggregating the next one twice):
// the walk ends past this many ids rather than exhaust the memory. Empty ids
// count too: they are never listed, but a shared content that names many of
// them would otherwise make every path cost as much again.
constexpr std::size_t kMaxListedContents = std::size_t(1) << 20;

} // namespace

Content::Content(const QByteArray& typeName, QObject* parent)
    : QObject(parent), mTypeName(typeName) {}

const tContentId& Content::id() const {
  if (mContentId.isEmpty()) mContentId = ContainerInterface::CreateId();
  return mContentId;
}

Content::~Content() {
  // Containers clear the pointer before they delete a content; a content
  // deleted by someone else (its Qt parent) leaves no dangling entry.
  if (mContainer) mContainer->forgetContent(this);
}

ContainerInterface::ContentRevisionInformation Content::getContentRevisionInformation() const {
  if (mContainer) return mContainer->getContentRevision(this);
  ContainerInterface::ContentRevisionInformation revision;
  revision.mContentId = id();
  return revision;
}

void Content::setModified() {
  mModified = true;
  // A slot may delete the content, or the container and the content with it.
  const QPointer<Content> alive(this);
  emit contentModified();
  if (alive && mContainer) mContainer->notifyContentModified(this);
}

void Content::emitNotificationSignals() {}
void Content::instanciateAggregatedContent(std::vector<Content*>&) {}
void Content::appendAggregatedContentIdsImpl(tContentIdVector&) const {}
void Content::appendReferencedResourceIdsImpl(tResourceIdSet&) const {}

void Content::getAggregatedContentsAndReferencedResources(tContentIdVector& ids,
                                                         tResourceIdSet& resources) const {
  // Depth first over a stack of ids, last in first out. Each id on the stack
  // remembers how many contents above it are being followed (its chain of
  // ancestors below this content); an id already on its own chain is a
  // cycle of the stored data: listed, not followed.
  struct Pending {
    QByteArray mId;
    std::size_t mDepth;
  };
  std::vector<Pending> stack;
  tContentIdVector direct;
  // A content met on several paths references the same resources each time:
  // they are asked for once, so that the paths cost only their ids.
  std::unordered_set<const Content*> collected;
  const auto follow = [&](const Content& content, std::size_t depth) {
    direct.clear();
    content.appendAggregatedContentIdsImpl(direct);
    if (collected.insert(&content).second) content.appendReferencedResourceIdsImpl(resources);
    for (QByteArray& id : direct) stack.push_back({std::move(id), depth});
  };
  follow(*this, 0);

  std::vector<QByteArray> chain;
  std::unordered_set<QByteArray, ContentIdHash> onChain{id()};
  bool cycleReported = false;
  std::size_t taken = 0;
  while (!stack.empty()) {
    if (taken++ == kMaxListedContents) {
      LogAssetLine(qz::WARNING, "Content ", LogText(id()), " aggregates more than ",
                   kMaxListedContents, " contents through shared ones; the rest is not listed");
      return;
    }
    Pending pending = std::move(stack.back());
    stack.pop_back();
    while (chain.size() > pending.mDepth) {
      onChain.erase(chain.back());
      chain.pop_back();
    }
    if (pending.mId.isEmpty()) continue;
    if (onChain.count(pending.mId)) {
      if (!cycleReported) {
        LogAssetLine(qz::WARNING, "Content ", LogText(pending.mId),
                     " aggregates itself through other contents (met while collecting what content ",
                     LogText(id()), " aggregates); the cycle is not followed");
        cycleReported = true;
      }
    } else if (const Content* member =
                   mContainer ? mContainer->getContent(pending.mId) : nullptr) {
      chain.push_back(pending.mId);
      onChain.insert(pending.mId);
      follow(*member, chain.size());
    }
    ids.push_back(std::move(pending.mId));
  }
}

} // namespace kv::asset
