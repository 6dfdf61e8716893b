// The accounts file: what a first start, each setter and each kind of broken
// file lead to, read back from the real file in a temporary XDG folder.

#include "QzFullDisk.h"
#include "QzLogCapture.h"
#include "TestSupport.h"

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>

#include <JsonQtKit/Json2Qt.h>

#include <qzSystem/qzLog.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QVector>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using kv::client::AccountDatabase;
using kv::client::AccountItem;
using testsupport::readAccountList;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QString kLocalId = QString::fromLatin1(AccountItem::kLocalId);

QString accountFile() { return AccountDatabase::GetAccountFilePath(); }
QString pictures() { return AccountDatabase::GetPicturesFolderPath(); }

// Builds an account outside any database; tests hand a reference to addAccount or use the item
// alone. The id comes from the last three arguments: "s1", "dir" and 80 give "s1@dir_80", whatever
// the login.
std::unique_ptr<AccountItem> signedIn(const QString& login, const QString& subId, const QString& host, int port) {
  auto account = std::make_unique<AccountItem>();
  account->setLogin(login, subId);
  account->setDirectoryAddress(host, port);
  return account;
}

/// Each test starts without accounts file nor pictures, also when the
/// tests share one process.
class Accounts : public ::testing::Test {
protected:
  // Has to run before a test builds its AccountDatabase, because the constructor already reads the
  // folder and writes to it.
  void SetUp() override { QDir(AccountDatabase::GetAccountFolderPath()).removeRecursively(); }
};

} // namespace

// Building the database is enough to create both the file and the picture; no setter is called
// here.
TEST_F(Accounts, FirstStartWritesTheLocalAccountAndItsPicture) {
  AccountDatabase database;
  ASSERT_EQ(database.getAccounts().size(), 1u);
  const AccountItem* local = database.getAccounts()[0];
  EXPECT_TRUE(local->isLocalAccountItem());
  EXPECT_EQ(local->getAccountId(), kLocalId);
  const QString picture = pictures() + QStringLiteral("/{1757FE31-809E-4709-84D3-828BFDDBFE7B}.png");
  EXPECT_EQ(local->getPicturePath(), picture);
  const QImage saved(picture);
  EXPECT_EQ(saved.size(), QImage(QStringLiteral(":/icons/icons/local.png")).size());
  // Two images that fail to load have equal sizes, so the comparison above would also hold with no
  // picture at all.
  EXPECT_FALSE(saved.isNull());

  // The file is compared byte for byte, so key order, tabs and the three-line form of an empty map
  // are all part of what is checked. A new key or a change in the JSON writer's layout has to be
  // repeated here.
  const QByteArray expected = QStringLiteral("[{\n"
                                             "\t\t\"buildId\" : \"\",\n"
                                             "\t\t\"customPaths\" : {\n\t\t\t\n\t\t},\n"
                                             "\t\t\"isBuildDistant\" : true,\n"
                                             "\t\t\"launchLocalServerOnStart\" : true,\n"
                                             "\t\t\"localId\" : \"{1757FE31-809E-4709-84D3-828BFDDBFE7B}\",\n"
                                             "\t\t\"picturePath\" : \"%1\",\n"
                                             "\t\t\"projectId\" : \"\",\n"
                                             "\t\t\"readMessages\" : {\n\t\t\t\n\t\t},\n"
                                             "\t\t\"startOnLastBuild\" : true\n"
                                             "\t}]")
                                  .arg(picture)
                                  .toUtf8();
  EXPECT_EQ(readFile(accountFile()), expected);
}

