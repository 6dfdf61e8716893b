/*
 * Holds a whole document as plain values and converts it to and from its stored map. Reading
 * starts from a blank record, brings the map up to the current version step by step, then reads
 * that one layout; a failure on the way leaves a new, empty record. A session contains further
 * documents, which are written and read by the same methods recursively, while a plain container
 * carries a security descriptor instead.
 */
#include <TaskCore/PrivateContainer.h>

#include <JsonQtKit/QtVariantConversion.h>

#include "AssetBase64.h"
#include "AssetLog.h"
#include "AssetText.h"
#include "PrivateContainerPatches.h"

#include <QSet>
#include <QVariantList>

namespace kv::asset {

// Written as "ver" and used as the end of the patch loop. Raising it needs a further patch step
// too, or documents stored with the previous value would match no step and be refused.
const QByteArray PrivateContainer::cCurrentVersion = QByteArrayLiteral("2.3");

namespace {

/// The value under a required key; null, after the missing-key line, when
/// the key is absent.
const QVariant* Required(const QVariantMap& map, const char* key) {
  const auto entry = map.constFind(QLatin1String(key));
  // The pointer leads into the map's own value, so it holds only as long as the map is neither
  // changed nor destroyed.
  if (entry != map.constEnd()) return &*entry;
  LogMissingKey(key);
  return nullptr;
}

// Records a reading starts from. Copying one draws no new identifiers, which
// a default construction takes from the system's random source (slow, and
// twice per content); the reading replaces every identifier it copied, and
// a failed reading resets the record to a new one.
const PrivateContainer& BlankRecord() {
  static const PrivateContainer blank;
  return blank;
}

const PrivateContainer::ContentRecord& BlankContent() {
  static const PrivateContainer::ContentRecord blank;
  return blank;
}

bool Fail(const char* line) {
  LogAssetDebug(line);
  return false;
}

/// Brings the document to the current version, one step after the other,
/// each step writing the version it reached into the map.
bool PatchToCurrentVersion(QVariantMap& map,
                           const kv::client::AttributesDictionnaryInterface* dictionary) {
  // A document of version "0" runs through all the steps in one pass, since each sets the local
  // version that the next test looks at. The second pass reads "ver" from the map again, finds
  // "2.3" and ends the loop. The last step must therefore have written the new version into the
  // map.
  for (;;) {
    const QVariant* stored = Required(map, "ver");
    if (!stored) return false;
    // Copied out of the map, because the patches below change the map that stored points into.
    QByteArray version = stored->toString().toUtf8();
    if (version == PrivateContainer::cCurrentVersion) return true;
    if (version == "0") {
      if (!PatchAssetFrom0To0_1(map))
        return Fail("PrivateContainer::fromVariantMap fail to patch asset from 0 to 0.1");
      version = "0.1";
    }
    // This step needs no patch function: it sets the application version, which the reader
    // requires later, and replaces one already stored.
    if (version == "0.1") {
      map.insert(QStringLiteral("appver"), QStringLiteral("1.0"));
      map.insert(QStringLiteral("ver"), QStringLiteral("2.0"));
      version = "2.0";
    }
    if (version == "2.0") {
      if (!PatchAssetFrom2_0To2_1(map))
        return Fail("PrivateContainer::fromVariantMap fail to patch asset from 2.0 to 2.1");
      version = "2.1";
    }
    if (version == "2.1") {
      if (!PatchAssetFrom2_1To2_2(map, dictionary))
        return Fail("PrivateContainer::fromVariantMap fail to patch asset from 2.1 to 2.2");
      version = "2.2";
    }
    // A version that none of the steps above brought to "2.2", such as "1.0" or "3.0", ends here.
    if (version != "2.2") return Fail("PrivateContainer::fromVariantMap invalid streaming version");
    if (!PatchAssetFrom2_2To2_3(map))
      return Fail("PrivateContainer::fromVariantMap fail to patch asset from 2.2 to 2.3");
  }
}

} // namespace

PrivateContainer::PrivateContainer() = default;

void PrivateContainer::clear() {
  // The resources and the unsaved mark outlive the reset, so they are set aside before the
  // assignment overwrites them. The rest becomes that of a new record, with a newly drawn
  // container id.
  tResourceMap resources = std::move(mResources);
  const bool unsaved = mUnsavedModifications;
  *this = PrivateContainer();
  mResources = std::move(resources);
  mUnsavedModifications = unsaved;
}

void PrivateContainer::setCommitComment(const QString& comment) {
  // The commit setters fill the revision record that toVariantMap writes under "revinfo", so they
  // have to run before the document is written. They leave mUnsavedModifications alone.
  mRevisionInformation.mLastSave.mComment = comment.toUtf8();
}

void PrivateContainer::setCommitRevision(const QByteArray& revision) {
  mRevisionInformation.mRevision = revision;
}

void PrivateContainer::setCommitTypeFlags(std::uint32_t flags) {
  mRevisionInformation.mLastSave.mCommitTypeFlags = flags;
}

void PrivateContainer::clonePrivateContainer(bool keep) {
  // The copy gets a new container id, an empty revision and a new last save in both cases; keep
  // decides whether the save history and the creation data stay. Contents and their ids are not
  // touched.
  mRevisionInformation.clearRevisionInformations(keep);
  mSecurityDescriptor.clearSecurityDescriptor();
  if (keep) return;
  // Zero is stored as "1970-01-01T00:00:00Z".
  mCreationDate = 0;
  mCreationUserId.clear();
  mCreationUserName.clear();
}

// Compares in order, so the same contents in another sequence count as different. Resources and
// the unsaved mark take no part.
bool PrivateContainer::compareWith(const PrivateContainer& other, bool ignoreRevisions) const {
  if (mIsSession != other.mIsSession) return false;
  const ContainerInterface::ContainerRevisionInformation& mine = mRevisionInformation;
  const ContainerInterface::ContainerRevisionInformation& theirs = other.mRevisionInformation;
  if (!ignoreRevisions &&
      (mine.mContainerId != theirs.mContainerId || mine.mRevision != theirs.mRevision ||
       mine.mUncommitedModifications != theirs.mUncommitedModifications ||
       mine.mHistory != theirs.mHistory || mine.mLastSave != theirs.mLastSave))
    return false;
  if (mName != other.mName || mDescription != other.mDescription || mTags != other.mTags ||
      mApplicationType != other.mApplicationType ||
      mApplicationVersion != other.mApplicationVersion ||
      mSecurityDescriptor != other.mSecurityDescriptor || mCreationDate != other.mCreationDate ||
      mCreationUserId != other.mCreationUserId || mCreationUserName != other.mCreationUserName)
    return false;
  // With equal sizes established, the loop can index both lists with the same i.
  if (mContainers.size() != other.mContainers.size()) return false;
  for (std::size_t i = 0; i < mContainers.size(); ++i)
    if (!mContainers[i].compareWith(other.mContainers[i], ignoreRevisions)) return false;
  if (mContents.size() != other.mContents.size()) return false;
  for (std::size_t i = 0; i < mContents.size(); ++i) {
    const ContentRecord& a = mContents[i];
    const ContentRecord& b = other.mContents[i];
    // The content id counts even when revisions are ignored; ignoreRevisions drops just the
    // content's revision and its uncommitted mark.
    if (a.mData != b.mData || a.mTypeName != b.mTypeName ||
        a.mRevisionInformation.mContentId != b.mRevisionInformation.mContentId)
      return false;
    if (!ignoreRevisions && (a.mRevisionInformation.mRevision != b.mRevisionInformation.mRevision ||
                             a.mRevisionInformation.mUncommitedModifications !=
                                 b.mRevisionInformation.mUncommitedModifications))
      return false;
  }
  return true;
}

// --- The document of the current version ------------------------------------

void PrivateContainer::toVariantMap(QVariantMap& map, bool withoutResources) const {
  map.clear();
  map.insert(QStringLiteral("ver"), QString::fromLatin1(cCurrentVersion));
  map.insert(QStringLiteral("type"),
             mIsSession ? QStringLiteral("session") : QStringLiteral("container"));
  QVariantMap revision;
  mRevisionInformation.toVariantMap(revision);
  map.insert(QStringLiteral("revinfo"), revision);
  map.insert(QStringLiteral("name"), mName);
  map.insert(QStringLiteral("desc"), mDescription);
  map.insert(QStringLiteral("tags"), mTags);
  map.insert(QStringLiteral("apptype"), mApplicationType);
  map.insert(QStringLiteral("appver"), mApplicationVersion);
  // The two kinds of document differ here: a session has "containers", a container has its
  // security descriptor. readCurrentVersion branches in the same way and requires the matching
  // key, apart from the older "teams" form.
  if (mIsSession) {
    QVariantList containers;
    containers.reserve(static_cast<int>(mContainers.size()));
    for (const PrivateContainer& container : mContainers) {
      QVariantMap document;
      // withoutResources acts on this level alone: sub-containers are written with their
      // resources.
      container.toVariantMap(document, false);
      containers.append(document);
    }
    map.insert(QStringLiteral("containers"), containers);
  } else {
    QVariantMap rights;
    mSecurityDescriptor.toVariantMap(rights);
    map.insert(Container::SecurityDescriptor::cSDTag, rights);
  }
  QString creationDate;
  ContainerInterface::GetTimeFromTime_t(mCreationDate, creationDate);
  map.insert(QStringLiteral("creationdate"), creationDate);
  map.insert(QStringLiteral("creationuser"), Utf8Text(mCreationUserId));
  map.insert(QStringLiteral("creationusername"), mCreationUserName);
  QVariantList contents;
  contents.reserve(static_cast<int>(mContents.size()));
  for (const ContentRecord& record : mContents) {
    QVariantMap content;
    QVariantMap contentRevision;
    record.mRevisionInformation.toVariantMap(contentRevision);
    content.insert(QStringLiteral("revinfo"), contentRevision);
    content.insert(QStringLiteral("data"), record.mData);
    content.insert(QStringLiteral("type"), Utf8Text(record.mTypeName));
    contents.append(content);
  }
  map.insert(QStringLiteral("contents"), contents);
  // The reader accepts a document without this key, so one written without resources can still be
  // loaded.
  if (!withoutResources) {
    QVariantMap resources;
    ResourcesToVariantMap(mResources, resources);
    map.insert(QStringLiteral("resources"), resources);
  }
}

void PrivateContainer::toVariantMap(qz::qzVariant::qzVariantMapImpl& map,
                                    bool withoutResources) const {
  // Goes through the Qt map, so that the layout is defined in one place for both map types.
  QVariantMap document;
  toVariantMap(document, withoutResources);
  map.clear();
  kv::client::qVariantMapToQzVariantMap(document, map);
}

void PrivateContainer::ResourcesToVariantMap(const tResourceMap& resources, QVariantMap& map) {
  // Base64 turns the raw bytes into text that fits a string value. Entries already in the map stay
  // unless they have the same id.
  for (const auto& [id, bytes] : resources) map.insert(Utf8Text(id), EncodeBase64(bytes));
}

void PrivateContainer::ResourcesFromVariantMap(const QVariantMap& map, tResourceMap& resources) {
  // Adds to the resources already held; for an id present in both, the stored bytes win.
  for (auto entry = map.constBegin(); entry != map.constEnd(); ++entry)
    resources.insert_or_assign(entry.key().toUtf8(), DecodeBase64(entry.value().toString()));
}

// --- Reading stored documents -----------------------------------------------

bool PrivateContainer::fromVariantMap(const qz::qzVariant::qzVariantMapImpl& map) {
  // The patches work on this local copy, so the caller's map keeps its old version. Without a
  // dictionary, the step from 2.1 to 2.2 and the sub-documents receive null.
  QVariantMap document;
  map.toQVariantMap(document);
  return readAndPatchVariantMap(document, nullptr);
}

bool PrivateContainer::readAndPatchVariantMap(
    QVariantMap& map, const kv::client::AttributesDictionnaryInterface* dictionary) {
  *this = BlankRecord();
  // The map is patched in place and stays changed even if the reading then fails. The reader can
  // stop halfway with some members filled; the reset below discards them and draws new identifiers
  // in place of those copied from the blank record.
  if (PatchToCurrentVersion(map, dictionary) && readCurrentVersion(map, dictionary)) return true;
  *this = PrivateContainer();
  return false;
}

// Expects a blank record and a map of the current version: the session flag is set but not taken
// back, and sub-containers and contents are appended to their lists.
bool PrivateContainer::readCurrentVersion(
    const QVariantMap& map, const kv::client::AttributesDictionnaryInterface* dictionary) {
  const QVariant* type = Required(map, "type");
  if (!type) return false;
  const QString typeText = type->toString();
  if (typeText == QLatin1String("session"))
    mIsSession = true;
  else if (typeText != QLatin1String("container"))
    return Fail("PrivateContainer::fromVariantMap unknown type");

  const QVariant* revision = Required(map, "revinfo");
  if (!revision) return false;
  if (!mRevisionInformation.fromVariantMap(revision->toMap()))
    return Fail("PrivateContainer::fromVariantMap invalid folder revision information");

  enum {
    kName,
    kDescription,
    kTags,
    kApplicationType,
    kApplicationVersion,
    kCreationUser,
    kFieldCount
  };
  // The order must match the enum above, which indexes both this table and the values found: kTags
  // is 2 and belongs to "tags".
  static const char* const kFieldKeys[kFieldCount] = {"name",    "desc",   "tags",
                                                      "apptype", "appver", "creationuser"};
  const QVariant* fields[kFieldCount];
  // All six keys are looked up before the first value is taken over, so a missing one leaves these
  // members untouched.
  for (int i = 0; i < kFieldCount; ++i)
    if (!(fields[i] = Required(map, kFieldKeys[i]))) return false;
  mName = fields[kName]->toString();
  mDescription = fields[kDescription]->toString();
  mTags = fields[kTags]->toStringList();
  mApplicationType = fields[kApplicationType]->toString();
  mApplicationVersion = fields[kApplicationVersion]->toString();
  mCreationUserId = fields[kCreationUser]->toString().toUtf8();
  // The display name is optional; without it the user id is shown in its place.
  const auto creationUserName = map.constFind(QStringLiteral("creationusername"));
  mCreationUserName =
      creationUserName != map.constEnd() ? creationUserName->toString() : Utf8Text(mCreationUserId);
  const QVariant* creationDate = Required(map, "creationdate");
  // Text that cannot be parsed fails the reading, but a date outside the stored calendar does not:
  // "3001-01-01T00:00:00Z" gives the largest 64-bit value and the reading goes on.
  if (!creationDate || !ContainerInterface::ParseTime(creationDate->toString(), mCreationDate))
    return false;

  if (mIsSession) {
    const QVariant* containers = Required(map, "containers");
    if (!containers) return false;
    // No room is made ahead for the sub-containers: a record is hundreds of
    // bytes, and a stored list may name millions of values that are no
    // documents at all.
    const QVariantList documents = containers->toList();
    for (const QVariant& document : documents) {
      // Patching needs a map it can change, hence the copy. Each sub-document carries its own
      // "ver" and is patched from there, whatever version the session had. A list value that is
      // not a map becomes an empty one, lacks "ver" and so fails the whole session.
      QVariantMap subDocument = document.toMap();
      if (!mContainers.emplace_back(BlankRecord()).readAndPatchVariantMap(subDocument, dictionary))
        return Fail("PrivateContainer::fromVariantMap invalid folder content");
    }
  } else if (const auto teams = map.constFind(QStringLiteral("teams")); teams != map.constEnd()) {
    // The older form lists teams alone, each with every right; without a
    // team the creator keeps them. Giving the rights team by team would
    // search the writers once per team, and a stored list can be long: the
    // teams go in at once, each once and in order, as giving them would
    // leave the descriptor.
    const QStringList teamIds = teams->toStringList();
    if (teamIds.isEmpty()) {
      // 3 puts the creator among the user writers.
      mSecurityDescriptor.setUserAccessRights(mCreationUserId, 3);
    } else {
      QSet<QByteArray> given;
      QStringList writers;
      for (const QString& team : teamIds) {
        const QByteArray id = team.toUtf8();
        if (given.contains(id)) continue;
        given.insert(id);
        // The prefix is what makes AppendPrefixed sort the entry into the teams again. Teams "a",
        // "b", "a" give "Ta", "Tb".
        writers.append(Container::SecurityDescriptor::cTeamPrefix + team);
      }
      // Both lists are required keys, so the empty "r" has to be there too. With both present the
      // call cannot fail, which is why its result is not looked at; the descriptor comes out not
      // frozen and without a project.
      mSecurityDescriptor.fromVariantMap(
          QVariantMap{{QStringLiteral("r"), QStringList()}, {QStringLiteral("rw"), writers}});
    }
  } else {
    const QVariant* rights = Required(map, "securitydescriptor");
    if (!rights) return false;
    if (!mSecurityDescriptor.fromVariantMap(rights->toMap()))
      return Fail("PrivateContainer::fromVariantMap invalid security descriptor");
  }

  const QVariant* contents = Required(map, "contents");
  if (!contents) return false;
  const QVariantList contentMaps = contents->toList();
  mContents.reserve(static_cast<std::size_t>(contentMaps.size()));
  for (const QVariant& content : contentMaps) {
    const QVariantMap contentMap = content.toMap();
    // The record is filled in place. The reference stays valid for the whole pass, as nothing else
    // is added to mContents before the next one.
    ContentRecord& record = mContents.emplace_back(BlankContent());
    const QVariant* contentType = Required(contentMap, "type");
    if (!contentType) return false;
    record.mTypeName = contentType->toString().toUtf8();
    const QVariant* data = Required(contentMap, "data");
    if (!data) return false;
    record.mData = data->toMap();
    const QVariant* contentRevision = Required(contentMap, "revinfo");
    if (!contentRevision) return false;
    // One invalid content makes the whole document fail; the records read so far go with the
    // caller's reset.
    if (!record.mRevisionInformation.fromVariantMap(contentRevision->toMap()))
      return Fail("PrivateContainer::fromVariantMap invalid content revision information");
  }

  // Optional, unlike the keys above, because a document may have been written without its
  // resources.
  const auto resources = map.constFind(QStringLiteral("resources"));
  if (resources != map.constEnd()) ResourcesFromVariantMap(resources->toMap(), mResources);
  return true;
}

} // namespace kv::asset
