#pragma once

#include <TaskCore/Container.h>
#include <TaskCore/ContainerInterface.h>
#include <TaskCore/TaskCoreExport.h>

#include <qzSystem/qzVariant.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <map>
#include <vector>

namespace kv::client {
class AttributesDictionnaryInterface;
}

namespace kv::asset {

/// The serialisable record of a container or a session: every stored field,
/// the contents as variant maps, the resources as bytes and, for a session,
/// its containers as nested records. The form in which documents cross
/// between the live containers, the storage driver and the plug-in.
///
/// A plain value, copied and moved member by member; use each copy from one
/// thread at a time. Its document form is the map of version "2.3"; stored
/// documents of every earlier version are read through the version chain.
class TASKCORE_EXPORT PrivateContainer {
public:
  struct TASKCORE_EXPORT ContentRecord {
    QByteArray mTypeName;
    /// What the content wrote of itself.
    QVariantMap mData;
    ContainerInterface::ContentRevisionInformation mRevisionInformation;
    /// The content's modified flag; not stored in the document.
    bool mModified = false;
  };

  /// The version of the document form that toVariantMap writes.
  static const QByteArray cCurrentVersion;

  /// Empty fields and a new container id.
  PrivateContainer();

  /// Resets every field as the constructor does (with a new container id),
  /// except the resources and the unsaved flag.
  void clear();

  bool isSession() const { return mIsSession; }
  /// True when the container id is empty.
  bool isEmpty() const { return mRevisionInformation.mContainerId.isEmpty(); }
  const ContainerInterface::ContainerRevisionInformation& getRevisionInfo() const {
    return mRevisionInformation;
  }
  const Container::SecurityDescriptor& getSecurityDescriptor() const { return mSecurityDescriptor; }
  Container::SecurityDescriptor& editSecurityDescriptor() { return mSecurityDescriptor; }

  /// The last save's comment, in UTF-8.
  void setCommitComment(const QString& comment);
  void setCommitRevision(const QByteArray& revision);
  void setCommitTypeFlags(std::uint32_t flags);

  /// Makes the record describe a document that was never stored: new
  /// container id, empty revision, no access rights; the history and the
  /// creation fields are kept only when `keep` is true. Contents,
  /// resources, names and nested records stay.
  void clonePrivateContainer(bool keep);
  /// Equal kinds, fields, nested records and contents (data, type, id);
  /// revision records too unless `ignoreRevisions`. Resources and the
  /// unsaved and modified flags are not compared.
  bool compareWith(const PrivateContainer& other, bool ignoreRevisions) const;

  /// Empties the map and writes the document of version "2.3". A session's
  /// nested containers always carry their resources; `withoutResources`
  /// leaves out only this record's own "resources".
  void toVariantMap(QVariantMap& map, bool withoutResources) const;
  /// The same document in system variants: byte arrays become their Base64
  /// text, other values without a system type their text or nothing.
  void toVariantMap(qz::qzVariant::qzVariantMapImpl& map, bool withoutResources) const;

  /// Writes each resource, in id order, as its standard Base64 text under
  /// its id; other keys of the map stay.
  static void ResourcesToVariantMap(const tResourceMap& resources, QVariantMap& map);
  /// Reads each entry of the map as a resource (Base64 text under its id),
  /// replacing a resource of the same id.
  static void ResourcesFromVariantMap(const QVariantMap& map, tResourceMap& resources);

private:
  // The live documents and the storage driver fill and read records.
  friend class ContainerInterface;
  friend class Container;
  friend class Session;
  friend class AssetDriver;
  friend struct PrivateContainerAccess;

  /// Reads a document given in system variants, through the version chain,
  /// without an attributes dictionary.
  TASKCORE_NO_EXPORT bool fromVariantMap(const qz::qzVariant::qzVariantMapImpl& map);
  /// Brings the document map up to the current version in place, then reads
  /// it. On false the record is as the constructor makes it and the map
  /// holds the last version reached. `dictionary` may be null.
  TASKCORE_NO_EXPORT bool
  readAndPatchVariantMap(QVariantMap& map,
                         const kv::client::AttributesDictionnaryInterface* dictionary);
  /// Reads a document of the current version; false leaves the record in
  /// any state.
  TASKCORE_NO_EXPORT bool
  readCurrentVersion(const QVariantMap& map,
                     const kv::client::AttributesDictionnaryInterface* dictionary);

  tResourceMap mResources;
  std::vector<ContentRecord> mContents;
  ContainerInterface::ContainerRevisionInformation mRevisionInformation;
  bool mIsSession = false;
  QString mName;
  QString mDescription;
  QString mApplicationType;
  QString mApplicationVersion;
  QStringList mTags;
  QByteArray mCreationUserId;
  QString mCreationUserName;
  std::uint64_t mCreationDate = 0;
  Container::SecurityDescriptor mSecurityDescriptor;
  /// Copied from the container; not stored in the document.
  bool mUnsavedModifications = false;
  std::vector<PrivateContainer> mContainers;
};

} // namespace kv::asset
