/*
 * Keeps who may read and who may write a container in four id lists, readers and writers for users
 * and for teams, and decides from them whether a user may write. The static helpers work on one
 * pair of lists, so users and teams follow the same rules. In the stored map the lists become
 * strings with a prefix letter, which Prefixed puts on and AppendPrefixed takes off again.
 */
#include <TaskCore/Container.h>

#include "AssetLog.h"
#include "AssetText.h"

#include <QSet>

#include <algorithm>

namespace kv::asset {

const QString Container::SecurityDescriptor::cSDTag = QStringLiteral("securitydescriptor");
const QChar Container::SecurityDescriptor::cTeamPrefix = QLatin1Char('T');
const QChar Container::SecurityDescriptor::cUserPrefix = QLatin1Char('U');

namespace {

bool Holds(const std::vector<QByteArray>& ids, const QByteArray& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A stored descriptor may hold an id twice; removing takes every copy, so
// that a right taken away is gone.
void Remove(std::vector<QByteArray>& ids, const QByteArray& id) { std::erase(ids, id); }

// Keeps a grant from entering an id twice. Ids read from a stored map do not come through here, so
// a list can still hold copies.
void AppendUnlessHeld(std::vector<QByteArray>& ids, const QByteArray& id) {
  if (!Holds(ids, id)) ids.push_back(id);
}

QStringList Prefixed(const std::vector<QByteArray>& teams, const std::vector<QByteArray>& users) {
  QStringList list;
  list.reserve(static_cast<int>(teams.size() + users.size()));
  // Teams go in before users, each in list order: team "ab" and user "cd" give "Tab", "Ucd".
  for (const QByteArray& team : teams)
    list.append(Container::SecurityDescriptor::cTeamPrefix + Utf8Text(team));
  for (const QByteArray& user : users)
    list.append(Container::SecurityDescriptor::cUserPrefix + Utf8Text(user));
  return list;
}

// Splits "T..." entries into teams and every other entry, whatever its first
// character, into users.
void AppendPrefixed(const QStringList& entries, std::vector<QByteArray>& teams,
                    std::vector<QByteArray>& users) {
  for (const QString& entry : entries) {
    // The test is case sensitive: "Tab" is team "ab", while "Uab" and "tab" both become user "ab".
    // An empty entry becomes a user with an empty id.
    if (entry.startsWith(Container::SecurityDescriptor::cTeamPrefix))
      teams.push_back(entry.mid(1).toUtf8());
    else
      users.push_back(entry.mid(1).toUtf8());
  }
}

} // namespace

void Container::SecurityDescriptor::clearSecurityDescriptor() { *this = SecurityDescriptor(); }

void Container::SecurityDescriptor::setProjectId(const std::string& projectId) {
  // The first non-empty project id stays, and later calls change nothing. Reading a map or
  // clearing the descriptor replaces it all the same.
  if (mProjectId.empty()) mProjectId = projectId;
}

int Container::SecurityDescriptor::AccessRights(const tIds& readers, const tIds& writers,
                                                const QByteArray& id) {
  // Bit 1 stands for the readers list and bit 2 for the writers list: an id among the writers
  // alone gives 0 | 2 = 2, one in both lists gives 3.
  return (Holds(readers, id) ? 1 : 0) | (Holds(writers, id) ? 2 : 0);
}

void Container::SecurityDescriptor::SetAccessRights(tIds& readers, tIds& writers,
                                                    const QByteArray& id, int rights) {
  // Each handled value leaves the id in one list at most, because it is taken out of the other
  // first. Other numbers, 2 among them, leave both lists as they are.
  switch (rights) {
  case 0:
    Remove(writers, id);
    Remove(readers, id);
    break;
  case 1:
    Remove(writers, id);
    AppendUnlessHeld(readers, id);
    break;
  case 3:
    Remove(readers, id);
    AppendUnlessHeld(writers, id);
    break;
  default:
    break;
  }
}

int Container::SecurityDescriptor::getUserAccessRights(const QByteArray& userId) const {
  return AccessRights(mUserReaders, mUserWriters, userId);
}

int Container::SecurityDescriptor::getTeamAccessRights(const QByteArray& teamId) const {
  return AccessRights(mTeamReaders, mTeamWriters, teamId);
}

void Container::SecurityDescriptor::setUserAccessRights(const QByteArray& userId, int rights) {
  SetAccessRights(mUserReaders, mUserWriters, userId, rights);
}

void Container::SecurityDescriptor::setTeamAccessRights(const QByteArray& teamId, int rights) {
  SetAccessRights(mTeamReaders, mTeamWriters, teamId, rights);
}

QStringList Container::SecurityDescriptor::getTeams() const {
  QStringList teams;
  QSet<QByteArray> listed;
  // Writers come before readers, and a team in both is listed once: writers b, a and readers a, c
  // give b, a, c.
  for (const tIds* ids : {&mTeamWriters, &mTeamReaders})
    for (const QByteArray& id : *ids)
      if (!listed.contains(id)) {
        listed.insert(id);
        teams.append(Utf8Text(id));
      }
  return teams;
}

bool Container::SecurityDescriptor::privateCheckUserCanWrite(const QByteArray& userId) const {
  return Holds(mUserWriters, userId);
}

bool Container::SecurityDescriptor::privateCheckTeamCanWrite(const QByteArray& teamId) const {
  return Holds(mTeamWriters, teamId);
}

bool Container::SecurityDescriptor::checkUserCanWrite(const QByteArray& userId,
                                                      const std::vector<QByteArray>& teamIds,
                                                      const std::string& projectId) const {
  // The refusals come first: a frozen descriptor or a different project outweighs any right in the
  // lists. An empty mProjectId ties the descriptor to no project, so the check is then skipped.
  if (mFrozen) return false;
  if (!mProjectId.empty() && mProjectId != projectId) return false;
  if (privateCheckUserCanWrite(userId)) return true;
  return std::any_of(teamIds.begin(), teamIds.end(),
                     [this](const QByteArray& teamId) { return privateCheckTeamCanWrite(teamId); });
}

void Container::SecurityDescriptor::toVariantMap(QVariantMap& map) const {
  map.insert("frozen", mFrozen);
  map.insert("prj", QString::fromStdString(mProjectId));
  map.insert("r", Prefixed(mTeamReaders, mUserReaders));
  map.insert("rw", Prefixed(mTeamWriters, mUserWriters));
}

bool Container::SecurityDescriptor::fromVariantMap(const QVariantMap& map) {
  // An absent "frozen" reads as false and an absent "prj" as empty; the two lists, in contrast,
  // are required.
  mFrozen = map.value("frozen").toBool();
  mProjectId = map.value("prj").toString().toStdString();
  // Entries are appended to the lists already held, so a reading has to start from a blank
  // descriptor. If a key is missing, the whole descriptor is cleared, including what the first
  // list brought in.
  for (const char* key : {"r", "rw"}) {
    const auto entries = map.constFind(QLatin1String(key));
    if (entries == map.constEnd()) {
      LogMissingKey(key);
      clearSecurityDescriptor();
      return false;
    }
    // For "r" this looks at the terminating null character, so the index stays inside both keys.
    const bool writers = key[1] == 'w';
    AppendPrefixed(entries->toStringList(), writers ? mTeamWriters : mTeamReaders,
                   writers ? mUserWriters : mUserReaders);
  }
  return true;
}

} // namespace kv::asset