TEST_F(Accounts, IdsAndPictureNames) {
  struct Case {
    QString subId, host;
    int port;
    QString id, pictureName;
  };
  const Case cases[] = {
      {"sub", "directory.example", 443, "sub@directory.example_443", "sub@directory.example_443.png"},
      {"a|b", "h", 7, "a|b@h_7", "a_b@h_7.png"},
      // Names from the directory server must not lead out of "Pictures".
      {"../../x/y", "h", 7, "../../x/y@h_7", ".._.._x_y@h_7.png"},
      {"s", "..\\h/", 7, "s@..\\h/_7", "s@.._h__7.png"},
      {QString("c") + QChar(0x0a) + "d", "h", 7, "c\nd@h_7", "c_d@h_7.png"},
      // The fields are put in at once: a "%2" in the subject id stays.
      {"p%2q%3", "h", 7, "p%2q%3@h_7", "p%2q%3@h_7.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    EXPECT_EQ(AccountItem::GenerateId(c.subId, c.host, c.port), c.id);
    auto account = signedIn("user", c.subId, c.host, c.port);
    // The item must arrive at the same id as the static function, since the id is the key for
    // later lookups.
    EXPECT_EQ(account->getAccountId(), c.id);
    account->generateDefaultPixmap();
    EXPECT_EQ(account->getPicturePath(), pictures() + "/" + c.pictureName);
    EXPECT_TRUE(QFileInfo(account->getPicturePath()).isFile());
    // Compares the resolved parent folder, so a separator surviving in the name would show up here
    // as a different folder.
    EXPECT_EQ(QFileInfo(account->getPicturePath()).absolutePath(), QDir(pictures()).absolutePath());
  }
}

TEST_F(Accounts, GeneratedPictureTakesItsColourFromTheIdDigest) {
  // The order of the rows matters, because the first digest byte modulo 16 picks one: a byte of 27
  // gives row 11, which is qRgb(210, 84, 0).
  const QRgb table[16] = {qRgb(27, 188, 155), qRgb(22, 160, 134), qRgb(45, 204, 112), qRgb(39, 174, 97),
                          qRgb(53, 152, 219), qRgb(41, 127, 184), qRgb(154, 89, 181), qRgb(141, 68, 173),
                          qRgb(52, 73, 92),   qRgb(45, 62, 80),   qRgb(232, 76, 61),  qRgb(210, 84, 0),
                          qRgb(230, 127, 34), qRgb(243, 156, 17), qRgb(241, 196, 15), qRgb(193, 57, 43)};
  // Only the port changes, yet it is part of the id, so each round hashes a different text and may
  // land on another colour.
  for (int port = 1; port <= 6; ++port) {
    auto account = signedIn("walter", "w", "dir", port);
    account->generateDefaultPixmap();
    const QImage picture(account->getPicturePath());
    ASSERT_EQ(picture.size(), QSize(128, 128));
    const QByteArray digest = QCryptographicHash::hash(account->getAccountId().toUtf8(), QCryptographicHash::Md5);
    // char may be signed; without the cast a byte of 0x80 or more could give a negative index.
    const QRgb expected = table[static_cast<unsigned char>(digest[0]) % 16];
    // Two opposite corners are sampled, where the plain background colour is expected.
    EXPECT_EQ(picture.pixel(2, 2), expected) << port;
    EXPECT_EQ(picture.pixel(125, 125), expected) << port;
  }
  // Without a login or a host there is nothing to draw; a kept path stays.
  auto anonymous = signedIn("", "w", "dir", 1);
  anonymous->generateDefaultPixmap();
  EXPECT_TRUE(anonymous->getPicturePath().isEmpty());
}

TEST_F(Accounts, AddAndRemove) {
  AccountDatabase database;
  QSignalSpy added(&database, &AccountDatabase::accountAdded);
  QSignalSpy removed(&database, &AccountDatabase::accountRemoved);
  // One user on two ports of one host is two accounts.
  EXPECT_TRUE(database.addAccount(*signedIn("ann", "s1", "dir", 80)));
  EXPECT_TRUE(database.addAccount(*signedIn("ann", "s1", "dir", 81)));
  // The same id a second time is refused.
  EXPECT_FALSE(database.addAccount(*signedIn("ann", "s1", "dir", 81)));
  // Port 0 counts as no port, so the account is incomplete and refused.
  EXPECT_FALSE(database.addAccount(*signedIn("bob", "s2", "dir", 0)));
  EXPECT_FALSE(database.addAccount(AccountItem(true)));
  // The refused calls emit nothing; only the two accepted accounts are announced, each with its id
  // as the signal's argument.
  ASSERT_EQ(added.count(), 2);
  EXPECT_EQ(added[1][0].toString(), "s1@dir_81");
  QVariantList list;
  ASSERT_TRUE(readAccountList(list));
  // The local account written at the first start comes first, then the ports 80 and 81 in the
  // order they were added.
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[2].toMap()["directoryPort"].toInt(), 81);

  // An unknown id returns false and emits nothing, so the count of removals below is still 1.
  EXPECT_FALSE(database.removeAccount("nobody@dir_80"));
  EXPECT_TRUE(database.removeAccount("s1@dir_80"));
  ASSERT_EQ(removed.count(), 1);
  EXPECT_FALSE(database.exist("s1@dir_80"));
  // Removing the account on port 80 must not disturb its twin on port 81, which differs in the
  // port alone.
  ASSERT_TRUE(database.editAccount("s1@dir_81"));
  ASSERT_TRUE(readAccountList(list));
  EXPECT_EQ(list.size(), 2);
}

