/*
 * Checks how a container record is written to a Qt map and to the system's own variant map, read
 * back, compared, cloned and cleared. The tests start from FilledContainer, wrap it with Session
 * where nesting matters, and reach the record's inner fields through Access. Resources are bytes
 * in the record and Base64 text in both forms, and two tests deal with that text alone, one of
 * them with texts long enough to be decoded in pieces. compareWith is the usual check after a
 * round trip, but it passes over resources, so those are compared separately.
 */
#include <TaskCore/PrivateContainer.h>

#include <JsonKit/Json2Variant.h>

#include "DocumentTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <QPoint>
#include <QUrl>

using kv::asset::ContainerInterface;
using kv::asset::PrivateContainer;
using tasktest::Access;

namespace {

/// A container with one of everything, its ids fixed so that its document
/// is the same text on every run.
PrivateContainer FilledContainer() {
  PrivateContainer record;
  ContainerInterface::ContainerRevisionInformation& revision = Access::revision(record);
  revision.mContainerId = "CONTAINERid0000000000a";
  revision.mRevision = "3-abc";
  // This is 2024-03-05T07:08:09Z, the "savedate" of the golden document.
  revision.mLastSave.mSaveDate = 1709622489;
  revision.mLastSave.mSaveUserId = "u1";
  revision.mLastSave.mSaveUserName = "User One";
  revision.mLastSave.mComputerName = "host";
  revision.mLastSave.mBuildId = "B1";
  revision.mLastSave.mBuildDate = "2024-01-02";
  // Copied before the commit comment and flags are set further down, so the older save shares the
  // user, computer and build, while "second" and 0x21 belong to the last save alone.
  ContainerInterface::ContainerRevisionHistoryItem older = revision.mLastSave;
  older.mSaveDate = 1700000000;
  older.mComment = "first";
  older.mCommitTypeFlags = 1;
  revision.mHistory = {older};
  record.setCommitComment(QString::fromUtf8("second \xC3\xA9"));
  // Written as the decimal number 33 under "typecommit".
  record.setCommitTypeFlags(0x21);
  Access::name(record) = "Task";
  Access::description(record) = "About";
  Access::tags(record) = QStringList{"x", "y"};
  Access::applicationType(record) = "annotation";
  Access::applicationVersion(record) = "3.2";
  Access::creationUserId(record) = "u1";
  Access::creationUserName(record) = "User One";
  Access::creationDate(record) = 1700000000;
  // Right 3 puts the team in the "rw" list as "TT1" and right 1 puts the user in the "r" list as
  // "Uu2": a letter for the kind, then the id.
  record.editSecurityDescriptor().setTeamAccessRights("T1", 3);
  record.editSecurityDescriptor().setUserAccessRights("u2", 1);
  PrivateContainer::ContentRecord content;
  content.mTypeName = "camera";
  // 0.5 has an exact binary form, so it goes through JSON text and back without rounding.
  content.mData = QVariantMap{{"name", "view"}, {"fov", 0.5}};
  content.mRevisionInformation.mContentId = "CONTENTid0000000000000";
  content.mRevisionInformation.mRevision = "REVISIONid000000000000";
  Access::contents(record).push_back(content);
  // These three bytes are "YWJj" in Base64, the text the tests below look for.
  Access::resources(record)["thumb_1.png"] = "abc";
  return record;
}

// The flag alone makes a record a session. The containers are copied in, so later changes to the
// caller's records do not reach it.
PrivateContainer Session(const std::vector<PrivateContainer>& containers) {
  PrivateContainer session;
  Access::isSession(session) = true;
  Access::containers(session) = containers;
  return session;
}

} // namespace

