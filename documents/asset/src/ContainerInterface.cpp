#include <TaskCore/ContainerInterface.h>

#include <TaskCore/Content.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/factory.h>

#include "AssetLog.h"
#include "AssetText.h"
#include "ContentIndex.h"
#include "TaskCoreMetaTypes.h"

#include <qzGlView/qzQtUtils.h>

#include <QPointer>

#include <optional>
#include <unordered_set>

namespace kv::asset {

namespace {

// The Base64 text of n bytes takes 4n/3 characters; the estimate multiplies
// in single precision by this constant (bits 0x3FAAAAAB), as the stored
// size figures always did.
constexpr float kBase64Growth = 1.3333334f;

/// A content record to copy from: a default one draws two new ids.
const ContainerInterface::ContentRevisionInformation& BlankRevision() {
  static const ContainerInterface::ContentRevisionInformation blank;
  return blank;
}

} // namespace

ContainerInterface::ContainerInterface(bool isSession)
    : QObject(nullptr), mIsSession(isSession), mContents(std::make_unique<ContentIndex>()) {
  RegisterTaskCoreMetaTypes();
}

ContainerInterface::~ContainerInterface() {
  // A virtual clear() would only reach this class's part here; the kinds of
  // documents delete what they hold in their own destructors.
  deleteContents();
}

bool ContainerInterface::MergeContents(PrivateContainer&, const PrivateContainer&) { return false; }

QString ContainerInterface::getRevision() const { return Utf8Text(mRevisionInformation.mRevision); }

QString ContainerInterface::getLastSaveUserId() const {
  return Utf8Text(mRevisionInformation.mLastSave.mSaveUserId);
}

QString ContainerInterface::getLastSaveDate() const {
  return qz::qzQtUtils::HumanizeDateTime(mRevisionInformation.mLastSave.mSaveDate, true);
}

QString ContainerInterface::getLastSaveComputer() const {
  return Utf8Text(mRevisionInformation.mLastSave.mComputerName);
}

QString ContainerInterface::getLastComment() const {
  return Utf8Text(mRevisionInformation.mLastSave.mComment);
}

QString ContainerInterface::getContentId() const {
  return Utf8Text(mRevisionInformation.mContainerId);
}

// --- Fields and modification flags --------------------------------------------

void ContainerInterface::setName(const QString& name) {
  if (name == mName) return;
  mName = name;
  // A slot of containerModified may delete the document (a task closed on
  // its first change): nothing of it is touched after that.
  const QPointer<ContainerInterface> alive(this);
  notifyContainerModified(false);
  if (alive) emit nameChanged();
}

void ContainerInterface::setDescription(const QString& description) {
  if (description == mDescription) return;
  mDescription = description;
  notifyContainerModified(false);
}

void ContainerInterface::setTags(const QStringList& tags) {
  if (tags == mTags) return;
  mTags = tags;
  notifyContainerModified(false);
}

void ContainerInterface::setApplicationType(const QString& type) {
  if (type == mApplicationType) return;
  mApplicationType = type;
  notifyContainerModified(false);
}

void ContainerInterface::setApplicationVersion(const QString& version) {
  if (version == mApplicationVersion) return;
  mApplicationVersion = version;
  notifyContainerModified(false);
}

void ContainerInterface::setByteSize(std::uint64_t size) {
  mByteSize = size;
  mNeedToUpdateSize = false;
}

void ContainerInterface::markModified() {
  mUnsavedModifications = true;
  mRevisionInformation.mUncommitedModifications = true;
  mNeedToUpdateSize = true;
  emit containerModified();
}

void ContainerInterface::notifyContainerModified(bool pDoNotSetModifiedFlag) {
  if (!pDoNotSetModifiedFlag && !mBlockModifiedFlag) markModified();
}

void ContainerInterface::notifyContainerModified() { notifyContainerModified(false); }

void ContainerInterface::notifyContentModified(Content* content) {
  const ContentIndex::iterator entry = mContents->find(content);
  if (entry == mContents->end()) return;
  // The content's own record knows it changed even while the document
  // keeps its flags, so that the next commit still stores it.
  entry->mRevision.mUncommitedModifications = true;
  if (!mBlockModifiedFlag) markModified();
}

void ContainerInterface::clearModifiedFlag() {
  mUnsavedModifications = false;
  mRevisionInformation.mUncommitedModifications = false;
  emit revisionChanged();
}

void ContainerInterface::emitModifiedSignals() {
  const QPointer<ContainerInterface> alive(this);
  emit containerModified();
  if (alive) emit revisionChanged();
  if (alive) emit nameChanged();
}

bool ContainerInterface::hasSubContentWithUncommitedModifications() const {
  for (const ContentIndex::Entry& entry : *mContents)
    if (entry.mRevision.mUncommitedModifications) return true;
  return false;
}

// --- Contents -----------------------------------------------------------------

bool ContainerInterface::addContent(Content* content, const ContentRevisionInformation* revision,
                                    bool doNotSetModifiedFlag) {
  if (!content || content->mContainer) return false;
  // Ids come from the system's random source, which is slow: a record is
  // made only when none is given, with the one new id it needs.
  std::optional<ContentRevisionInformation> made;
  if (!revision) {
    made.emplace(BlankRevision());
    made->mContentId = content->getContentId();
    made->mRevision = CreateId();
    made->mUncommitedModifications = true;
  }
  if (!mContents->append(revision ? *revision : *made, content)) {
    delete content;
    return false;
  }
  content->mContainer = this;
  if (!doNotSetModifiedFlag && !mBlockModifiedFlag) markModified();
  return true;
}

bool ContainerInterface::removeContent(const tContentId& id) {
  const ContentIndex::iterator entry = mContents->find(id);
  if (entry == mContents->end()) return false;
  Content* content = entry->mContent;
  content->mContainer = nullptr;
  mContents->erase(entry);
  delete content;
  if (!mBlockModifiedFlag) markModified();
  return true;
}

void ContainerInterface::forgetContent(Content* content) {
  const ContentIndex::iterator entry = mContents->find(content);
  if (entry != mContents->end()) mContents->erase(entry);
}

void ContainerInterface::deleteContents() {
  // A content may be the Qt parent of another one: deleting the first then
  // deletes the second, which must not be deleted again.
  std::vector<QPointer<Content>> contents;
  contents.reserve(mContents->size());
  for (ContentIndex::Entry& entry : *mContents) {
    entry.mContent->mContainer = nullptr;
    contents.emplace_back(entry.mContent);
  }
  mContents->clear();
  for (const QPointer<Content>& content : contents) delete content.data();
}

Content* ContainerInterface::findContent(const tContentId& id, tResourceMap* resources,
                                         std::vector<Content*>* contents) const {
  if (contents) contents->clear();
  if (resources) resources->clear();
  const ContentIndex::const_iterator entry = mContents->find(id);
  if (entry == mContents->end() || !entry->mContent) return nullptr;
  Content* content = entry->mContent;
  if (!resources && !contents) return content;

  Content::tContentIdVector aggregated;
  tResourceIdSet referenced;
  content->getAggregatedContentsAndReferencedResources(aggregated, referenced);
  if (resources) getResources(referenced, *resources);
  if (contents) {
    // The walk lists the deepest contents last; they go first after the
    // content itself. A content reached on several paths is kept once.
    std::unordered_set<const Content*> listed{content};
    contents->push_back(content);
    for (auto aggregatedId = aggregated.crbegin(); aggregatedId != aggregated.crend();
         ++aggregatedId) {
      Content* member = findContent(*aggregatedId, nullptr, nullptr);
      if (!member) {
        contents->clear();
        return nullptr;
      }
      if (listed.insert(member).second) contents->push_back(member);
    }
  }
  return content;
}

ContainerInterface::ContentRevisionInformation
ContainerInterface::getContentRevision(const Content* content) const {
  const ContentIndex::const_iterator entry = mContents->find(content);
  return entry == mContents->end() ? ContentRevisionInformation() : entry->mRevision;
}

std::vector<Content*> ContainerInterface::listContents() const {
  std::vector<Content*> contents;
  contents.reserve(mContents->size());
  for (const ContentIndex::Entry& entry : *mContents) contents.push_back(entry.mContent);
  return contents;
}

Content* ContainerInterface::cloneContent(const tContentId& id,
                                          std::vector<Content*>& clones) const {
  clones.clear();
  std::vector<Content*> sources;
  findContent(id, nullptr, &sources);
  Content::tContentIdMap newIds;
  for (const Content* source : sources) {
    QVariantMap data;
    source->toVariantMap(data);
    Content* clone = factory::BuildContent(source->getTypeName(), data, QByteArray());
    if (!clone || !newIds.emplace(source->getContentId(), clone->getContentId()).second) {
      delete clone;
      for (Content* built : clones) delete built;
      clones.clear();
      return nullptr;
    }
    clones.push_back(clone);
  }
  for (Content* clone : clones) clone->remapContentId(newIds);
  return clones.empty() ? nullptr : clones.front();
}

void ContainerInterface::createNewIdsForAllContents() {
  Content::tContentIdMap newIds;
  for (ContentIndex::Entry& entry : *mContents) {
    const tContentId id = CreateId();
    newIds.emplace(entry.mRevision.mContentId, id);
    entry.mRevision.mContentId = id;
    entry.mContent->setContentId(id);
  }
  for (ContentIndex::Entry& entry : *mContents) entry.mContent->remapContentId(newIds);
  mContents->reindexIds();
}

// --- Resources ------------------------------------------------------------------

bool ContainerInterface::addResource(const QByteArray& id, const QByteArray& bytes) {
  const auto [stored, inserted] = mResources.emplace(id, bytes);
  if (inserted || stored->second == bytes) return true;
  LogAssetLine(qz::WARNING, "Resource id conflict ", LogText(id));
  return false;
}

void ContainerInterface::addResources(const tResourceMap& resources) {
  for (const auto& [id, bytes] : resources) addResource(id, bytes);
}

bool ContainerInterface::getResource(const QByteArray& id, QByteArray& bytes) const {
  const auto stored = mResources.find(id);
  if (stored == mResources.end()) return false;
  bytes = stored->second;
  return true;
}

void ContainerInterface::getResources(const tResourceIdSet& ids, tResourceMap& resources) const {
  for (const QByteArray& id : ids) {
    const auto entry = resources.try_emplace(id).first;
    if (!getResource(id, entry->second)) resources.erase(entry);
  }
}

bool ContainerInterface::updateResource(const QByteArray& id, const QByteArray& bytes) {
  const auto stored = mResources.find(id);
  if (stored == mResources.end()) return false;
  stored->second = bytes;
  return true;
}

void ContainerInterface::removeUnreferencedResources(tResourceMap& removed) {
  tResourceIdSet referenced;
  for (const ContentIndex::Entry& entry : *mContents)
    entry.mContent->appendReferencedResourceIdsImpl(referenced);
  for (auto resource = mResources.begin(); resource != mResources.end();) {
    if (referenced.count(resource->first)) {
      ++resource;
      continue;
    }
    removed.emplace(resource->first, resource->second);
    resource = mResources.erase(resource);
  }
  if (!removed.empty() && !mBlockModifiedFlag) markModified();
}

std::uint64_t ContainerInterface::getResourcesSize() const {
  std::uint64_t size = 0;
  for (const auto& [id, bytes] : mResources)
    size += static_cast<std::uint64_t>(static_cast<float>(bytes.size()) * kBase64Growth);
  return size;
}

// --- Serialisable form ------------------------------------------------------------

void ContainerInterface::toPrivateContainer(PrivateContainer& record) const {
  record = PrivateContainer();
  record.mIsSession = mIsSession;
  record.mRevisionInformation = mRevisionInformation;
  record.mUnsavedModifications = mUnsavedModifications;
  record.mName = mName;
  record.mDescription = mDescription;
  record.mTags = mTags;
  record.mApplicationType = mApplicationType;
  record.mApplicationVersion = mApplicationVersion;
  writeToPrivateContainer(record);
  record.mContents.reserve(mContents->size());
  for (const ContentIndex::Entry& entry : *mContents) {
    // Built whole, so that no blank revision record draws new ids.
    PrivateContainer::ContentRecord& content = record.mContents.emplace_back(
        PrivateContainer::ContentRecord{entry.mContent->getTypeName(), QVariantMap(),
                                        entry.mRevision, entry.mContent->mModified});
    entry.mContent->toVariantMap(content.mData);
  }
  record.mResources = mResources;
}

bool ContainerInterface::fromPrivateContainer(const PrivateContainer& record) {
  clear();
  if (record.mIsSession != mIsSession) return false;
  mRevisionInformation = record.mRevisionInformation;
  mName = record.mName;
  mDescription = record.mDescription;
  mTags = record.mTags;
  mApplicationType = record.mApplicationType;
  mApplicationVersion = record.mApplicationVersion;
  // A session announces each container it reads; a slot may delete it.
  const QPointer<ContainerInterface> alive(this);
  if (!readFromPrivateContainer(record)) {
    if (alive) clear();
    return false;
  }
  kv::client::ServicesInterface* services = factory::GetServicesInterface();
  for (const PrivateContainer::ContentRecord& stored : record.mContents) {
    Content* content = factory::BuildContent(stored.mTypeName, stored.mData,
                                             stored.mRevisionInformation.mContentId);
    if (!content) {
      if (factory::CouldIgnoreContent(stored.mTypeName)) continue;
      LogAssetLine(qz::CRITICAL, "Missing factory for ", LogText(stored.mTypeName));
      clear();
      return false;
    }
    content->initializeWithServices(services);
    if (!mContents->append(stored.mRevisionInformation, content)) {
      delete content;
      clear();
      return false;
    }
    content->mContainer = this;
  }
  mResources = record.mResources;
  return true;
}

bool ContainerInterface::updateAfterCommitOrExport(const tRevisionInformations& revisions) {
  const auto found = revisions.find(getContainerId());
  if (found == revisions.end()) return false;
  const auto& [containerRevision, contentRevisions] = found->second;
  if (contentRevisions.size() != mContents->size()) return false;
  for (const ContentRevisionInformation& revision : contentRevisions) {
    const ContentIndex::iterator entry = mContents->find(revision.mContentId);
    if (entry == mContents->end()) return false;
    entry->mRevision = revision;
    entry->mContent->mModified = false;
  }
  mRevisionInformation = containerRevision;
  mUnsavedModifications = false;
  emit revisionChanged();
  return true;
}

void ContainerInterface::clear() {
  deleteContents();
  mResources.clear();
  mName.clear();
  mDescription.clear();
  mTags.clear();
  mApplicationType.clear();
  mApplicationVersion.clear();
  mRevisionInformation.clearRevisionInformations(false);
  mUnsavedModifications = false;
}

} // namespace kv::asset