TEST_F(Accounts, WhichSettersWriteTheFile) {
  AccountDatabase database;
  ASSERT_TRUE(database.addAccount(*signedIn("ann", "s", "dir", 80)));
  AccountItem* account = database.editAccount("s@dir_80");
  ASSERT_TRUE(account);
  // These two calls set the values that the "same project and build" and "same custom path" cases
  // repeat; without them those cases would be real changes.
  account->setProjectAndBuild("p", "b", false);
  account->setCustomPath("lastExportDirectory", "/x");
  // A setter's effect on the file is judged by whether the file comes back after being deleted, so
  // writes says if it has to exist after set has run.
  struct Case {
    const char* name;
    std::function<void()> set;
    bool writes;
  };
  // The order counts: "same start flag" relies on the flag still being true, so the case that
  // turns it off comes last. The results after the loop also depend on that final value.
  const Case cases[] = {
      {"same project and build", [&] { account->setProjectAndBuild("p", "b", false); }, true},
      {"same custom path", [&] { account->setCustomPath("lastExportDirectory", "/x"); }, true},
      {"same login", [&] { account->setLogin("ann", "s"); }, false},
      {"same address", [&] { account->setDirectoryAddress("dir", 80); }, false},
      {"same start flag", [&] { account->setStartOnLastBuild(true); }, false},
      {"same launch flag", [&] { account->setLaunchLocalServerOnStart(true); }, false},
      {"proxy stamp", [&] { account->setLastReceivedMessageStampForProxy("k", 3); }, false},
      {"other start flag", [&] { account->setStartOnLastBuild(false); }, true},
  };
  for (const Case& c : cases) {
    // With the file gone, its existence after the setter can only come from a write made by that
    // setter.
    ASSERT_TRUE(QFile::remove(accountFile()));
    c.set();
    EXPECT_EQ(QFile::exists(accountFile()), c.writes) << c.name;
    // A setter that wrote nothing leaves no file, and the removal at the start of the next round
    // would then fail, so the file is put back.
    if (!QFile::exists(accountFile())) {
      database.writeAccountFile();
    }
  }
  QVariantList list;
  ASSERT_TRUE(readAccountList(list));
  // Entry 0 is the local account; the added one is entry 1.
  EXPECT_EQ(list[1].toMap()["customPaths"].toMap()["lastExportDirectory"].toString(), "/x");
  EXPECT_FALSE(list[1].toMap()["isBuildDistant"].toBool());
  EXPECT_FALSE(list[1].toMap()["startOnLastBuild"].toBool());
}