TEST(PrivateContainerForm, NewContainerWritesItsFourteenKeys) {
  const PrivateContainer record;
  EXPECT_FALSE(record.isSession());
  // A new record does not count as empty, although it has no contents yet.
  EXPECT_FALSE(record.isEmpty());
  // The old key is missing from the expected keys, since writing empties the map first.
  QVariantMap map{{"stale", 1}};
  record.toVariantMap(map, false);
  // QMap keeps its keys sorted, so this list has to be alphabetical.
  EXPECT_EQ(map.keys(),
            (QStringList{"apptype", "appver", "contents", "creationdate", "creationuser",
                         "creationusername", "desc", "name", "resources", "revinfo",
                         "securitydescriptor", "tags", "type", "ver"}));
  EXPECT_EQ(map["ver"], QVariant(QString("2.3")));
  EXPECT_EQ(map["type"], QVariant(QString("container")));
  EXPECT_EQ(map["contents"], QVariant(QVariantList()));
  EXPECT_EQ(map["revinfo"].toMap()["rev"], QVariant(QString("")));
  // A creation date that was not set is 0 and is written as the epoch, not left out.
  EXPECT_EQ(map["creationdate"], QVariant(QString("1970-01-01T00:00:00Z")));

  // The second argument leaves out the record's own resources. The map still holds them from the
  // call before, so this also shows that it is emptied again.
  record.toVariantMap(map, true);
  EXPECT_FALSE(map.contains("resources"));
}

TEST(PrivateContainerForm, GoldenDocument) {
  // Compares the whole stored text, so a renamed key, another date format or a value of another
  // type shows up here. The accented letter stands in an ordinary literal between the raw ones,
  // because a raw literal would keep the escapes as they are typed.
  QVariantMap map;
  FilledContainer().toVariantMap(map, false);
  EXPECT_EQ(
      tasktest::ToJson(map),
      R"({"apptype":"annotation","appver":"3.2",)"
      R"("contents":[{"data":{"fov":0.5,"name":"view"},)"
      R"("revinfo":{"id":"CONTENTid0000000000000","rev":"REVISIONid000000000000","uncommitedmod":false},)"
      R"("type":"camera"}],)"
      R"("creationdate":"2023-11-14T22:13:20Z","creationuser":"u1","creationusername":"User One",)"
      R"("desc":"About","name":"Task","resources":{"thumb_1.png":"YWJj"},)"
      R"("revinfo":{"builddate":"2024-01-02","buildid":"B1","comment":"second )"
      "\xC3\xA9"
      R"(",)"
      R"("computername":"host","id":"CONTAINERid0000000000a","rev":"3-abc",)"
      R"("revisionhistory":[{"builddate":"2024-01-02","buildid":"B1","comment":"first",)"
      R"("computername":"host","savedate":"2023-11-14T22:13:20Z","saveuser":"u1",)"
      R"("saveusername":"User One","typecommit":1}],)"
      R"("savedate":"2024-03-05T07:08:09Z","saveuser":"u1","saveusername":"User One",)"
      R"("typecommit":33,"uncommitedmod":false},)"
      R"("securitydescriptor":{"frozen":false,"prj":"","r":["Uu2"],"rw":["TT1"]},)"
      R"("tags":["x","y"],"type":"container","ver":"2.3"})");
}

TEST(PrivateContainerForm, SessionsNestContainersWithTheirResources) {
  const PrivateContainer session = Session({FilledContainer(), PrivateContainer()});
  QVariantMap map;
  // The flag concerns the session's own resources only. The nested containers still write theirs,
  // and also the security descriptor that the session itself does not have.
  session.toVariantMap(map, true);
  EXPECT_EQ(map["type"], QVariant(QString("session")));
  EXPECT_FALSE(map.contains("securitydescriptor"));
  EXPECT_FALSE(map.contains("resources"));
  const QVariantList containers = map["containers"].toList();
  ASSERT_EQ(containers.size(), 2);
  EXPECT_EQ(containers[0].toMap()["resources"].toMap()["thumb_1.png"], QVariant(QString("YWJj")));
  EXPECT_TRUE(containers[1].toMap().contains("resources"));
  EXPECT_TRUE(containers[1].toMap().contains("securitydescriptor"));
}

