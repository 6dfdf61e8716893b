// The users handler and the directory list against real files: each test
// gets its own XDG folders, so the accounts and directories files start
// absent.
#include "HubTestSupport.h"
#include "QzFullDisk.h"

#include <LumerisHubTray/DirectoryDatabase.h>
#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/UsersHandler.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <JsonQtKit/Json2Qt.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using kv::DirectoryDatabase;
using kv::DirectoryItem;
using kv::UsersHandler;

namespace {

// A file that cannot be opened reads as empty, so comparisons with an empty QByteArray hold for an
// absent file as well.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertion leaves this helper only, not the calling test. The bytes are flushed when the
// QFile goes out of scope, so the file is complete on return.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

// Parses the file from disk, so a size or value checked on the result speaks for what was saved,
// not for the list in memory.
QVariantList readList(const QString& path) {
  const QByteArray text = readAll(path);
  QVariantList list;
  EXPECT_TRUE(qz::json::Json2Qt::Convert(text.constData(), static_cast<std::uint64_t>(text.size()), list));
  return list;
}

// Encodes a 4 by 4 picture of one colour. Tests call it again with the same colour and rely on
// getting the same bytes.
QVector<char> png(const QColor& colour) {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QVector<char>(bytes.begin(), bytes.end());
}

// Keeps the list order and any duplicate ids, so comparing two results also notices a reordering.
std::vector<QString> ids(const DirectoryDatabase& list) {
  std::vector<QString> out;
  for (const DirectoryItem* item : list.getDirectories()) out.push_back(item->id());
  return out;
}

class UsersAndDirectories : public ::testing::Test {
protected:
  // The icons are pixmaps, which Qt can only create while a QGuiApplication exists, so one is made
  // for the whole suite.
  static void SetUpTestSuite() {
    sApplication = hubtest::NewGuiApplicationIfNone();
  }
  static void TearDownTestSuite() {
    delete sApplication;
    sApplication = nullptr;
  }

  // The paths used by the handlers follow these variables, so they are redirected here, before a
  // test body builds its first handler.
  void SetUp() override {
    ASSERT_TRUE(mRoot.isValid());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* old = std::getenv(name);
      // An unset variable is recorded as an empty string, which TearDown turns back into unset.
      mSaved.emplace_back(name, old ? std::string(old) : std::string());
      const QString folder = mRoot.path() + "/" + name;
      QDir().mkpath(folder);
      ::setenv(name, folder.toUtf8().constData(), 1);
    }
    // The hub's start-up makes its folder; the list never does.
    QDir().mkpath(kv::HubSettings::HubFolder());
  }
  void TearDown() override {
    for (const auto& [name, value] : mSaved)
      if (value.empty()) ::unsetenv(name.c_str()); else ::setenv(name.c_str(), value.c_str(), 1);
  }

  // Tests call this before building the handler that should see the rule. The settings reach the
  // disk when the QSettings object is destroyed at the end of the function.
  static void forbidLocalAccountForUser() {
    QSettings settings(UsersHandler::accountsSettingsPath(false), QSettings::IniFormat);
    settings.setValue("HUB/allowLocalAccount", false);
  }

  static QString directoriesFile() { return DirectoryDatabase::FilePath(); }

  // Google Test builds a new fixture for each test, so every test gets a new folder. The folder is
  // deleted with the fixture, after TearDown has put the environment back.
  QTemporaryDir mRoot;
  std::vector<std::pair<std::string, std::string>> mSaved;
  static inline QGuiApplication* sApplication = nullptr;
};

// Signing in with the same sub finds the same account again; preferred_username gives the login
// stored at the first sign-in.
const char* const kUser = R"({"sub":"u-1","preferred_username":"Ann"})";

} // namespace