TEST_F(Accounts, ReadMessagesAndStamps) {
  AccountDatabase first;
  AccountItem* local = first.editAccount(kLocalId);
  ASSERT_TRUE(local);
  QSignalSpy read(local, &AccountItem::messageRead);
  local->appendReadMessage("m1", "2999-01-01T00:00:00Z", "17");
  local->appendReadMessage("m1", "2999-01-01T00:00:00Z", "99");
  local->appendReadMessage("old", "2001-01-01T00:00:00Z", "5");
  // Three calls give two signals: the repeated "m1" is ignored and keeps its stamp "17", while
  // "old" is announced even though it does not stay.
  EXPECT_EQ(read.count(), 2);
  EXPECT_TRUE(local->isReadMessage("m1"));
  EXPECT_FALSE(local->isReadMessage("old")) << "a past validity goes at once";
  local->setLastReceivedMessageStampForProxy("m1", 12);
  EXPECT_EQ(local->getLastReceivedMessageStampForProxy("m1"), 12);
  EXPECT_EQ(local->getLastReceivedMessageStampForProxy("none"), 0);

  // Reads the file while the first database is still alive. The stamp 12 was held in memory only,
  // so the new database derives its value from the stored read message instead, which gives 17.
  AccountDatabase second;
  const AccountItem* again = second.getAccount(kLocalId);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->getLastReceivedMessageStampForProxy("m1"), 17);
  EXPECT_EQ(again->getReadMessages().at("m1").second, "17");

  // local belongs to the first database, so it is that database's state that is written to the
  // file now.
  local->setMessageUnread("m1");
  EXPECT_FALSE(local->isReadMessage("m1"));
  QVariantList list;
  ASSERT_TRUE(readAccountList(list));
  EXPECT_TRUE(list[0].toMap()["readMessages"].toMap().isEmpty());
}

TEST_F(Accounts, ReadMessageEntriesOfTheFile) {
  // Each entry tries one shape. To be kept, an entry has to be a list of exactly two items, with a
  // readable validity still in the future and a stamp that is not empty.
  ASSERT_TRUE(writeFile(accountFile(), R"([{"localId":"", "readMessages":{
      "string":"2999-01-01T00:00:00Z",
      "one":["2999-01-01T00:00:00Z"],
      "three":["2999-01-01T00:00:00Z","1","2"],
      "emptyStamp":["2999-01-01T00:00:00Z",""],
      "emptyValidity":["","4"],
      "numbers":[1,2],
      "kept":["2999-01-01T00:00:00Z","0x10"],
      "odd":["2999-01-01T00:00:00Z","12abc"],
      "past":["2000-01-01T00:00:00Z","8"],
      "unreadable":["soon","9"]}}])"));
  AccountDatabase database;
  const AccountItem* local = database.getAccount(kLocalId);
  ASSERT_TRUE(local);
  std::vector<std::string> ids;
  for (const auto& entry : local->getReadMessages()) ids.push_back(entry.first);
  EXPECT_EQ(ids, (std::vector<std::string>{"kept", "odd"}));
  // The stamp's prefix sets the number base, so "0x10" reads as 16. "12abc" is no number and gives
  // 0, yet its entry is kept because only an empty stamp disqualifies it.
  EXPECT_EQ(local->getLastReceivedMessageStampForProxy("kept"), 16);
  EXPECT_EQ(local->getLastReceivedMessageStampForProxy("odd"), 0);
  // Stamps are taken before the expired entries go.
  EXPECT_EQ(local->getLastReceivedMessageStampForProxy("past"), 8);
  QVariantList list;
  ASSERT_TRUE(readAccountList(list));
  // Loading also rewrites the file, so the dropped entries are gone from the disk without any
  // setter being called.
  EXPECT_EQ(list[0].toMap()["readMessages"].toMap().keys(), (QStringList{"kept", "odd"}));
}

