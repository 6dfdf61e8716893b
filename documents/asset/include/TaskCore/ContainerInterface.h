#pragma once

#include <TaskCore/AssetIds.h>
#include <TaskCore/TaskCoreExport.h>

#include <Drawing/ExternalResourcesInterface.h>

#include <qzSystem/qzTypes.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv::asset {

class Content;
class ContentIndex;
class PrivateContainer;

/// Resources of a document by id, ordered byte by byte.
using tResourceMap = std::map<QByteArray, QByteArray>;
/// Resource ids, ordered byte by byte.
using tResourceIdSet = std::set<QByteArray>;

/// Base of the review documents kept in memory: the task container and the
/// session. A document owns its contents (the index below) and the resources
/// they use, carries its descriptive fields and its revision record, and
/// tracks whether it changed since it was last stored (unsaved) or committed
/// (uncommitted). Its serialisable form is PrivateContainer.
///
/// Ownership: contents handed to addContent belong to the document once it
/// accepted them (removing or clearing deletes them); contents and clones it
/// hands out stay owned as they say. Thread: the thread that owns the object
/// (the GUI thread); nothing is locked. The nested records are plain values
/// and the static operations may be called from any thread.
///
/// The sketch editor reads and stores pictures through the resource provider
/// interface, which the resources implement.
class TASKCORE_EXPORT ContainerInterface : public QObject,
                                            public kv::drawing::controller::ExternalResourcesInterface {
  Q_OBJECT
  Q_PROPERTY(QString name READ getName)
  Q_PROPERTY(QString description READ getDescription)
  Q_PROPERTY(QString applicationType READ getApplicationType)
  Q_PROPERTY(QString contentId READ getContentId)
  Q_PROPERTY(QString lastSaveUserId READ getLastSaveUserId)
  Q_PROPERTY(QString lastSaveUserName READ getLastSaveUserName)
  Q_PROPERTY(QString lastSaveDate READ getLastSaveDate)
  Q_PROPERTY(QString lastSaveComputer READ getLastSaveComputer)
  Q_PROPERTY(QString comment READ getLastComment)
  Q_PROPERTY(QStringList tags READ getTags)
  Q_PROPERTY(qzUInt32 type READ getLastType)
  Q_PROPERTY(QString revision READ getRevision)

public:
  /// One save of a container. A default item has 0 and empty values.
  struct TASKCORE_EXPORT ContainerRevisionHistoryItem {
    std::uint64_t mSaveDate = 0;
    QByteArray mSaveUserId;
    QString mSaveUserName;
    QByteArray mComputerName;
    QByteArray mComment;
    QByteArray mBuildId;
    /// The build's date, kept as the text it came as.
    QByteArray mBuildDate;
    /// Bit set of what the save changed.
    std::uint32_t mCommitTypeFlags = 0;

    bool operator==(const ContainerRevisionHistoryItem& other) const = default;

    /// Sets the eight keys of a save ("savedate", "computername", "saveuser",
    /// "saveusername", "comment", "typecommit", "buildid", "builddate");
    /// other keys of the map stay.
    void toVariantMap(QVariantMap& map) const;
    /// Reads the keys toVariantMap writes. "saveuser", "computername" and a
    /// "savedate" that ParseTime reads are required: without them the item
    /// becomes a default item and the answer is false (a missing key logs
    /// "GET_VAR_MAP_VALUE missing key " and the key at DEBUG level).
    bool fromVariantMap(const QVariantMap& map);
  };

  /// The revision state of a container or session document.
  struct TASKCORE_EXPORT ContainerRevisionInformation {
    /// The document store's revision; empty while never stored.
    QByteArray mRevision;
    tContainerId mContainerId;
    ContainerRevisionHistoryItem mLastSave;
    /// The earlier saves.
    std::vector<ContainerRevisionHistoryItem> mHistory;
    bool mUncommitedModifications = false;

    /// A record as clearRevisionInformations(false) leaves it.
    ContainerRevisionInformation();

    /// Empties the revision, takes a new container id, clears the flag and
    /// makes the last save a default item naming this machine; the history is
    /// emptied unless keepHistory is true.
    void clearRevisionInformations(bool keepHistory);

    /// Empties the map, then writes "rev", "id", "uncommitedmod", the last
    /// save's keys and "revisionhistory".
    void toVariantMap(QVariantMap& map) const;
    /// Reads what toVariantMap writes. "id", "rev", "uncommitedmod", the last
    /// save and every history entry are required, and the id must not be
    /// empty; on failure the record is cleared (new id, no history) and the
    /// answer is false.
    bool fromVariantMap(const QVariantMap& map);
  };

  /// The revision state of one content.
  struct TASKCORE_EXPORT ContentRevisionInformation {
    tContentId mContentId;
    QByteArray mRevision;
    bool mUncommitedModifications = false;

    /// New content id and revision, flag false.
    ContentRevisionInformation();
    void clear();

    /// Empties the map, then writes "id", "rev" and "uncommitedmod".
    void toVariantMap(QVariantMap& map) const;
    /// All three keys are required; without one the record is cleared (two
    /// new ids) and the answer is false, without a log line.
    bool fromVariantMap(const QVariantMap& map);
  };

  /// The revision records a commit or an export brings back, by container
  /// id: the container's record and those of its contents.
  using tRevisionInformations =
      std::map<tContainerId,
               std::pair<ContainerRevisionInformation, std::vector<ContentRevisionInformation>>>;

  /// Runs clear: deletes the contents (and a session's containers).
  ~ContainerInterface() override;

  /// A new identifier: the standard Base64 of a random UUID's 16 bytes
  /// without its "=" padding, "/" replaced by "-" (22 characters).
  static QByteArray CreateId();
  /// This machine's name in UTF-8, asked once per process; empty when the
  /// system does not give one.
  static QByteArray GetCurrentComputerName();
  /// Writes a time (seconds since 1970-01-01 UTC) in the stored form
  /// "%Y-%m-%dT%H:%M:%SZ". Never fails: a time the calendar cannot break down
  /// is written 1970-01-01T00:00:00Z.
  static void GetTimeFromTime_t(std::uint64_t time, QString& text);
  /// Reads six numbers in the stored form; fields out of range carry into
  /// the next one (month 13 is January of the next year). False, with `time`
  /// unchanged, when fewer than six numbers read or one needs more than 32
  /// bits. A moment before 1970 or after the year 3000 gives all bits set.
  static bool ParseTime(const QString& text, std::uint64_t& time);
  /// Merging two versions of a document is not supported: changes nothing
  /// and answers false.
  static bool MergeContents(PrivateContainer& merged, const PrivateContainer& other);

  bool isSession() const { return mIsSession; }
  const QString& getName() const { return mName; }
  const QString& getDescription() const { return mDescription; }
  const QString& getApplicationType() const { return mApplicationType; }
  const QString& getApplicationVersion() const { return mApplicationVersion; }
  const QStringList& getTags() const { return mTags; }
  const tContainerId& getContainerId() const { return mRevisionInformation.mContainerId; }
  const ContainerRevisionInformation& getRevisionInfo() const { return mRevisionInformation; }
  bool hasUncommitedModifications() const { return mRevisionInformation.mUncommitedModifications; }
  bool hasUnsavedModifications() const { return mUnsavedModifications; }
  bool isBlockModifiedFlag() const { return mBlockModifiedFlag; }
  /// The estimated size of the stored document, in bytes.
  std::uint64_t byteSize() const { return mByteSize; }
  bool needToUpdateSize() const { return mNeedToUpdateSize; }
  /// The commit type flags of the last save.
  qzUInt32 getLastType() const { return mRevisionInformation.mLastSave.mCommitTypeFlags; }
  QString getRevision() const;
  QString getLastSaveUserId() const;
  QString getLastSaveUserName() const { return mRevisionInformation.mLastSave.mSaveUserName; }
  /// The last save's date as users see it (humanised, local time).
  QString getLastSaveDate() const;
  QString getLastSaveComputer() const;
  QString getLastComment() const;

  /// A new value is stored and marks the document modified (setName then
  /// emits nameChanged); the value already held changes nothing.
  void setName(const QString& name);
  void setDescription(const QString& description);
  void setTags(const QStringList& tags);
  void setApplicationType(const QString& type);
  void setApplicationVersion(const QString& version);
  /// While set, changes neither set the modification flags nor emit
  /// containerModified (a content's own uncommitted flag is still set).
  void setBlockModifiedFlag(bool block) { mBlockModifiedFlag = block; }
  /// Stores the size and clears the need to update it.
  void setByteSize(std::uint64_t size);

  /// Unsaved and uncommitted become false (the contents' flags stay); emits
  /// revisionChanged.
  void clearModifiedFlag();
  /// containerModified, revisionChanged and nameChanged, in this order.
  void emitModifiedSignals();
  bool hasSubContentWithUncommitedModifications() const;

  // --- Contents -------------------------------------------------------------

  /// Takes the content over. `revision` (may be null) gives its record;
  /// without one the record is the content's id, a new revision and the
  /// uncommitted flag. False for a null content or one already held by a
  /// container (untouched), and when the id or the content is already in
  /// the index: the content is then deleted. Marks the document modified
  /// unless `doNotSetModifiedFlag` or the block flag is set.
  bool addContent(Content* content, const ContentRevisionInformation* revision,
                  bool doNotSetModifiedFlag);
  /// Deletes the content of that id; false when there is none.
  bool removeContent(const tContentId& id);
  /// The content of that id (null when absent), cast with a checked cast to
  /// a content model type (null for a content of another type). `resources`
  /// and `contents`, either may be null, are emptied and filled with the
  /// resources the content and what it aggregates reference, and with the
  /// content followed by every content it aggregates (transitively, each
  /// once); an aggregated id that the document does not hold empties
  /// `contents` and answers null. The contents stay owned by the document.
  template <class tContent = Content>
  tContent* getContent(const tContentId& id, tResourceMap* resources = nullptr,
                       std::vector<Content*>* contents = nullptr) const {
    Content* content = findContent(id, resources, contents);
    if constexpr (std::is_same_v<tContent, Content>)
      return content;
    else
      return qobject_cast<tContent*>(content);
  }
  /// Every held content, in the document's content order.
  std::vector<Content*> listContents() const;
  /// The held contents whose class is `tContent` or derives from it, in the
  /// document's content order; they stay owned by the document.
  template <class tContent> std::vector<tContent*> getContentsOfType() const {
    std::vector<tContent*> found;
    for (Content* content : listContents()) {
      if (auto* typed = qobject_cast<tContent*>(content)) found.push_back(typed);
    }
    return found;
  }
  /// A copy of the content's record; a default record (two new ids, flag
  /// false) for a content the document does not hold.
  ContentRevisionInformation getContentRevision(const Content* content) const;
  /// Copies of the content and of everything it aggregates, with new ids and
  /// their references to each other renewed; `clones` receives them, the
  /// requested one first. The clones belong to the caller and are in no
  /// document. Null, `clones` empty, when the id is unknown or a copy cannot
  /// be built.
  Content* cloneContent(const tContentId& id, std::vector<Content*>& clones) const;
  /// Gives every content a new id and renews their references to each
  /// other; revisions and flags stay, nothing is signalled.
  void createNewIdsForAllContents();

  // --- Resources --------------------------------------------------------------

  /// Stores the bytes under a new id (true); the same bytes again answer
  /// true; other bytes under a held id answer false with a WARNING line,
  /// the stored bytes kept. No flag is set, nothing is signalled.
  bool addResource(const QByteArray& id, const QByteArray& bytes) override;
  /// addResource for each pair, in id order.
  void addResources(const tResourceMap& resources);
  bool getResource(const QByteArray& id, QByteArray& bytes) const override;
  /// Fills `resources` (not emptied first) with the held resources of the
  /// given ids; an id not held leaves no entry.
  void getResources(const tResourceIdSet& ids, tResourceMap& resources) const;
  /// Replaces the bytes of a held id; false when the id is not held.
  bool updateResource(const QByteArray& id, const QByteArray& bytes);
  /// Moves every resource that no content references into `removed` (an id
  /// already there keeps its value); marks the document modified when
  /// `removed` is not empty afterwards, unless blocked.
  void removeUnreferencedResources(tResourceMap& removed);
  /// The size the resources take as Base64 text, estimated.
  std::uint64_t getResourcesSize() const;

  // --- Serialisable form --------------------------------------------------------

  /// The whole document as a record, contents and resources included.
  void toPrivateContainer(PrivateContainer& record) const;
  /// Replaces the whole document by the record's, rebuilding contents
  /// through the content factory. False, the document cleared, when the
  /// record is of the other kind (session or container), a content type is
  /// neither registered nor ignored (CRITICAL line), two contents share an
  /// id, or a sub-document cannot be built. Unsaved stays false; nothing is
  /// signalled but a session's containerAdded.
  bool fromPrivateContainer(const PrivateContainer& record);
  /// Applies the records a commit or an export brought back: the document's
  /// revision record and each content's. False when the document's id is
  /// not in the map, the contents' count differs, or a content is missing
  /// (records applied before stay applied). Unsaved becomes false; emits
  /// revisionChanged.
  virtual bool updateAfterCommitOrExport(const tRevisionInformations& revisions);
  /// Deletes every content, empties the resources and fields, takes a new
  /// revision record (new container id); unsaved becomes false. Byte size
  /// and the block flag stay; nothing is signalled.
  virtual void clear();

public slots:
  /// Marks the document modified unless the argument or the block flag is
  /// set.
  void notifyContainerModified(bool pDoNotSetModifiedFlag);
  void notifyContainerModified();

signals:
  void containerModified();
  void revisionChanged();
  void nameChanged();

protected:
  explicit ContainerInterface(bool isSession);

  /// The container id as text.
  QString getContentId() const;

  /// What the kind of document adds to the record and reads from it.
  virtual void writeToPrivateContainer(PrivateContainer& record) const = 0;
  virtual bool readFromPrivateContainer(const PrivateContainer& record) = 0;

  /// Unsaved, uncommitted and need to update size become true, then
  /// containerModified. Callers check the block flag first.
  void markModified();

private:
  friend class Content;
  // Switches the asynchronous documents among the contents, in their order.
  friend class TaskInterface;

  // Reached from getContent, which callers instantiate in their libraries.
  Content* findContent(const tContentId& id, tResourceMap* resources,
                       std::vector<Content*>* contents) const;
  /// A content of the document reports a change.
  TASKCORE_NO_EXPORT void notifyContentModified(Content* content);
  /// A held content is being destroyed by someone else: its entry goes.
  TASKCORE_NO_EXPORT void forgetContent(Content* content);
  TASKCORE_NO_EXPORT void deleteContents();

  bool mIsSession;
  QString mName;
  QString mDescription;
  QString mApplicationType;
  QString mApplicationVersion;
  QStringList mTags;
  std::unique_ptr<ContentIndex> mContents;
  tResourceMap mResources;
  ContainerRevisionInformation mRevisionInformation;
  bool mUnsavedModifications = false;
  bool mBlockModifiedFlag = false;
  std::uint64_t mByteSize = 0;
  bool mNeedToUpdateSize = true;
};

} // namespace kv::asset