TEST_F(UsersAndDirectories, DisplayNameTakesTheFirstClaimPresent) {
  struct Case {
    QVariantMap claims;
    const char* name;
  };
  // Claims that are not strings are passed over, so preferred_username 3 falls through to
  // nickname. Given and middle names each bring a trailing space and the family name none, which
  // gives "Ann Lee" but also "Ann " with the space left on. An empty given name adds nothing,
  // hence "B ".
  const std::vector<Case> cases = {
      {{{"preferred_username", "pref"}, {"name", "full"}, {"given_name", "g"}}, "pref"},
      {{{"name", "full"}, {"nickname", "nick"}}, "full"},
      {{{"given_name", "Ann"}, {"family_name", "Lee"}}, "Ann Lee"},
      {{{"given_name", "Ann"}, {"middle_name", "B"}, {"family_name", "Lee"}}, "Ann B Lee"},
      {{{"family_name", "Lee"}}, "Lee"},
      {{{"given_name", "Ann"}}, "Ann "},
      {{{"given_name", ""}, {"middle_name", "B"}}, "B "},
      {{{"preferred_username", 3}, {"nickname", "nick"}, {"email", "e@x"}}, "nick"},
      {{{"email", "e@x"}, {"sub", "s"}}, "e@x"},
      {{{"sub", "s"}}, "s"},
  };
  for (const Case& c : cases) {
    // Starting from a filled error shows that success clears it instead of leaving it untouched.
    QString error = "stale";
    EXPECT_EQ(UsersHandler::displayNameFromUserInfo(c.claims, error).toStdString(), c.name) << c.name;
    EXPECT_TRUE(error.isEmpty());
  }
  QString error;
  EXPECT_TRUE(UsersHandler::displayNameFromUserInfo({{"name", 5}}, error).isEmpty());
  EXPECT_EQ(error, "failed to get user name");
}

TEST_F(UsersAndDirectories, RefusedSignInsChangeNothing) {
  UsersHandler users(nullptr, nullptr);
  // The state before the loop is kept as file bytes and as ids, so a partial registration would
  // show up in either the file or the list.
  const QByteArray accountsBefore = readAll(kv::client::AccountDatabase::GetAccountFilePath());
  const std::vector<QString> directoriesBefore = ids(*users.directoryDatabase());
  // The name is looked up before the id: the empty text has neither, and the message is about the
  // name. It also gets past parsing, unlike the cut object and the array.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"preferred_username":"Ann"})", "failed to get user id"},
      {R"({"preferred_username":"Ann","sub":7})", "failed to get user id"},
      {R"({"sub":"u-1",)", "failed to parse user informations"},
      {"[1]", "failed to parse user informations"},
      {"", "failed to get user name"},
  };
  for (const auto& [claims, message] : cases) {
    QString error;
    EXPECT_FALSE(users.registerAuthenticatedUser("dir.example", 443, "D", claims, png(Qt::red), true, error));
    EXPECT_EQ(error.toStdString(), message) << claims;
  }
  EXPECT_EQ(users.accountDatabase()->getAccounts().size(), 1u); // the local account only
  EXPECT_EQ(readAll(kv::client::AccountDatabase::GetAccountFilePath()), accountsBefore);
  EXPECT_EQ(ids(*users.directoryDatabase()), directoriesBefore);
  EXPECT_EQ(users.currentAccount(), nullptr);
}