TEST_F(Accounts, BrokenFiles) {
  // accounts is the count after loading, including a local account that is added when the file has
  // none. "[1]" therefore gives 2: one entry for the number and one local account.
  struct Case {
    const char* name;
    QByteArray content;
    int accounts;
  };
  const Case cases[] = {
      {"missing", QByteArray(), 1},
      {"empty", "", 1},
      {"not JSON", "[{\"localId\":", 1},
      {"an object", R"({"localId":"x"})", 1},
      {"a number element", "[1]", 2},
      {"a local and a string element", R"([{"localId":0},"x"])", 2},
      {"two good accounts", R"([{"username":"u","directoryHost":"h","directoryPort":1},{"localId":""}])", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(accountFile());
    // A null array means that no file is to exist, while "" is empty but not null and creates a
    // file of zero bytes.
    if (!c.content.isNull()) {
      ASSERT_TRUE(writeFile(accountFile(), c.content));
    }
    AccountDatabase database;
    EXPECT_EQ(int(database.getAccounts().size()), c.accounts);
    QVariantList list;
    ASSERT_TRUE(readAccountList(list));
    // The broken file has been replaced: what is on the disk now parses and holds as many entries
    // as the database.
    EXPECT_EQ(list.size(), c.accounts);
  }
}

TEST_F(Accounts, AnIncompleteAccountKeepsItsOptionalKeys) {
  // No directoryPort is given, which makes the account incomplete; it must still be loaded with
  // everything else it has.
  ASSERT_TRUE(writeFile(accountFile(), R"([{"username":"u","directoryHost":"h","subid":"s",
      "projectId":"p","customPaths":{"lastExportDirectory":"/e","empty":""},
      "readMessages":{"m":["2999-01-01T00:00:00Z","3"]}}])"));
  AccountDatabase database;
  ASSERT_EQ(database.getAccounts().size(), 2u);
  // Accounts keep the order of the file, and the missing local account is added after them.
  const AccountItem* account = database.getAccounts()[0];
  EXPECT_FALSE(account->isLocalAccountItem());
  EXPECT_EQ(account->getDirectoryPort(), 0);
  EXPECT_EQ(account->getProjectId(), "p");
  EXPECT_EQ(account->getCustomPath("lastExportDirectory"), "/e");
  // A custom path with an empty value is dropped on loading and gets no key in the map.
  EXPECT_EQ(account->getCustomPaths().count("empty"), 0u);
  EXPECT_TRUE(account->isReadMessage("m"));
  EXPECT_TRUE(account->getPicturePath().isEmpty()) << "no picture for an incomplete account";

  AccountItem item;
  // The return value tells whether the account is complete: a name and a port without a host are
  // not enough, while all three are, even without a subject id.
  EXPECT_FALSE(item.fromVariantMap(QVariantMap{{"username", "u"}, {"directoryPort", 4}}));
  EXPECT_TRUE(item.fromVariantMap(QVariantMap{{"username", "u"}, {"directoryHost", "h"}, {"directoryPort", 4}}));

  QVariantList list;
  ASSERT_TRUE(readAccountList(list));
  // Loading and rewriting must not lose the user's data just because the account cannot be used as
  // it is.
  const QVariantMap written = list[0].toMap();
  EXPECT_EQ(written["customPaths"].toMap()["lastExportDirectory"].toString(), "/e");
  EXPECT_EQ(written["readMessages"].toMap().keys(), QStringList{"m"});
  EXPECT_EQ(written["subid"].toString(), "s");
}

TEST_F(Accounts, OrphanPicturesGoAndNothingElse) {
  const QString outside = QDir(pictures()).absoluteFilePath("../../elsewhere");
  ASSERT_TRUE(QDir().mkpath(outside));
  ASSERT_TRUE(writeFile(outside + "/keep.png", "x"));
  ASSERT_TRUE(writeFile(outside + "/named.png", "x"));
  ASSERT_TRUE(writeFile(pictures() + "/orphan.png", "x"));
  // Has no extension, unlike the other orphan, and is expected to go as well.
  ASSERT_TRUE(writeFile(pictures() + "/u@h_1", "x"));
  ASSERT_TRUE(writeFile(pictures() + "/sub/inner.png", "x"));
  // The link sits in the folder but its target lies outside; neither the link nor the target may
  // be deleted.
  ASSERT_TRUE(QFile::link(outside + "/keep.png", pictures() + "/link.png"));
  // The first account names a picture in another folder (a hand-edited file).
  ASSERT_TRUE(writeFile(accountFile(), QStringLiteral(R"([{"username":"u","directoryHost":"h","directoryPort":1,
      "picturePath":"%1/named.png"},{"localId":""}])")
                                           .arg(outside)
                                           .toUtf8()));
  // The clean-up takes place in the constructor, so all files have to be laid out before this
  // line.
  AccountDatabase database;
  EXPECT_FALSE(QFile::exists(pictures() + "/orphan.png"));
  EXPECT_FALSE(QFile::exists(pictures() + "/u@h_1"));
  EXPECT_TRUE(QFile::exists(pictures() + "/{1757FE31-809E-4709-84D3-828BFDDBFE7B}.png"));
  EXPECT_TRUE(QFile::exists(pictures() + "/sub/inner.png"));
  // isSymLink looks at the link itself, whereas QFile::exists would follow it and report on the
  // target.
  EXPECT_TRUE(QFileInfo(pictures() + "/link.png").isSymLink());
  EXPECT_TRUE(QFile::exists(outside + "/keep.png"));
  EXPECT_TRUE(QFile::exists(outside + "/named.png"));
  EXPECT_EQ(database.getAccounts()[0]->getPicturePath(), outside + "/named.png");
}