TEST(PrivateContainerForm, RecordsRoundTripThroughJson) {
  for (PrivateContainer original :
       {FilledContainer(), Session({FilledContainer(), PrivateContainer()})}) {
    SCOPED_TRACE(original.isSession() ? "session" : "container");
    QVariantMap written;
    original.toVariantMap(written, false);
    // Goes through real JSON text and not just the map, so the reading meets the value types that
    // the JSON library hands back.
    QVariantMap stored = tasktest::FromJson(tasktest::ToJson(written));
    PrivateContainer read;
    ASSERT_TRUE(tasktest::Read(read, stored));
    // With false the revisions and the history have to agree as well.
    EXPECT_TRUE(read.compareWith(original, false));
    // compareWith does not look at resources, so a loss would pass unnoticed without this line and
    // the one for the nested container.
    EXPECT_EQ(Access::resources(read), Access::resources(original));
    if (original.isSession()) {
      EXPECT_EQ(Access::resources(Access::containers(read)[0])["thumb_1.png"], "abc");
    }
  }
}

TEST(PrivateContainerForm, ResourcesAsBase64) {
  kv::asset::tResourceMap resources;
  resources["abc"] = "abc";
  QByteArray everyByte;
  // All byte values, with zero as the first, so the length has to come from the array and not from
  // a terminator.
  for (int i = 0; i < 256; ++i) everyByte.append(static_cast<char>(i));
  resources["bytes"] = everyByte;
  resources["empty"] = QByteArray();
  // Resources are added to the map: a key of the same name is overwritten and the others stay.
  QVariantMap map{{"kept", 1}, {"abc", "overwritten"}};
  PrivateContainer::ResourcesToVariantMap(resources, map);
  EXPECT_EQ(map["abc"], QVariant(QString("YWJj")));
  EXPECT_EQ(map["bytes"].toString().toLatin1(), everyByte.toBase64());
  EXPECT_EQ(map["empty"], QVariant(QString("")));
  EXPECT_EQ(map["kept"], QVariant(1));

  // Reading adds in the same way: "abc" is replaced and "other" survives.
  kv::asset::tResourceMap read{{"abc", "replaced"}, {"other", "stays"}};
  // The number is no resource text, so it goes before the map is read.
  map.remove("kept");
  // Text that is not strictly formed reads as it always did.
  map["loose"] = QStringLiteral("YW\nJj");
  // Three characters carry 18 bits, which is two whole bytes and two bits left over, so "ab" comes
  // out even without the closing "=".
  map["unpadded"] = QStringLiteral("YWI");
  PrivateContainer::ResourcesFromVariantMap(map, read);
  EXPECT_EQ(read["abc"], "abc");
  EXPECT_EQ(read["bytes"], everyByte);
  EXPECT_EQ(read["empty"], QByteArray());
  EXPECT_EQ(read["other"], "stays");
  EXPECT_EQ(read["loose"], "abc");
  EXPECT_EQ(read["unpadded"], "ab");
}