TEST_F(UsersAndDirectories, SignInKeepsTheLoginAndReplacesOnlyAChangedPicture) {
  UsersHandler users(nullptr, nullptr);
  QString error;
  ASSERT_TRUE(users.registerAuthenticatedUser("dir.example", 443, "Corp", kUser, png(Qt::red), true, error))
      << error.toStdString();
  // The pointer is compared again after the second sign-in, which must reuse this account object
  // and not make another.
  kv::client::AccountItem* account = users.currentAccount();
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->getLogin(), "Ann");
  EXPECT_FALSE(users.isCurrentAccountLocal());
  const QString picture = account->getPicturePath();
  ASSERT_EQ(readAll(picture), QByteArray(png(Qt::red).constData(), png(Qt::red).size()));
  // A directory id is the host, an underscore and the port.
  EXPECT_EQ(users.currentDirectory().id(), "dir.example_443");
  ASSERT_TRUE(users.directoryDatabase()->exist("dir.example_443"));
  EXPECT_EQ(users.directoryDatabase()->getDirectory("dir.example_443")->name(), "Corp");

  // The same bytes again: the file is left as it is.
  const auto modified = [](const QString& path) { return QFileInfo(path).lastModified(); };
  {
    // The file time is set far into the past, so that even a rewrite with equal bytes would change
    // it. Comparing contents alone could not tell a rewrite from a file left alone.
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
  }
  // Same sub, but a new user name and a new directory name: the account keeps its login while the
  // directory entry takes the new name.
  ASSERT_TRUE(users.registerAuthenticatedUser("dir.example", 443, "Corp renamed",
                                              R"({"sub":"u-1","preferred_username":"Ann New"})", png(Qt::red), true,
                                              error));
  EXPECT_EQ(modified(picture), QDateTime::fromSecsSinceEpoch(1000000000));
  EXPECT_EQ(users.currentAccount(), account);
  EXPECT_EQ(account->getLogin(), "Ann"); // the stored login stays
  // A changed entry is saved in place.
  EXPECT_EQ(users.directoryDatabase()->getDirectory("dir.example_443")->name(), "Corp renamed");
  // The two entries are the local one written at first start and Corp; a rename must not append a
  // third.
  EXPECT_EQ(readList(directoriesFile()).size(), 2);

  // Different bytes this time, so the stored picture has to be replaced.
  const QVector<char> blue = png(Qt::blue);
  ASSERT_TRUE(users.registerAuthenticatedUser("dir.example", 443, "Corp renamed", kUser, blue, false, error));
  EXPECT_EQ(readAll(account->getPicturePath()), QByteArray(blue.constData(), blue.size()));
  // The local account and Ann's, once.
  kv::client::AccountDatabase reread;
  // A second database reads the file afresh, so three sign-ins with one sub are shown to have left
  // one account on disk.
  EXPECT_EQ(reread.getAccounts().size(), 2u);
}

TEST_F(UsersAndDirectories, LocalAccountRuleAndStateChanges) {
  const QString allUsers = mRoot.path() + "/all.ini";
  const QString user = mRoot.path() + "/user.ini";
  // Removing the file first makes a null value mean that no setting exists. The temporary
  // QSettings is destroyed at the end of its statement, which writes the file before it is read
  // below.
  const auto write = [](const QString& path, const char* value) {
    QFile::remove(path);
    if (value) QSettings(path, QSettings::IniFormat).setValue("HUB/allowLocalAccount", QString(value));
  };
  struct Case {
    const char* allUsers;
    const char* user;
    bool allowed;
  };
  // A false in either file forbids the local account and a missing file counts as allowed. The
  // pair false and true shows that the user's file cannot lift a ban set for all users.
  for (const Case& c : {Case{nullptr, nullptr, true}, Case{"false", "true", false}, Case{"true", "false", false},
                        Case{"true", "true", true}, Case{nullptr, "false", false}}) {
    write(allUsers, c.allUsers);
    write(user, c.user);
    EXPECT_EQ(UsersHandler::ReadLocalAccountAllowed(allUsers, user), c.allowed)
        << (c.allUsers ? c.allUsers : "-") << " " << (c.user ? c.user : "-");
  }

  UsersHandler users(nullptr, nullptr);
  EXPECT_TRUE(users.isLocalAccountAllowed());
  users.selectLocalAccount();
  ASSERT_NE(users.currentAccount(), nullptr);
  EXPECT_TRUE(users.isCurrentAccountLocal());
  EXPECT_TRUE(users.currentDirectory().isLocal());
  // The second argument is the state entered; entering state 2 drops the current account.
  users.onStateChanged(3, 2);
  EXPECT_EQ(users.currentAccount(), nullptr);

  users.tags() = {"a", "b"};
  users.teams() = {{"k", "Team"}};
  // Both targets start filled: tags are appended after what is there, while teams are merged by
  // key, so "k" goes from "old" to "Team" and "other" survives.
  QVariantList tags{"kept"};
  QVariantMap teams{{"k", "old"}, {"other", "x"}};
  users.fillTags(tags);
  users.fillTeams(teams);
  EXPECT_EQ(tags, (QVariantList{"kept", "a", "b"}));
  EXPECT_EQ(teams, (QVariantMap{{"k", "Team"}, {"other", "x"}}));
}