// A "Pictures" that is a link to some other folder is not cleaned: the files
// there are not the accounts' pictures.
TEST_F(Accounts, ALinkedPicturesFolderIsNotCleaned) {
  // cleanPath removes the ".." from the text alone. Left in, they would be resolved through the
  // link made below and lead to a different folder.
  const QString outside = QDir::cleanPath(pictures() + "/../../foreign");
  ASSERT_TRUE(QDir().mkpath(outside));
  // SetUp removed this folder, and the link named "Pictures" needs it to exist.
  ASSERT_TRUE(QDir().mkpath(AccountDatabase::GetAccountFolderPath()));
  ASSERT_TRUE(writeFile(outside + "/precious.txt", "x"));
  ASSERT_TRUE(QFile::link(outside, pictures()));
  { AccountDatabase first; }
  // The first start above found no accounts file, this one finds the file it left; neither may
  // touch the linked folder.
  AccountDatabase second;
  EXPECT_TRUE(QFile::exists(outside + "/precious.txt"));
}

TEST_F(Accounts, ReceivedPictureBytes) {
  // 8 by 4 differs from the 128 by 128 of a generated picture, so the size check shows that the
  // received bytes were used.
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
  }
  auto account = signedIn("u", "id/with|odd", "h", 1);
  QSignalSpy picture(account.get(), &AccountItem::pictureChanged);
  account->writeAccountPixmap(QVector<char>(png.begin(), png.end()));
  // The extension follows the format of the bytes, and the slash and the bar of the subject id
  // become underscores.
  EXPECT_EQ(account->getPicturePath(), pictures() + "/id_with_odd@h_1.png");
  EXPECT_EQ(QImage(account->getPicturePath()).size(), QSize(8, 4));
  EXPECT_FALSE(QFile::exists(pictures() + "/id_with_odd@h_1"));
  EXPECT_EQ(picture.count(), 1);

  auto garbage = signedIn("u", "g", "h", 1);
  garbage->writeAccountPixmap(QVector<char>{'n', 'o', 't'});
  // Bytes in no known image format give no extension, so the name ends with the bare dot.
  EXPECT_EQ(garbage->getPicturePath(), pictures() + "/g@h_1.");
}

TEST_F(Accounts, DefaultExportFolder) {
  AccountItem account;
  const QString documents = QDir::homePath() + "/Documents";
  EXPECT_EQ(account.getDefaultExportFolder(), documents);
  // A remembered folder that no longer exists is passed over in favour of "Documents"; one that
  // exists, as below, is used.
  account.setCustomPath("lastExportDirectory", QDir::homePath() + "/gone");
  EXPECT_EQ(account.getDefaultExportFolder(), documents);
  account.setCustomPath("lastExportDirectory", QDir::homePath());
  EXPECT_EQ(account.getDefaultExportFolder(), QDir::homePath());
}