TEST(PrivateContainerForm, LargeResourceTextsReadPieceByPiece) {
  // Long texts are decoded a piece at a time: a fault near the end of a
  // piece must not pass for the end of the text, and text that is not
  // strictly formed anywhere reads as Qt's tolerant decoder reads it.
  QByteArray bytes(300000, Qt::Uninitialized);
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(82);
  for (char& byte : bytes) byte = static_cast<char>(random());
  const QString text = QString::fromLatin1(bytes.toBase64());
  // 300000 bytes become 400000 characters, without padding because 300000 divides by three. With
  // the pieces of 65536 characters that the cases assume, that fills six and part of a seventh.
  ASSERT_GT(text.size(), 4 * 65536);
  // 65536 is a multiple of four, so a piece ends where a Base64 group ends, and a "=" at index
  // 65535 looks just like a proper end of text. The line break goes in at the start of the second
  // piece and moves all that follows by one. As the text has no padding, cutting its last
  // character leaves a group of three.
  struct Case {
    const char* name;
    std::function<void(QString&)> change;
  } cases[] = {
      {"as written", [](QString&) {}},
      {"padding ending the first piece", [](QString& t) { t[65535] = '='; }},
      {"two paddings ending the first piece", [](QString& t) { t.replace(65534, 2, "=="); }},
      {"padding ending a later piece", [](QString& t) { t[2 * 65536 - 1] = '='; }},
      {"stray character", [](QString& t) { t[100] = '*'; }},
      {"character outside Latin-1", [](QString& t) { t[70000] = QChar(0x20AC); }},
      {"character of Latin-1", [](QString& t) { t[70000] = QChar(0xE9); }},
      {"line break", [](QString& t) { t.insert(65536, '\n'); }},
      {"padding left out", [](QString& t) { t.chop(1); }},
      {"one character too many", [](QString& t) { t.append('A'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString changed = text;
    c.change(changed);
    kv::asset::tResourceMap read;
    PrivateContainer::ResourcesFromVariantMap(QVariantMap{{"r", changed}}, read);
    // Qt decoding the whole text at once is the reference, also for the damaged texts. Comparing
    // inside EXPECT_TRUE keeps a failure from printing hundreds of thousands of bytes.
    EXPECT_TRUE(read["r"] == QByteArray::fromBase64(changed.toUtf8()));
    if (changed == text) {
      EXPECT_TRUE(read["r"] == bytes);
    }
  }
}

TEST(PrivateContainerForm, SystemVariantForm) {
  PrivateContainer record = FilledContainer();
  QVariantMap& data = Access::contents(record)[0].mData;
  // Values of types that JSON does not have, to see what each one becomes in the system's variant.
  data = QVariantMap{{"bytes", QByteArray("abc")}, {"float", 0.25f},
                     {"unsigned", 4000000000u},    {"list", QStringList{"s"}},
                     {"url", QUrl("http://h/p")},  {"point", QPoint(1, 2)},
                     {"none", QVariant()}};
  qz::qzVariant::qzVariantMapImpl map;
  map["stale"] = 1;
  record.toVariantMap(map, false);
  EXPECT_FALSE(map.contains("stale"));
  EXPECT_EQ(map["ver"].getString(), "2.3");
  EXPECT_EQ(map["resources"].getMap().getValue("thumb_1.png", 0).getString(), "YWJj");
  const qz::qzVariant& contents = map["contents"];
  ASSERT_EQ(contents.getType(), qz::qzVariant::LIST);
  const auto& converted = contents.getList()[0].getMap().find("data")->second.getMap();
  // Bytes turn into Base64 text, a float into a double (0.25 is exact in both) and a URL into its
  // text. 4000000000 is too large for a signed 32-bit number and becomes a 64-bit one. A point has
  // no counterpart and ends up as an empty variant, like a value that was empty from the start.
  struct Case {
    const char* key;
    qz::qzVariant expected;
  } cases[] = {
      {"bytes", qz::qzVariant("YWJj")},
      {"float", qz::qzVariant(0.25)},
      {"unsigned", qz::qzVariant(4000000000LL)},
      {"url", qz::qzVariant("http://h/p")},
      {"point", qz::qzVariant()},
      {"none", qz::qzVariant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The key has to be there even when its value is empty: a value that cannot be converted is
    // not dropped.
    ASSERT_TRUE(converted.contains(c.key));
    EXPECT_EQ(converted.getValue(c.key, 0), c.expected);
  }
  // A list of strings keeps a type of its own and does not become a general LIST like the contents
  // above.
  EXPECT_EQ(converted.getValue("list", 0).getType(), qz::qzVariant::STRINGLIST);
  EXPECT_EQ(map["tags"].getType(), qz::qzVariant::STRINGLIST);
  EXPECT_EQ(map["revinfo"].getMap().getValue("typecommit", 0), qz::qzVariant(33));

  // The system form reads back through the version chain, the byte array
  // as the text it became.
  PrivateContainer read;
  ASSERT_TRUE(Access::fromVariantMap(read, map));
  EXPECT_EQ(Access::contents(read)[0].mData["bytes"], QVariant(QString("YWJj")));
  // The bytes came back as text, so the original takes over the data as read; otherwise the
  // comparison below would fail on that one value.
  Access::contents(record)[0].mData = Access::contents(read)[0].mData;
  EXPECT_TRUE(read.compareWith(record, false));
  EXPECT_EQ(Access::resources(read), Access::resources(record));
}

TEST(PrivateContainerForm, CloneAndCompare) {
  PrivateContainer record = FilledContainer();
  // Cloning drops access rights and the comparison counts them, so they are removed beforehand to
  // leave the revision as the difference.
  record.editSecurityDescriptor().clearSecurityDescriptor();
  PrivateContainer clone = record;
  // With true the clone keeps its history and loses only its place in it, the revision. It
  // therefore equals the original as long as revisions are ignored.
  clone.clonePrivateContainer(true);
  EXPECT_TRUE(clone.getRevisionInfo().mRevision.isEmpty());
  EXPECT_EQ(clone.getRevisionInfo().mHistory.size(), 1u);
  EXPECT_TRUE(clone.compareWith(record, true));
  EXPECT_FALSE(clone.compareWith(record, false));

  PrivateContainer fresh = record;
  // With false the history goes too, and so do the creation user and date. Those are not revision
  // data, so the records differ in both kinds of comparison.
  fresh.clonePrivateContainer(false);
  EXPECT_TRUE(fresh.getRevisionInfo().mHistory.empty());
  EXPECT_TRUE(Access::creationUserId(fresh).isEmpty());
  EXPECT_EQ(Access::creationDate(fresh), 0u);
  EXPECT_FALSE(fresh.compareWith(record, true));

  // With access rights, a clone loses them and differs.
  PrivateContainer withRights = FilledContainer();
  PrivateContainer withRightsClone = withRights;
  withRightsClone.clonePrivateContainer(true);
  EXPECT_FALSE(withRightsClone.compareWith(withRights, true));

  // The first expected value is for a comparison that ignores revisions, the second for a full
  // one. The container's revision, its history and a content's revision count only in the full
  // one, while a content's id counts in both. The changes are plain function pointers, so the
  // lambdas cannot capture anything.
  struct Case {
    const char* name;
    void (*change)(PrivateContainer&);
    bool equalIgnoringRevisions;
    bool equal;
  } cases[] = {
      {"resources are not compared", [](PrivateContainer& r) { Access::resources(r)["x"] = "y"; },
       true, true},
      {"nor the unsaved flag", [](PrivateContainer& r) { Access::unsavedModifications(r) = true; },
       true, true},
      {"nor a content's modified flag",
       [](PrivateContainer& r) { Access::contents(r)[0].mModified = true; }, true, true},
      {"name", [](PrivateContainer& r) { Access::name(r) = "other"; }, false, false},
      {"tags", [](PrivateContainer& r) { Access::tags(r).append("z"); }, false, false},
      {"content data", [](PrivateContainer& r) { Access::contents(r)[0].mData["fov"] = 0.6; },
       false, false},
      {"content id",
       [](PrivateContainer& r) { Access::contents(r)[0].mRevisionInformation.mContentId = "o"; },
       false, false},
      {"content revision",
       [](PrivateContainer& r) { Access::contents(r)[0].mRevisionInformation.mRevision = "o"; },
       true, false},
      {"container revision", [](PrivateContainer& r) { r.setCommitRevision("4-def"); }, true,
       false},
      {"history", [](PrivateContainer& r) { Access::revision(r).mHistory.clear(); }, true, false},
      {"kind", [](PrivateContainer& r) { Access::isSession(r) = true; }, false, false},
      {"nested records", [](PrivateContainer& r) { Access::containers(r).emplace_back(); }, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a new copy, so the changes do not add up.
    PrivateContainer changed = withRights;
    c.change(changed);
    EXPECT_EQ(changed.compareWith(withRights, true), c.equalIgnoringRevisions);
    EXPECT_EQ(changed.compareWith(withRights, false), c.equal);
  }
}

TEST(PrivateContainerForm, ClearKeepsResourcesAndTheUnsavedFlag) {
  PrivateContainer record = FilledContainer();
  Access::unsavedModifications(record) = true;
  // A copy of the id, taken before clear gives the record a new one.
  const QByteArray id = record.getRevisionInfo().mContainerId;
  record.clear();
  EXPECT_NE(record.getRevisionInfo().mContainerId, id);
  EXPECT_TRUE(record.getRevisionInfo().mHistory.empty());
  EXPECT_TRUE(Access::contents(record).empty());
  EXPECT_TRUE(Access::name(record).isEmpty());
  EXPECT_EQ(record.getSecurityDescriptor(), kv::asset::Container::SecurityDescriptor());
  // Whoever reuses a cleared record still has the old resources and the unsaved flag in it, and
  // has to reset them separately if they are not wanted.
  EXPECT_EQ(Access::resources(record).size(), 1u);
  EXPECT_TRUE(Access::unsavedModifications(record));
}