// After the viewer ended (state 12), what the viewer saved in the shared
// accounts file is read into the handler's own accounts, and changes made
// afterwards still reach the file.
TEST_F(UsersAndDirectories, ReconnectingReadsTheViewersChangesAndKeepsSaving) {
  UsersHandler users(nullptr, nullptr);
  QString error;
  ASSERT_TRUE(users.registerAuthenticatedUser("dir.example", 443, "Corp", kUser, {}, true, error));
  kv::client::AccountItem* account = users.currentAccount();
  const QString id = account->getAccountId();
  {
    // A separate database on the same file plays the viewer. The handler's own copy knows nothing
    // of this change until state 12 is entered.
    kv::client::AccountDatabase viewer;
    viewer.editAccount(id)->setProjectAndBuild("proj", "build", false);
  }
  users.onStateChanged(5, 12);
  // The reload updates the existing account object in place, so pointers handed out earlier stay
  // usable.
  EXPECT_EQ(users.currentAccount(), account);
  EXPECT_EQ(account->getProjectId(), "proj");
  EXPECT_FALSE(account->isDistantBuild());

  // Flipping the flag, whatever its value, guarantees a real change. Reading it back from the file
  // shows that the reloaded account is still tied to saving.
  account->setStartOnLastBuild(!account->isStartOnLastBuild());
  const bool expected = account->isStartOnLastBuild();
  kv::client::AccountDatabase reread;
  ASSERT_NE(reread.getAccount(id), nullptr);
  EXPECT_EQ(reread.getAccount(id)->isStartOnLastBuild(), expected);
  // The later save must carry the viewer's project along and not write back the values from before
  // the reload.
  EXPECT_EQ(reread.getAccount(id)->getProjectId(), "proj");
}

TEST_F(UsersAndDirectories, FirstStartWritesOneLocalEntry) {
  {
    UsersHandler users(nullptr, nullptr);
    EXPECT_EQ(ids(*users.directoryDatabase()), std::vector<QString>{DirectoryItem::kLocalId});
    // The local entry is stored as an empty JSON object, without host, name or port.
    EXPECT_EQ(readList(directoriesFile()), QVariantList{QVariantMap()});
  }
  // The first handler is gone by now, so deleting its file makes the next one start as if for the
  // first time, this time with local accounts forbidden.
  QFile::remove(directoriesFile());
  forbidLocalAccountForUser();
  UsersHandler users(nullptr, nullptr);
  EXPECT_FALSE(users.isLocalAccountAllowed());
  EXPECT_TRUE(users.directoryDatabase()->getDirectories().empty());
  // With no local entry to store, building the handler must not create a file, not even one with
  // an empty list.
  EXPECT_FALSE(QFile::exists(directoriesFile()));
}