TEST_F(Accounts, CopyAndClear) {
  auto source = signedIn("ann", "s", "dir", 80);
  source->setProjectAndBuild("p", "b", false);
  source->setCustomPath("n", "v");
  source->appendReadMessage("m", "2999-01-01T00:00:00Z", "1");
  AccountItem copy;
  copy = *source;
  // Equality holds although the read messages are not copied, as the check on "m" below shows, so
  // it must not be taken as a comparison of the whole state.
  EXPECT_TRUE(copy == *source);
  EXPECT_EQ(copy.getBuildId(), "b");
  EXPECT_FALSE(copy.isDistantBuild());
  EXPECT_EQ(copy.getCustomPath("n"), "v");
  EXPECT_FALSE(copy.isReadMessage("m"));
  // Clearing resets login, port and the distant flag to their defaults but leaves the custom paths
  // in place.
  copy.clearAccountItem();
  EXPECT_TRUE(copy.getLogin().isEmpty());
  EXPECT_EQ(copy.getDirectoryPort(), 0);
  EXPECT_TRUE(copy.isDistantBuild());
  EXPECT_EQ(copy.getCustomPath("n"), "v");
}

namespace {
// lines has to point to a vector of strings that lives as long as the handler is installed. Other
// log types are left out so that a test can count warnings exactly.
void collectLog(const std::string& message, qz::qzLogType type, const std::string&, void* lines) {
  if (type == qz::WARNING) static_cast<std::vector<std::string>*>(lines)->push_back(message);
}
} // namespace

TEST_F(Accounts, AFailedWriteSaysSoAndKeepsTheAccounts) {
  // The log is one instance per process, and an earlier test may already have created it.
  if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
  qz::qzLog& log = qz::qzLog::edit();
  log.setLogTypeEnabled(qz::DEBUG, true);
  std::vector<std::string> lines;
  log.installCustomHandler(&collectLog, &lines);

  AccountDatabase database;
  // A folder where the file should be: nothing can be written there.
  ASSERT_TRUE(QFile::remove(accountFile()));
  // A directory under the file's name makes the write fail without depending on permissions, which
  // would not stop a root user.
  ASSERT_TRUE(QDir().mkdir(accountFile()));
  database.editAccount(kLocalId)->setProjectAndBuild("p", "b", true);
  // Taken off before the assertions: a failing ASSERT returns at once and would leave the log with
  // a pointer to the destroyed lines.
  log.installCustomHandler(nullptr, nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Fail to write file " + accountFile().toStdString());
  EXPECT_EQ(database.getAccount(kLocalId)->getProjectId(), "p");
  // The reason stays for whoever changed the account, and a direct write
  // says it failed.
  EXPECT_TRUE(database.lastWriteError().contains(accountFile())) << database.lastWriteError().toStdString();
  EXPECT_FALSE(database.writeAccountFile());

  ASSERT_TRUE(QDir().rmdir(accountFile()));
  // Each write holds the whole state, so this unrelated change also brings the project "p" of the
  // failed write to the disk.
  database.editAccount(kLocalId)->setCustomPath("n", "v");
  EXPECT_TRUE(database.lastWriteError().isEmpty());
  QVariantList list;
  ASSERT_TRUE(readAccountList(list));
  EXPECT_EQ(list[0].toMap()["projectId"].toString(), "p");
}

// A disk without room for the whole file: every start rewrites it, and a
// write the disk took only part of leaves the old file in place, and says so.
// A full device behind the file's name stays what it is.
TEST_F(Accounts, AWriteTheDiskCannotTakeLeavesTheOldFile) {
  { AccountDatabase first; }
  const QByteArray whole = readFile(accountFile());
  // Guards the test itself: half of a tiny or empty file would be no meaningful limit.
  ASSERT_GT(whole.size(), 100);
  qztest::LogCapture log;
  {
    // Half of the old size lets a write begin but not finish. The limit ends with the block, so
    // the databases after it can write again.
    qztest::ScopedFileSizeLimit room(static_cast<rlim_t>(whole.size() / 2));
    AccountDatabase second;
    second.editAccount(kLocalId)->setProjectAndBuild("p", "b", true);
    // The system's reason, though the write was only cut short.
    EXPECT_TRUE(second.lastWriteError().contains("File too large")) << second.lastWriteError().toStdString();
  }
  EXPECT_EQ(readFile(accountFile()), whole);
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to write file " + accountFile().toStdString()));
  // Hidden files are listed too, since a temporary file could have a leading dot. The lock file is
  // expected to stay.
  EXPECT_EQ(QDir(AccountDatabase::GetAccountFolderPath()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"directories_accounts.json", "directories_accounts.json.lock"}))
      << "no temporary file stays";

  // Loads while the file is still good; the link to the full device is made afterwards, so the
  // setter's write is the one that meets it.
  AccountDatabase third;
  qztest::FullDevice full;
  ASSERT_TRUE(QFile::remove(accountFile()));
  ASSERT_TRUE(QFile::link(QString::fromStdString(full.path()), accountFile()));
  // Drops the earlier warnings, which have the same text and would satisfy the check below by
  // themselves.
  log.clear();
  third.editAccount(kLocalId)->setProjectAndBuild("q", "c", true);
  EXPECT_TRUE(third.lastWriteError().contains("No space left on device")) << third.lastWriteError().toStdString();
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to write file " + accountFile().toStdString()));
  EXPECT_TRUE(full.isIntact());
}

