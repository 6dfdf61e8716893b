#pragma once

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::asset {

/// The container of one review task: a document (ContainerInterface) with
/// its creator, its access rights and the read-only state derived from them
/// and the signed-in user. A Qt object of the GUI thread; a session that
/// holds it owns it.
class TASKCORE_EXPORT Container : public ContainerInterface {
  Q_OBJECT
  Q_PROPERTY(bool shared READ isShared)
  Q_PROPERTY(bool readOnly READ isReadOnly)
  Q_PROPERTY(bool frozen READ isFrozen)
  Q_PROPERTY(QStringList teams READ getTeams)
  Q_PROPERTY(QString creationUserId READ getCreationUserId)
  Q_PROPERTY(QString creationUserName READ getCreationUserName)
  Q_PROPERTY(QString creationDate READ getCreationDate)

public:
  /// Who may read and write a task container: teams and users by id, the
  /// project it belongs to (empty: any) and a frozen flag that stops every
  /// writer. A plain value; use each copy from one thread at a time.
  ///
  /// Rights are given as 0 (none), 1 (read) or 3 (read and write); they are
  /// answered as a bit set, 1 for a reader and 2 for a writer. Giving 3 moves
  /// the id from the readers to the writers, so it is then answered 2.
  class TASKCORE_EXPORT SecurityDescriptor {
  public:
    /// The key of the descriptor in a container document.
    static const QString cSDTag;
    static const QChar cTeamPrefix;
    static const QChar cUserPrefix;

    bool operator==(const SecurityDescriptor& other) const = default;

    /// Empties the four lists and the project id and unfreezes.
    void clearSecurityDescriptor();

    const std::string& getProjectId() const { return mProjectId; }
    /// Stores the project id only while none is set.
    void setProjectId(const std::string& projectId);

    void freeze() { mFrozen = true; }
    void unfreeze() { mFrozen = false; }
    bool isFrozen() const { return mFrozen; }

    int getUserAccessRights(const QByteArray& userId) const;
    int getTeamAccessRights(const QByteArray& teamId) const;
    /// 0, 1 or 3; any other value changes nothing.
    void setUserAccessRights(const QByteArray& userId, int rights);
    void setTeamAccessRights(const QByteArray& teamId, int rights);

    /// The team writers, then the team readers not listed yet, as UTF-8.
    QStringList getTeams() const;
    bool hasWriters() const { return !mTeamWriters.empty() || !mUserWriters.empty(); }
    /// Not frozen, the project matches (or none is set), and the user or one
    /// of the teams is a writer. Readers never grant writing.
    bool checkUserCanWrite(const QByteArray& userId, const std::vector<QByteArray>& teamIds,
                           const std::string& projectId) const;

    /// Sets "frozen", "prj", "r" and "rw" (lists of "T"+team id, then
    /// "U"+user id); other keys of the map stay.
    void toVariantMap(QVariantMap& map) const;
    /// Appends what the map lists to the present lists, replaces the project
    /// id and the frozen flag. Without "r" or "rw" the descriptor is cleared,
    /// "GET_VAR_MAP_VALUE missing key " and the key are logged at DEBUG level
    /// and the answer is false.
    bool fromVariantMap(const QVariantMap& map);

  private:
    using tIds = std::vector<QByteArray>;

    TASKCORE_NO_EXPORT static int AccessRights(const tIds& readers, const tIds& writers,
                                               const QByteArray& id);
    TASKCORE_NO_EXPORT static void SetAccessRights(tIds& readers, tIds& writers,
                                                   const QByteArray& id, int rights);
    TASKCORE_NO_EXPORT bool privateCheckUserCanWrite(const QByteArray& userId) const;
    TASKCORE_NO_EXPORT bool privateCheckTeamCanWrite(const QByteArray& teamId) const;

    tIds mTeamReaders;
    tIds mUserReaders;
    tIds mTeamWriters;
    tIds mUserWriters;
    std::string mProjectId;
    bool mFrozen = false;
  };

  Container();
  ~Container() override;

  QString getCreationUserId() const;
  const QString& getCreationUserName() const { return mCreationUserName; }
  /// The creation date as users see it (humanised, local time).
  QString getCreationDate() const;
  QStringList getTeams() const { return mSecurityDescriptor.getTeams(); }
  bool isFrozen() const { return mSecurityDescriptor.isFrozen(); }
  bool isReadOnly() const { return mReadOnly; }
  /// True once the container was stored (it carries a store revision).
  bool isShared() const { return !getRevisionInfo().mRevision.isEmpty(); }
  const SecurityDescriptor& getSecurityDescriptor() const { return mSecurityDescriptor; }
  SecurityDescriptor& editSecurityDescriptor() { return mSecurityDescriptor; }
  /// A different descriptor is stored, the read-only state derived again
  /// and the container marked modified (unless blocked).
  void setSecurityDescriptor(const SecurityDescriptor& descriptor);
  /// Records the creator on the first commit: true when the creation fields
  /// are (now) both set, false when they are half set.
  bool fillOnFirstCommit(const QByteArray& userId, const QString& userName);

  void clear() override;

protected:
  /// Never stored: writable. Otherwise read-only unless the registered
  /// common services name a user who may write this container in the
  /// loaded build's project.
  void updateReadOnlyFlag();

  void writeToPrivateContainer(PrivateContainer& record) const override;
  bool readFromPrivateContainer(const PrivateContainer& record) override;

private:
  QByteArray mCreationUserId;
  QString mCreationUserName;
  std::uint64_t mCreationDate = 0;
  SecurityDescriptor mSecurityDescriptor;
  bool mReadOnly = false;
};

} // namespace kv::asset