TEST_F(UsersAndDirectories, FileEntriesAreTakenAsTheyStand) {
  // Reading is lenient: the text "8443" and the number 8443 give the same port, "abc" gives 0, and
  // two entries with one id are both kept. An empty host still makes an item, with id "_1",
  // whereas the object without directoryHost and the bare 7 leave none in this list.
  writeAll(directoriesFile(), R"([
    {"directoryHost":"h","directoryName":"First","directoryPort":"8443"},
    {"directoryHost":"h","directoryName":"Second","directoryPort":8443},
    {"directoryHost":"letters","directoryPort":"abc"},
    {"directoryHost":"","directoryName":"No host","directoryPort":1},
    {"directoryName":"ignored"},
    7
  ])");
  forbidLocalAccountForUser();
  UsersHandler users(nullptr, nullptr);
  DirectoryDatabase& list = *users.directoryDatabase();
  // The local objects are dropped while local accounts are forbidden.
  ASSERT_EQ(ids(list), (std::vector<QString>{"h_8443", "h_8443", "letters_0", "_1"}));
  // Looking up a shared id returns the first entry in list order.
  EXPECT_EQ(list.getDirectory("h_8443")->name(), "First");
  EXPECT_EQ(list.getDirectory("h_8443")->directoryPort(), 8443);

  QSignalSpy added(&list, &DirectoryDatabase::directoryAdded);
  QSignalSpy removed(&list, &DirectoryDatabase::directoryRemoved);
  // Adding is stricter than reading: an id already listed, an empty host and a negative port are
  // each refused, without a signal.
  DirectoryItem third(false);
  third.setDirectoryAddress("h", 8443);
  EXPECT_FALSE(list.addDirectory(third));
  DirectoryItem noHost(false);
  noHost.setDirectoryAddress("", 5);
  EXPECT_FALSE(list.addDirectory(noHost));
  DirectoryItem negative(false);
  negative.setDirectoryAddress("n", -1);
  EXPECT_FALSE(list.addDirectory(negative));
  EXPECT_EQ(added.count(), 0);
  EXPECT_FALSE(list.removeDirectory("unknown_1"));

  // Removes one entry per call, the first match, so the same id afterwards finds the entry named
  // Second.
  EXPECT_TRUE(list.removeDirectory("h_8443"));
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed.at(0).at(0).toString(), "h_8443");
  EXPECT_EQ(list.getDirectory("h_8443")->name(), "Second");
  // The entry without host stays in memory but is not written.
  const QVariantList written = readList(directoriesFile());
  // Second and letters are written, the latter with its port now stored as 0. Memory holds three
  // items because the one without a host is still listed.
  ASSERT_EQ(written.size(), 2);
  EXPECT_EQ(written[0].toMap().value("directoryName"), "Second");
  EXPECT_EQ(written[1].toMap().value("directoryPort").toInt(), 0);
  EXPECT_EQ(ids(list).size(), 3u);

  // Port 0 is accepted where -1 was not, and it appears in the id as new.example_0.
  DirectoryItem fresh(false);
  fresh.setName("New");
  fresh.setDirectoryAddress("new.example", 0);
  EXPECT_TRUE(list.addDirectory(fresh));
  ASSERT_EQ(added.count(), 1);
  EXPECT_EQ(added.at(0).at(0).toString(), "new.example_0");
  EXPECT_EQ(readList(directoriesFile()).size(), 3);
}