// A valid file cut at every length reads as whatever is left, without a
// crash, and is replaced by a whole file.
TEST_F(Accounts, TruncatedFiles) {
  QByteArray valid;
  {
    AccountDatabase database;
    auto account = signedIn("ann", "s", "dir", 80);
    account->setCustomPath("lastExportDirectory", "/e");
    account->generateDefaultPixmap();
    ASSERT_TRUE(database.addAccount(*account));
    // Goes through the database's own item, so the message is in the file by the time it is read
    // into valid.
    database.editAccount("s@dir_80")->appendReadMessage("m", "2999-01-01T00:00:00Z", "1");
    valid = readFile(accountFile());
  }
  ASSERT_GT(valid.size(), 100);
  // Starts at 0, the empty file, and stops one byte short of the whole. The file is written anew
  // each round because the constructor replaces it.
  for (int length = 0; length < valid.size(); ++length) {
    ASSERT_TRUE(writeFile(accountFile(), valid.left(length)));
    AccountDatabase database;
    ASSERT_GE(database.getAccounts().size(), 1u) << length;
    QVariantList list;
    ASSERT_TRUE(readAccountList(list)) << length;
  }
}

// A writer killed at any moment leaves a whole file: the old or the new one.
TEST_F(Accounts, AKilledWriterLeavesAWholeFile) {
  QVariantList accounts;
  // 300 entries, each with a path of 200 characters, make writing take longer, so a kill is more
  // likely to fall in the middle of it.
  for (int i = 0; i < 300; ++i)
    accounts.append(QVariantMap{{"username", QString("user%1").arg(i)},
                                {"directoryHost", "directory.example"},
                                {"directoryPort", 1000 + i},
                                {"picturePath", QString("/nowhere/%1.png").arg(i)},
                                {"customPaths", QVariantMap{{"lastExportDirectory", QString(200, QChar('e'))}}}});
  // With a local account already in the list none is added on loading, which keeps the expected
  // count at 301.
  accounts.append(QVariantMap{{"localId", ""}});
  QByteArray text;
  ASSERT_TRUE(qz::json::Json2Qt::Convert(accounts, text, true));
  ASSERT_TRUE(writeFile(accountFile(), text));

  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  for (int round = 0; round < 8; ++round) {
    QProcess writer;
    // The test program starts itself in writer mode and passes the configuration folder, so that
    // both processes use the same accounts file.
    writer.start(QCoreApplication::applicationFilePath(), {"--writer-loop", config});
    ASSERT_TRUE(writer.waitForStarted(10000));
    // Waits for the child's first output; a kill during its start-up would prove nothing about
    // writing.
    ASSERT_TRUE(writer.waitForReadyRead(30000));
    ASSERT_TRUE(writer.readAll().startsWith("ready"));
    // The delay grows from 3 to 52 ms over the eight rounds, so the kills strike at different
    // points of the writer's loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * round));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(10000));
    QVariantList list;
    ASSERT_TRUE(readAccountList(list)) << round;
    EXPECT_EQ(list.size(), 301) << round;
  }
}