TEST_F(UsersAndDirectories, WritingReplacesTheFileWhole) {
  UsersHandler users(nullptr, nullptr);
  // A second name of the old file keeps the old bytes: the list was written
  // to a new file renamed over it, not into the old one.
  const QString link = mRoot.path() + "/old-directories.json";
  // A hard link is a second name for the same file contents. Writing in place would change what
  // the link shows, while a rename over the old name leaves the link with the old contents.
  ASSERT_EQ(::link(directoriesFile().toUtf8().constData(), link.toUtf8().constData()), 0);
  const QByteArray before = readAll(link);
  DirectoryItem entry(false);
  entry.setDirectoryAddress("dir.example", 443);
  ASSERT_TRUE(users.directoryDatabase()->addDirectory(entry));
  EXPECT_EQ(readAll(link), before);
  EXPECT_EQ(readList(directoriesFile()).size(), 2);
  // The replacement is a new file with permissions of its own, so the owner must still be able to
  // read and write it. The other bits are masked out of the comparison.
  const QFile::Permissions owner = QFile::permissions(directoriesFile()) & (QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_EQ(owner, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(UsersAndDirectories, IconColourFollowsTheId) {
  // The items a and b share the address and so the id h_1, but differ in name, while the third has
  // no name at all. Any difference between their pictures therefore comes from the letter.
  DirectoryItem a(false);
  a.setName("alpha");
  a.setDirectoryAddress("h", 1);
  DirectoryItem b(false);
  b.setName("beta");
  b.setDirectoryAddress("h", 1);
  DirectoryItem unnamed(false);
  unnamed.setDirectoryAddress("h", 1);
  ASSERT_EQ(a.icon().size(), QSize(64, 64));
  const QImage ia = a.icon().toImage();
  const QImage ib = b.icon().toImage();
  const QImage iu = unnamed.icon().toImage();
  // Inside the circle, away from the letter.
  EXPECT_EQ(ia.pixelColor(32, 4), ib.pixelColor(32, 4));
  // In a 64 by 64 picture, (32, 4) is 28 pixels above the centre and inside the circle, whereas
  // the corner lies outside it and stays transparent.
  EXPECT_EQ(ia.pixelColor(32, 4).alpha(), 255);
  EXPECT_EQ(ia.pixelColor(0, 0).alpha(), 0);
  // The name's initial is drawn on the circle.
  EXPECT_NE(ia, iu);
  // The copy is built with true and a with false, so the assignment has to replace that as well
  // for the two to compare equal.
  DirectoryItem copy(true);
  copy = a;
  EXPECT_EQ(copy, a);
  EXPECT_EQ(copy.icon().toImage(), ia);
  copy.clear();
  EXPECT_EQ(copy.directoryPort(), 0);
  EXPECT_TRUE(copy.icon().isNull());
  EXPECT_FALSE(copy.isLocal());
}

// A write that fails (the disk full, the hub folder gone) changes neither
// the list nor the file, signals nothing and says which file and why.
TEST_F(UsersAndDirectories, FailedWritesUndoTheChangeAndSayWhy) {
  const QString folder = kv::HubSettings::HubFolder();
  const struct {
    const char* name;
    const char* reason;
    // Makes the next write fail; the returned call puts things back.
    std::function<std::function<void()>()> breakWrites;
  } cases[] = {
      {"full disk", "File too large",
       [] {
         // The limit lasts as long as its guard object. std::function needs a copyable target, so
         // the guard is held by a shared pointer, and resetting that pointer lifts the limit.
         auto limit = std::make_shared<qztest::ScopedFileSizeLimit>(8);
         return [limit]() mutable { limit.reset(); };
       }},
      {"folder replaced by a file", "",
       [folder] {
         // The real folder is moved, not deleted, so the files in it survive. A plain file in its
         // place makes paths below it impossible to open.
         const QString moved = folder + ".moved";
         EXPECT_TRUE(QDir().rename(folder, moved));
         writeAll(folder, "not a folder");
         return [folder, moved] {
           QFile::remove(folder);
           QDir().rename(moved, folder);
         };
       }},
  };
  for (const auto& c : cases) {
    // Each case begins without a file, so the new handler writes the local entry and the list then
    // holds two entries once kept.example is added.
    QFile::remove(directoriesFile());
    UsersHandler users(nullptr, nullptr);
    DirectoryDatabase& list = *users.directoryDatabase();
    DirectoryItem kept(false);
    kept.setDirectoryAddress("kept.example", 1);
    ASSERT_TRUE(list.addDirectory(kept));
    const QByteArray before = readAll(directoriesFile());
    const std::vector<QString> idsBefore = ids(list);
    // The spies are attached after the successful add, so any signal they count comes from a
    // failed change.
    QSignalSpy added(&list, &DirectoryDatabase::directoryAdded);
    QSignalSpy removed(&list, &DirectoryDatabase::directoryRemoved);

    // Writes are broken only now, since the handler and the kept entry needed working ones.
    std::function<void()> restore = c.breakWrites();
    DirectoryItem fresh(false);
    fresh.setDirectoryAddress("fresh.example", 443);
    QString error;
    EXPECT_FALSE(list.addDirectory(fresh, &error)) << c.name;
    EXPECT_TRUE(error.contains(directoriesFile()) && error.contains(c.reason)) << c.name << ": " << error.toStdString();
    error.clear();
    // Removal has to be undone too: the local entry must be back in its place, as the comparison
    // of ids below includes the order.
    EXPECT_FALSE(list.removeDirectory(DirectoryItem::kLocalId, &error)) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
    EXPECT_FALSE(list.writeAccountFile()) << c.name;
    // Must come before the file is read again: in the second case its path leads nowhere until the
    // folder is moved back.
    restore();

    EXPECT_EQ(ids(list), idsBefore) << c.name;
    EXPECT_EQ(added.count() + removed.count(), 0) << c.name;
    EXPECT_EQ(readAll(directoriesFile()), before) << c.name;
    // Once writes work again the same entry goes in.
    EXPECT_TRUE(list.addDirectory(fresh)) << c.name;
    // The local entry, kept.example and fresh.example; a leftover of the failed attempt would make
    // it four or have the add refused as a duplicate.
    EXPECT_EQ(readList(directoriesFile()).size(), 3) << c.name;
  }
}

// A directories file the hub cannot use is kept under another name before
// the first write replaces it; an empty one holds nothing to keep.
TEST_F(UsersAndDirectories, AnUnusableFileIsKeptAsideBeforeTheNextWrite) {
  // Without a local entry the handler has nothing of its own to write, so the first write in each
  // case is the add below.
  forbidLocalAccountForUser();
  const QString aside = directoriesFile() + ".unreadable";
  const struct {
    const char* name;
    QByteArray content;
    bool keptAside;
  } cases[] = {
      {"cut", R"([{"directoryHost":"a.example","directoryPort":44)", true},
      {"not a list", R"({"directoryHost":"a.example"})", true},
      {"garbled", "\x01\xff[", true},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    // Clears the spare name used by the previous case, so what is found there later belongs to
    // this one.
    for (const QString& path : {aside, aside + "-2"}) QFile::remove(path);
    // An earlier kept file is never replaced.
    writeAll(aside, "earlier");
    writeAll(directoriesFile(), c.content);
    UsersHandler users(nullptr, nullptr);
    DirectoryDatabase& list = *users.directoryDatabase();
    EXPECT_TRUE(list.getDirectories().empty()) << c.name;
    // Reading alone leaves the file.
    EXPECT_EQ(readAll(directoriesFile()), c.content) << c.name;

    DirectoryItem entry(false);
    entry.setDirectoryAddress("b.example", 443);
    ASSERT_TRUE(list.addDirectory(entry)) << c.name;
    EXPECT_EQ(readAll(aside), "earlier") << c.name;
    // The plain spare name is taken by the earlier file, so the unusable content goes to "-2". An
    // absent file reads as empty, so the existence check further down is what shows that the empty
    // case made no such file.
    EXPECT_EQ(readAll(aside + "-2"), c.keptAside ? c.content : QByteArray()) << c.name;
    ASSERT_EQ(readList(directoriesFile()).size(), 1) << c.name;
    // Only the first write moves anything.
    list.removeDirectory(entry.id());
    EXPECT_EQ(QFile::exists(aside + "-2"), c.keptAside) << c.name;
    EXPECT_FALSE(QFile::exists(aside + "-3")) << c.name;
  }
}

// An unreadable file that cannot be moved aside (every spare name taken)
// blocks the write and stays; one the user deleted meanwhile leaves the
// next file alone.
TEST_F(UsersAndDirectories, AnUnreadableFileThatCannotMoveStaysAndADeletedOneIsForgotten) {
  forbidLocalAccountForUser();
  const QByteArray garbled("\x01\xff[");
  writeAll(directoriesFile(), garbled);
  const QString aside = directoriesFile() + ".unreadable";
  writeAll(aside, "1");
  // Together with the plain name this fills 100 spare names, up to "-100". The search must give up
  // there and not go on to "-101".
  for (int n = 2; n <= 100; ++n) writeAll(aside + "-" + QString::number(n), "n");
  {
    UsersHandler users(nullptr, nullptr);
    DirectoryDatabase& list = *users.directoryDatabase();
    QSignalSpy added(&list, &DirectoryDatabase::directoryAdded);
    DirectoryItem entry(false);
    entry.setDirectoryAddress("b.example", 443);
    QString error;
    // With no spare name left, refusing the add is what keeps the garbled bytes from being
    // overwritten; the list in memory is rolled back as well.
    EXPECT_FALSE(list.addDirectory(entry, &error));
    EXPECT_TRUE(error.contains(directoriesFile())) << error.toStdString();
    EXPECT_TRUE(list.getDirectories().empty());
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(readAll(directoriesFile()), garbled);
    EXPECT_FALSE(QFile::exists(aside + "-101"));
    // A freed name lets the same entry in, the unreadable file kept there.
    ASSERT_TRUE(QFile::remove(aside + "-50"));
    // The same handler looks for a spare name again on the next write, so it needs no restart once
    // one is free.
    EXPECT_TRUE(list.addDirectory(entry, &error)) << error.toStdString();
    EXPECT_EQ(readAll(aside + "-50"), garbled);
    EXPECT_EQ(readList(directoriesFile()).size(), 1);
  }
  // Frees the name again for the second half. Without a free name, the check that nothing was
  // moved to "-50" would prove nothing.
  ASSERT_TRUE(QFile::remove(aside + "-50"));

  writeAll(directoriesFile(), garbled);
  UsersHandler users(nullptr, nullptr);
  DirectoryDatabase& list = *users.directoryDatabase();
  // The handler has already read the garbled file and found it unusable when it disappears, so
  // there is nothing left to move at the next write.
  ASSERT_TRUE(QFile::remove(directoriesFile()));
  DirectoryItem first(false);
  first.setDirectoryAddress("c.example", 1);
  ASSERT_TRUE(list.addDirectory(first));
  DirectoryItem second(false);
  second.setDirectoryAddress("d.example", 2);
  // The second write meets the good file made by the first. If the handler still remembered the
  // old one as unreadable, it would move this file aside to "-50".
  ASSERT_TRUE(list.addDirectory(second));
  EXPECT_FALSE(QFile::exists(aside + "-50"));
  EXPECT_EQ(readList(directoriesFile()).size(), 2);
}

// A sign-in that renames a known directory on a full disk still signs in;
// the entry keeps the name its file holds.
TEST_F(UsersAndDirectories, ARenameThatCannotBeSavedKeepsTheStoredName) {
  UsersHandler users(nullptr, nullptr);
  QString error;
  ASSERT_TRUE(users.registerAuthenticatedUser("dir.example", 443, "Corp", kUser, {}, true, error));
  const QByteArray before = readAll(directoriesFile());
  {
    // The guard ends with this block, so the checks below run with normal writes again.
    const qztest::ScopedFileSizeLimit fullDisk(8);
    // Signing in succeeds although the new name cannot be stored. The name in memory goes back to
    // Corp, so list and file do not drift apart.
    EXPECT_TRUE(users.registerAuthenticatedUser("dir.example", 443, "Renamed", kUser, {}, true, error));
  }
  EXPECT_EQ(users.directoryDatabase()->getDirectory("dir.example_443")->name(), "Corp");
  EXPECT_EQ(readAll(directoriesFile()), before);
}
