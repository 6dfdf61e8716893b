/*
 * Reads stored documents of older and current versions into a PrivateContainer and checks what the
 * record holds, what is left of the map passed in, and which lines were logged. Most tests build
 * JSON text with ContainerDocument and Content, turn it into a map and read it through ReadText or
 * tasktest::Read; a few feed cut text, system variants or several threads instead. The reading
 * patches the map in place, so its "ver" tells how far the chain of version steps got. A failed
 * reading has to leave the record as IsFresh describes it, whatever the record held before.
 */
#include <TaskCore/PrivateContainer.h>

#include <JsonKit/Json2Variant.h>

#include "DocumentTestSupport.h"
#include "PrivateContainerPatches.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using kv::asset::PrivateContainer;
using tasktest::Access;
using tasktest::ContainerDocument;
using tasktest::Content;
using tasktest::FromJson;
using tasktest::ToJson;

namespace {

// Keeps only the text of the captured lines, in their order. Tests compare the whole vector, so an
// extra, missing or swapped line fails them just as a wrong text does.
std::vector<std::string> Messages(const qztest::LogCapture& log) {
  std::vector<std::string> messages;
  for (const qztest::CapturedLine& line : log.lines()) messages.push_back(line.message);
  return messages;
}

/// Reads a document given as JSON text; the map is left as the chain left it.
bool ReadText(PrivateContainer& record, const std::string& text, QVariantMap& map,
              const kv::client::AttributesDictionnaryInterface* dictionary = nullptr) {
  // The earlier content of the map is replaced, so a test can use one map for several readings in
  // a row.
  map = FromJson(text);
  return tasktest::Read(record, map, dictionary);
}

// The cast is there because the accessor is given a non-const record; nothing is written through
// it, and the data comes back as a copy. The index is not checked here, so the caller must know
// that the content exists.
QVariantMap ContentData(const PrivateContainer& record, std::size_t index) {
  return Access::contents(const_cast<PrivateContainer&>(record))[index].mData;
}

// A fresh record answers false to isEmpty() as well as to isSession(), and holds no contents,
// name, resources or sub-containers. The record is not const because the accessors take it that
// way.
bool IsFresh(PrivateContainer& record) {
  return !record.isEmpty() && !record.isSession() && Access::contents(record).empty() &&
         Access::name(record).isEmpty() && Access::resources(record).empty() &&
         Access::containers(record).empty();
}

// One filter of type 6: the first entry of "data" names the attribute, the others are its values.
// It has no "filterVersion", "active" or "operator", so those seen after a reading were added by
// the chain.
const std::string kLayerFilter =
    R"({"filterset":{"filters":[{"type":6,"inverted":false,"buildid":"B",)"
    R"("data":["A","v1","v2"]}]}})";

} // namespace

TEST(VersionChain, CurrentVersionIsReadWithoutConversion) {
  QVariantMap map = FromJson(ContainerDocument("2.3", "[" + Content("camera", "{}") + "]"));
  // A value that a round trip through system variants would turn into text.
  QVariantList contents = map["contents"].toList();
  QVariantMap camera = contents[0].toMap();
  camera["data"] = QVariantMap{{"raw", QByteArray("\x01\x02", 2)}};
  // toList() and toMap() return copies, so the changed camera has to be put back into the map for
  // the reader to see it.
  map["contents"] = QVariantList{camera};
  PrivateContainer record;
  ASSERT_TRUE(tasktest::Read(record, map));
  // Checks the caller's map, not the record: the value still being a byte array there shows that
  // the map was not converted and written back.
  EXPECT_EQ(map["contents"].toList()[0].toMap()["data"].toMap()["raw"].userType(),
            QMetaType::QByteArray);
  EXPECT_EQ(ContentData(record, 0)["raw"], QVariant(QByteArray("\x01\x02", 2)));
  EXPECT_EQ(Access::creationUserName(record), "u1");
  EXPECT_TRUE(Access::resources(record).empty());
}

TEST(VersionChain, OldestVersionWithoutContentsReachesTheCurrentOne) {
  PrivateContainer record;
  QVariantMap map;
  ASSERT_TRUE(ReadText(record, ContainerDocument("0", "[]"), map));
  EXPECT_EQ(map["ver"], QVariant(QString("2.3")));
  // The chain sets this value on the way: a document that starts at 0 ends with "1.0", while one
  // stored as 2.3 keeps the "1" that the builder wrote, as the session test below shows.
  EXPECT_EQ(map["appver"], QVariant(QString("1.0")));
  EXPECT_EQ(map["contents"], QVariant(QVariantList()));
  EXPECT_EQ(Access::applicationVersion(record), "1.0");
}

// Versions are matched as text, not as numbers: "2.30" is refused although it equals 2.3 as a
// number, and so is an empty version.
TEST(VersionChain, UnknownVersionsAreRefused) {
  for (const char* version : {"1.0", "2.4", "3.0", "9", "", "2.30"}) {
    SCOPED_TRACE(version);
    PrivateContainer record;
    // Set beforehand so that the IsFresh check below proves a reset: a reader that returned early
    // and left the record alone would still show this name.
    Access::name(record) = "before";
    QVariantMap map;
    qztest::LogCapture log;
    EXPECT_FALSE(ReadText(record, ContainerDocument(version, "[]"), map));
    EXPECT_EQ(Messages(log), std::vector<std::string>{
                                 "PrivateContainer::fromVariantMap invalid streaming version"});
    EXPECT_TRUE(IsFresh(record));
  }
  PrivateContainer record;
  QVariantMap map = FromJson(ContainerDocument("2.3", "[]"));
  // A missing version is reported differently from an unknown one: the log names the key and does
  // not speak of an invalid version.
  map.remove("ver");
  qztest::LogCapture log;
  EXPECT_FALSE(tasktest::Read(record, map));
  EXPECT_EQ(Messages(log), std::vector<std::string>{"GET_VAR_MAP_VALUE missing key ver"});
}

// Each case makes one change to a valid 2.3 document with a single camera, then expects the
// reading to fail with exactly the listed lines. Faults inside "revinfo" or "securitydescriptor"
// log two lines, first the missing key and then the part it made invalid.
TEST(VersionChain, ReadingFailuresOfTheCurrentForm) {
  using Change = std::function<void(QVariantMap&)>;
  const auto remove = [](const char* key) {
    return Change([key](QVariantMap& map) { map.remove(key); });
  };
  const auto set = [](const char* key, QVariant value) {
    return Change([key, value](QVariantMap& map) { map[key] = value; });
  };
  // The nested map is a copy, so it is taken out, changed and stored again; removing the key from
  // the temporary alone would leave the document valid.
  const auto inRevision = [](const char* key) {
    return Change([key](QVariantMap& map) {
      QVariantMap revision = map["revinfo"].toMap();
      revision.remove(key);
      map["revinfo"] = revision;
    });
  };
  // Applies a change to the first content and stores it as the only one, so the document must have
  // at least one content.
  const auto inContent = [](std::function<void(QVariantMap&)> change) {
    return Change([change](QVariantMap& map) {
      QVariantMap content = map["contents"].toList()[0].toMap();
      change(content);
      map["contents"] = QVariantList{content};
    });
  };
  const std::string missing = "GET_VAR_MAP_VALUE missing key ";
  struct Case {
    const char* name;
    Change change;
    std::vector<std::string> lines;
  } cases[] = {
      {"type", remove("type"), {missing + "type"}},
      {"other type", set("type", "folder"), {"PrivateContainer::fromVariantMap unknown type"}},
      {"revinfo", remove("revinfo"), {missing + "revinfo"}},
      {"revinfo id",
       inRevision("id"),
       {missing + "id", "PrivateContainer::fromVariantMap invalid folder revision information"}},
      {"revinfo save user",
       inRevision("saveuser"),
       {missing + "saveuser",
        "PrivateContainer::fromVariantMap invalid folder revision information"}},
      {"name", remove("name"), {missing + "name"}},
      {"desc", remove("desc"), {missing + "desc"}},
      {"tags", remove("tags"), {missing + "tags"}},
      {"apptype", remove("apptype"), {missing + "apptype"}},
      {"appver", remove("appver"), {missing + "appver"}},
      {"creationuser", remove("creationuser"), {missing + "creationuser"}},
      {"creationdate", remove("creationdate"), {"GET_VAR_MAP_VALUE missing key creationdate"}},
      {"creationdate unreadable", set("creationdate", "soon"), {}},
      {"securitydescriptor", remove("securitydescriptor"), {missing + "securitydescriptor"}},
      {"securitydescriptor rw",
       set("securitydescriptor", QVariantMap{{"r", QStringList()}}),
       {missing + "rw", "PrivateContainer::fromVariantMap invalid security descriptor"}},
      {"contents", remove("contents"), {missing + "contents"}},
      {"content type", inContent([](QVariantMap& c) { c.remove("type"); }), {missing + "type"}},
      {"content data", inContent([](QVariantMap& c) { c.remove("data"); }), {missing + "data"}},
      {"content revinfo",
       inContent([](QVariantMap& c) { c.remove("revinfo"); }),
       {missing + "revinfo"}},
      {"content revinfo rev",
       inContent([](QVariantMap& c) {
         // Leaves out "rev". Unlike the container's own revision information, this one logs no
         // line for the missing key, only the line about the content.
         c["revinfo"] = QVariantMap{{"id", "x"}, {"uncommitedmod", false}};
       }),
       {"PrivateContainer::fromVariantMap invalid content revision information"}},
      {"session containers", set("type", "session"), {missing + "containers"}},
      // Several faults: the first in the order of the checks is reported.
      {"name and contents",
       [](QVariantMap& map) {
         map.remove("contents");
         map.remove("name");
       },
       {missing + "name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, because both the change and the reading may modify the map.
    QVariantMap map = FromJson(ContainerDocument("2.3", "[" + Content("camera", "{}") + "]"));
    c.change(map);
    PrivateContainer record;
    qztest::LogCapture log;
    EXPECT_FALSE(tasktest::Read(record, map));
    // An empty list is a demand too: the unreadable creation date has to fail without logging
    // anything.
    EXPECT_EQ(Messages(log), c.lines);
    EXPECT_TRUE(IsFresh(record));
  }
}

// Without teams the creator u1 gets rights 2. As soon as a team is listed, the teams get 2 and the
// creator's own rights are 0. Repeated names count once, at their first place: B, A, B is listed
// as B, A.
TEST(VersionChain, TeamsOfTheOlderFormGiveFullRights) {
  struct Case {
    const char* teams;
    int creatorRights;
    int teamRights;
    QStringList listed;
  } cases[] = {
      {"[]", 2, 0, {}}, {R"(["A","B"])", 0, 2, {"A", "B"}}, {R"(["B","A","B"])", 0, 2, {"B", "A"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.teams);
    QVariantMap map =
        FromJson(ContainerDocument("2.3", "[]", std::string(R"("teams":)") + c.teams));
    // The built document carries a security descriptor; taking it out leaves "teams" as the source
    // of the rights.
    map.remove("securitydescriptor");
    PrivateContainer record;
    ASSERT_TRUE(tasktest::Read(record, map));
    EXPECT_EQ(record.getSecurityDescriptor().getUserAccessRights("u1"), c.creatorRights);
    EXPECT_EQ(record.getSecurityDescriptor().getTeamAccessRights("A"), c.teamRights);
    EXPECT_EQ(record.getSecurityDescriptor().getTeams(), c.listed);
  }
}

TEST(VersionChain, WideTeamsOfTheOlderForm) {
  // Giving each team its rights in turn searches the writers once per team:
  // minutes for a list like this one.
  QStringList teams;
  // Gives 0 to 399999 and then 0 to 99999 again, so 100000 of the 500000 names are duplicates and
  // 400000 different ones remain.
  for (int i = 0; i < 500000; ++i) teams.append(QString::number(i % 400000));
  QVariantMap map = FromJson(ContainerDocument("2.3", "[]"));
  map.remove("securitydescriptor");
  map["teams"] = teams;
  PrivateContainer record;
  ASSERT_TRUE(tasktest::Read(record, map));
  const QStringList listed = record.getSecurityDescriptor().getTeams();
  // Stops the test on a wrong size, because front() and back() below need a list that is not
  // empty.
  ASSERT_EQ(listed.size(), 400000);
  EXPECT_EQ(listed.front(), "0");
  EXPECT_EQ(listed.back(), "399999");
  EXPECT_EQ(record.getSecurityDescriptor().getTeamAccessRights("123456"), 2);
}

// One bad sub-container fails the whole session, even though the one before it is valid, and
// nothing of the good one stays in the record.
TEST(VersionChain, SessionFailsWithItsSubContainer) {
  const std::string good = ContainerDocument("2.3", "[]");
  const std::string bad = ContainerDocument("9", "[]");
  std::string session =
      ContainerDocument("2.2", "[]", R"("containers":[)" + good + "," + bad + "]");
  // Turns the built container into a session. The searched text is 18 characters long, and find()
  // stops at the first match, which has to be the outer document's type and not that of a
  // sub-container. A text that is not found would make replace() throw.
  session.replace(session.find(R"("type":"container")"), 18, R"("type":"session")");
  PrivateContainer record;
  QVariantMap map;
  qztest::LogCapture log;
  // The sub-container logs its own reason first, then the session adds the line about its content.
  EXPECT_FALSE(ReadText(record, session, map));
  EXPECT_EQ(Messages(log),
            (std::vector<std::string>{"PrivateContainer::fromVariantMap invalid streaming version",
                                      "PrivateContainer::fromVariantMap invalid folder content"}));
  EXPECT_TRUE(IsFresh(record));

  // Each sub-container patches its own version.
  session.replace(session.find(R"("ver":"9")"), 9, R"("ver":"0")");
  // Reuses the record and map of the failed reading. The session now starts at 2.2, its first
  // sub-container at 2.3 and its second at 0.
  ASSERT_TRUE(ReadText(record, session, map));
  ASSERT_EQ(Access::containers(record).size(), 2u);
  // Only the second sub-container went through the steps from 0, so only its application version
  // became "1.0"; its neighbour keeps "1".
  EXPECT_EQ(Access::applicationVersion(Access::containers(record)[1]), "1.0");
  EXPECT_EQ(Access::applicationVersion(Access::containers(record)[0]), "1");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

/// Reads the document in this process with only half a gigabyte more
/// address space than the process holds now, and ends it: 0 when the
/// reading failed cleanly, 1 when it read, 2 when no limit could be set.
[[noreturn]] void ReadWithLittleMemoryAndExit(QVariantMap& map) {
  // Zero stands for an unknown size and leads to exit code 2 below. The first number in statm is
  // the size of the process's address space in pages, hence the multiplication by the page size.
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // 1 << 29 bytes are 512 MiB. Starting from the present size keeps the allowance for the reading
  // the same, however large the process and the parsed map already are.
  const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t(1) << 29);
  const rlimit addressSpace{limit, limit};
  if (pages == 0 || setrlimit(RLIMIT_AS, &addressSpace) != 0) std::_Exit(2);
  // Made after the limit is set, so the memory of the record itself counts against the allowance
  // too.
  PrivateContainer record;
  // A reading that fails but leaves something in the record also gives 1. _Exit ends the process
  // at once, without exit handlers or static destructors, which belong to the test program and not
  // to this child.
  std::_Exit(tasktest::Read(record, map) || !IsFresh(record) ? 1 : 0);
}

} // namespace

#endif

TEST(VersionChain, ASessionAllocatesOnlyWhatItsDocumentsHold) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers keep address space of their own";
#else
  // Six megabytes of text that name 3,000,000 sub-containers, none of them a
  // document: a record made ready for each would take over a gigabyte.
  std::string zeros = "[0";
  // The first zero is already in the text, so the loop adds 2,999,999 more. Each takes two
  // characters, a comma and a digit.
  for (int i = 1; i < 3000000; ++i) zeros += ",0";
  zeros += "]";
  std::string session = ContainerDocument("2.3", "[]", R"("containers":)" + zeros);
  session.replace(session.find(R"("type":"container")"), 18, R"("type":"session")");
  QVariantMap map = FromJson(session);
  // The statement runs in a child process, so the lowered limit ends with it and does not reach
  // later tests. The map is parsed before the limit is measured; only what the reading adds has to
  // fit into the half gigabyte.
  EXPECT_EXIT(ReadWithLittleMemoryAndExit(map), ::testing::ExitedWithCode(0), "");
#endif
}

// A raster named "1" takes the name of the built-in picture, and other names stay. Two annotations
// share the same views, which makes four uses of the default but one stored resource. The view
// without rasters is there to show that the step passes over it.
TEST(VersionChain, RasterAnnotationsTakeTheDefaultPictureOnce) {
  const std::string views = R"({"annotationViews":[{"rasterannotations":[{"rastername":"1"},)"
                            R"({"rastername":"own.png"},{"rastername":"1"}]},{"other":1}]})";
  const std::string contents = "[" + Content("annotation", views) + "," +
                               Content("annotation", views, "K2") + "," +
                               Content("annotation", "{}", "K3") + "]";
  PrivateContainer record;
  QVariantMap map;
  ASSERT_TRUE(ReadText(record, ContainerDocument("0", contents), map));
  const QString name = QString::fromLatin1(kv::asset::kDefaultRasterPictureName);
  const QVariantList rasters =
      ContentData(record, 1)["annotationViews"].toList()[0].toMap()["rasterannotations"].toList();
  // Stops here on a wrong size, since the lines below index the list.
  ASSERT_EQ(rasters.size(), 3);
  EXPECT_EQ(rasters[0].toMap()["rastername"], QVariant(name));
  EXPECT_EQ(rasters[1].toMap()["rastername"], QVariant(QString("own.png")));
  EXPECT_EQ(rasters[2].toMap()["rastername"], QVariant(name));
  // An annotation without views gets an empty list of them.
  EXPECT_EQ(ContentData(record, 2)["annotationViews"], QVariant(QVariantList()));

  const kv::asset::tResourceMap& resources = Access::resources(record);
  ASSERT_EQ(resources.size(), 1u);
  // The record holds the bytes of a PNG file, not base64 text, so they can be decoded directly.
  const QByteArray& png = resources.begin()->second;
  EXPECT_EQ(resources.begin()->first, name.toLatin1());
  QImage picture;
  ASSERT_TRUE(picture.loadFromData(png, "PNG"));
  EXPECT_EQ(picture.size(), QSize(128, 128));
  EXPECT_EQ(picture.format(), QImage::Format_Indexed8);

  // A resource of that name that is already text stays as it was.
  ASSERT_TRUE(ReadText(
      record,
      ContainerDocument("0", contents, R"("resources":{")" + name.toStdString() + R"(":"b3du"})"),
      map));
  // The document gives this resource as base64 text. It is decoded into the record, and the
  // built-in picture does not replace it although the rasters refer to that name.
  EXPECT_EQ(Access::resources(record).begin()->second, "own");

  // A view that is not a map makes the step fail; the map keeps its version.
  qztest::LogCapture log;
  EXPECT_FALSE(ReadText(
      record,
      ContainerDocument("0", "[" + Content("annotation", R"({"annotationViews":[1]})") + "]"),
      map));
  EXPECT_EQ(Messages(log),
            std::vector<std::string>{
                "PrivateContainer::fromVariantMap fail to patch asset from 0 to 0.1"});
  // The version moves on only after a step succeeds, so a document that fails in its first step
  // still says 0.
  EXPECT_EQ(map["ver"], QVariant(QString("0")));
}

// Each case fails in one step of the chain. The version left in the map is the one that step
// started from, which need not be the stored one: the 0.1 camera passes the earlier steps, fails
// from 2.0 to 2.1 and leaves "2.0".
TEST(VersionChain, StepFailuresKeepTheLastVersionReached) {
  struct Case {
    const char* name;
    std::string document;
    const char* removedKey; // taken out of the document first, or null
    const char* line;
    const char* versionLeft;
  } cases[] = {
      {"0 without contents", ContainerDocument("0", "[]"), "contents",
       "PrivateContainer::fromVariantMap fail to patch asset from 0 to 0.1", "0"},
      {"0 with null contents", ContainerDocument("0", "null"), nullptr,
       "PrivateContainer::fromVariantMap fail to patch asset from 0 to 0.1", "0"},
      {"0.1 camera without thumbnail",
       ContainerDocument("0.1", "[" + Content("camera", "{}") + "]"), nullptr,
       "PrivateContainer::fromVariantMap fail to patch asset from 2.0 to 2.1", "2.0"},
      {"2.0 camera without thumbnail",
       ContainerDocument("2.0", "[" + Content("camera", "{}") + "]"), nullptr,
       "PrivateContainer::fromVariantMap fail to patch asset from 2.0 to 2.1", "2.0"},
      {"2.0 camera with a number for thumbnail",
       ContainerDocument("2.0", "[" + Content("camera", R"({"thumbnail":5})") + "]"), nullptr,
       "PrivateContainer::fromVariantMap fail to patch asset from 2.0 to 2.1", "2.0"},
      {"2.0 drawing without primitives",
       ContainerDocument("2.0", "[" + Content("drawing", "{}") + "]"), nullptr,
       "PrivateContainer::fromVariantMap fail to patch asset from 2.0 to 2.1", "2.0"},
      {"2.1 layer without filter set", ContainerDocument("2.1", "[" + Content("layer", "{}") + "]"),
       nullptr, "PrivateContainer::fromVariantMap fail to patch asset from 2.1 to 2.2", "2.1"},
      {"2.1 value filter with a text for inverted",
       ContainerDocument("2.1", "[" +
                                    Content("layer",
                                            R"({"filterset":{"filters":[{"type":6,"inverted":"no",)"
                                            R"("buildid":"B","data":["A"]}]}})") +
                                    "]"),
       nullptr, "PrivateContainer::fromVariantMap fail to patch asset from 2.1 to 2.2", "2.1"},
      {"2.2 export bucket filters not a list",
       ContainerDocument("2.2",
                         "[" + Content("exportBucket", R"({"filterset":{"filters":{}}})") + "]"),
       nullptr, "PrivateContainer::fromVariantMap fail to patch asset from 2.2 to 2.3", "2.2"},
      {"2.2 set member that is not a map",
       ContainerDocument(
           "2.2", "[" +
                      Content("layer", R"({"filterset":{"filters":[{"type":3,"filterVersion":3,)"
                                       R"("settype":2,"filters":[{},"x"]}]}})") +
                      "]"),
       nullptr, "PrivateContainer::fromVariantMap fail to patch asset from 2.2 to 2.3", "2.2"},
      {"2.2 range filter data not a list",
       ContainerDocument(
           "2.2",
           "[" + Content("layer", R"({"filterset":{"filters":[{"type":8,"data":{}}]}})") + "]"),
       nullptr, "PrivateContainer::fromVariantMap fail to patch asset from 2.2 to 2.3", "2.2"},
      {"2.1 content that is not a map", ContainerDocument("2.1", "[3]"), nullptr,
       "PrivateContainer::fromVariantMap fail to patch asset from 2.1 to 2.2", "2.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateContainer record;
    QVariantMap map;
    qztest::LogCapture log;
    // Kept beside the map that is read, because the reading patches that map and the contents are
    // compared with the stored ones afterwards.
    QVariantMap original = FromJson(c.document);
    if (c.removedKey) original.remove(c.removedKey);
    map = original;
    EXPECT_FALSE(tasktest::Read(record, map));
    // Exactly one line: a failing step ends the chain, and later steps neither run nor log.
    EXPECT_EQ(Messages(log), std::vector<std::string>{c.line});
    EXPECT_EQ(map["ver"], QVariant(QString(c.versionLeft)));
    // A failed step must not leave half-patched contents behind. Where the key was removed,
    // operator[] gives an invalid variant on both sides, so the comparison holds there as well.
    EXPECT_EQ(map["contents"], original["contents"]);
    EXPECT_TRUE(IsFresh(record));
  }
}

// Pictures embedded as base64 leave the contents and become resources, and the contents keep only
// their ids. The primitive of type Image without a picture stays as it is and gets no resource id.
TEST(VersionChain, ThumbnailsAndPicturesMoveIntoResources) {
  const std::string drawing =
      R"({"primitives":[{"type":"Image","image":"aGVsbG8="},{"type":"Rect"},)"
      R"({"type":"Image","image":"aGVsbG8="},{"type":"Image"}]})";
  // A stored revision id may hold a "/".
  const std::string camera =
      R"({"type":"camera","revinfo":{"id":"ab/cd","rev":"r","uncommitedmod":false},)"
      R"("data":{"thumbnail":"VEhVTUI=","name":"c"}})";
  const std::string contents = "[" + camera + "," + Content("drawing", drawing, "K2") + "]";
  PrivateContainer record;
  QVariantMap map;
  ASSERT_TRUE(ReadText(record, ContainerDocument("2.0", contents), map));

  // The thumbnail's id is made from the content's revision id, here "ab/cd", with the slash kept.
  // The old "thumbnail" key is gone and "name" is untouched.
  EXPECT_EQ(ToJson(ContentData(record, 0)), R"({"name":"c","thumbnailId":"thumb_ab/cd.png"})");
  // The name depends on the picture alone, so the two equal images get the same name and share one
  // resource.
  const QString imageName = QStringLiteral("img_cNst+Xs+iMZsUO+d+Y3FHeSRzH0IAAAA.png");
  EXPECT_EQ(kv::asset::ImageResourceName("aGVsbG8="), imageName);
  const QVariantList primitives = ContentData(record, 1)["primitives"].toList();
  EXPECT_EQ(ToJson(primitives),
            R"([{"resourceid":"img_cNst+Xs+iMZsUO+d+Y3FHeSRzH0IAAAA.png","type":"Image"},)"
            R"({"type":"Rect"},)"
            R"({"resourceid":"img_cNst+Xs+iMZsUO+d+Y3FHeSRzH0IAAAA.png","type":"Image"},)"
            R"({"type":"Image"}])");
  // Two entries for three embedded pictures: the thumbnail and the image that occurs twice. The
  // values are the decoded bytes.
  const kv::asset::tResourceMap expected{{"thumb_ab/cd.png", "THUMB"},
                                         {imageName.toLatin1(), "hello"}};
  EXPECT_EQ(Access::resources(record), expected);
}

// A filter of type 6 is wrapped in a set that holds the filter itself and one of type 10 on the
// same attribute. The same input gives different sets by content type: for the layer the set is
// inverted, has operator 2 and an active second member; for the color bucket it is not inverted,
// has operator 0 and an inactive one.
TEST(VersionChain, ValueFiltersBecomeSetsOfTwoThroughFilterForm4) {
  const std::string contents =
      "[" + Content("layer", kLayerFilter) + "," + Content("colorBucket", kLayerFilter, "K2") + "]";
  PrivateContainer record;
  QVariantMap map;
  ASSERT_TRUE(ReadText(record, ContainerDocument("2.1", contents), map));
  // The original filter as first member: its attribute, values and "inverted" are as stored, with
  // the defaults for "active", "operator" and "filterVersion" added. Expected texts list their
  // keys alphabetically, the order in which a QVariantMap keeps them.
  const std::string valueMember =
      R"({"active":true,"buildid":"B","data":["A","v1","v2"],"filterVersion":4,)"
      R"("inverted":false,"operator":0,"type":6})";
  // The end of the outer filter set, which also gets defaults for the fields it was stored
  // without.
  const std::string setDefaults = R"("inverted":false,"operator":0,"settype":1,"type":3})";
  // The flag after the attribute in the set's "data" is true for the layer and false for the
  // bucket below, the same as the set's own "inverted". No dictionary is given here, so the stored
  // values follow it unchanged.
  EXPECT_EQ(
      ToJson(ContentData(record, 0)),
      R"({"filterset":{"active":true,"buildid":"","data":null,"filterVersion":4,"filters":[)"
      R"({"active":true,"buildid":"B","data":["A",true,"v1","v2"],"filterVersion":4,"filters":[)" +
          valueMember +
          R"(,{"active":true,"buildid":"B","data":["A"],"filterVersion":4,"inverted":true,"operator":0,"type":10}],)"
          R"("inverted":true,"operator":2,"settype":2,"type":3}],)" +
          setDefaults + "}");
  EXPECT_EQ(
      ToJson(ContentData(record, 1)),
      R"({"filterset":{"active":true,"buildid":"","data":null,"filterVersion":4,"filters":[)"
      R"({"active":true,"buildid":"B","data":["A",false,"v1","v2"],"filterVersion":4,"filters":[)" +
          valueMember +
          R"(,{"active":false,"buildid":"B","data":["A"],"filterVersion":4,"inverted":true,"operator":0,"type":10}],)"
          R"("inverted":false,"operator":0,"settype":2,"type":3}],)" +
          setDefaults + "}");
}

TEST(VersionChain, DictionaryGivesTheOtherValuesOfInvertedFilters) {
  tasktest::TestDictionary dictionary;
  // "v1" is listed twice on purpose, because each filter value takes out one occurrence. Filtering
  // v1 and v2 leaves v0, v3 and the second v1; filtering v1 three times removes both and leaves
  // v0, v2, v3, the third finding nothing to remove.
  dictionary.add("A", {"v0", "v1", "v2", "v3", "v1"});
  const std::string twice = R"({"filterset":{"filters":[{"type":6,"inverted":false,"buildid":"B",)"
                            R"("data":["A","v1","v1","v1"]}]}})";
  const std::string contents =
      "[" + Content("layer", kLayerFilter) + "," + Content("colorBucket", kLayerFilter, "K2") +
      "," + Content("layer", twice, "K3") + "," + Content("exportBucket", kLayerFilter, "K4") + "]";
  struct Case {
    // Null stands for reading without a dictionary; the inverted sets then keep the filter's own
    // values.
    const kv::client::AttributesDictionnaryInterface* dictionary;
    // The expected "data" of the set in each content, in the order of the contents. The two
    // buckets are not inverted, so theirs is the same with and without a dictionary.
    std::vector<std::string> setData; // per content
  } cases[] = {
      {&dictionary,
       {R"(["A",true,"v0","v3","v1"])", R"(["A",false,"v1","v2"])", R"(["A",true,"v0","v2","v3"])",
        R"(["A",false,"v1","v2"])"}},
      {nullptr,
       {R"(["A",true,"v1","v2"])", R"(["A",false,"v1","v2"])", R"(["A",true,"v1","v1","v1"])",
        R"(["A",false,"v1","v2"])"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dictionary ? "with a dictionary" : "without");
    PrivateContainer record;
    QVariantMap map;
    ASSERT_TRUE(ReadText(record, ContainerDocument("2.1", contents), map, c.dictionary));
    for (std::size_t i = 0; i < c.setData.size(); ++i) {
      const QVariantMap set =
          ContentData(record, i)["filterset"].toMap()["filters"].toList()[0].toMap();
      EXPECT_EQ(ToJson(set["data"]), c.setData[i]) << i;
    }
  }
}

// The step to filter form 4, one filter per rule. A range (type 8) in form 3 with four numbers
// gets them grouped with a flag, and what follows is dropped; with three numbers, or already in
// form 4, its data stays. A set with settype 2 loses its first member and becomes inverted, and
// the others get operator 0, even over a stored 5. A set with settype 1 keeps its three members.
// The last filter only gets the new version.
TEST(VersionChain, FilterForm4Restructuring) {
  const std::string filters =
      R"({"filterset":{"filters":[)"
      R"({"type":8,"filterVersion":3,"data":["attr","integer",1,2,3,4,"dropped"]},)"
      R"({"type":8,"filterVersion":3,"data":["attr","integer",1,2,3]},)"
      R"({"type":8,"filterVersion":4,"data":["attr","integer",1,2,3,4]},)"
      R"({"type":3,"filterVersion":3,"settype":2,"filters":[{"n":1},{"n":2},{"n":3,"operator":5}]},)"
      R"({"type":3,"filterVersion":3,"settype":1,"filters":[{"n":1},{"n":2},{"n":3}]},)"
      R"({"type":6,"filterVersion":3,"data":[],"inverted":false,"buildid":""}]}})";
  PrivateContainer record;
  QVariantMap map;
  ASSERT_TRUE(
      ReadText(record, ContainerDocument("2.2", "[" + Content("layer", filters) + "]"), map));
  const QVariantList read = ContentData(record, 0)["filterset"].toMap()["filters"].toList();
  // The loop below indexes six entries, so a wrong size has to stop the test first.
  ASSERT_EQ(read.size(), 6);
  const char* const expected[] = {
      R"({"data":["attr","integer",[[1,2,3,4,true]]],"filterVersion":4,"type":8})",
      R"({"data":["attr","integer",1,2,3],"filterVersion":4,"type":8})",
      R"({"data":["attr","integer",1,2,3,4],"filterVersion":4,"type":8})",
      R"({"filterVersion":4,"filters":[{"filterVersion":4,"n":2,"operator":0},{"filterVersion":4,"n":3,"operator":0}],)"
      R"("inverted":true,"settype":2,"type":3})",
      R"({"filterVersion":4,"filters":[{"filterVersion":4,"n":1},{"filterVersion":4,"n":2},{"filterVersion":4,"n":3}],)"
      R"("settype":1,"type":3})",
      R"({"buildid":"","data":[],"filterVersion":4,"inverted":false,"type":6})",
  };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ToJson(read[i]), expected[i]) << i;
}

TEST(VersionChain, WideFilterValuesAgainstAWideDictionary) {
  // Removing each filter value from the known values one by one would take
  // a quadratic time here.
  QStringList known;
  std::string values;
  for (int i = 0; i < 100000; ++i) known.append(QString::number(i));
  // The filter takes the even numbers, half of the known values, so the 50000 odd ones should
  // remain.
  for (int i = 0; i < 100000; i += 2) values += ",\"" + std::to_string(i) + "\"";
  tasktest::TestDictionary dictionary;
  dictionary.add("A", known);
  const std::string layer =
      R"({"filterset":{"filters":[{"type":6,"inverted":false,"buildid":"B","data":["A")" + values +
      "]}]}}";
  PrivateContainer record;
  QVariantMap map;
  ASSERT_TRUE(ReadText(record, ContainerDocument("2.1", "[" + Content("layer", layer) + "]"), map,
                       &dictionary));
  const QVariantList data =
      ContentData(record, 0)["filterset"].toMap()["filters"].toList()[0].toMap()["data"].toList();
  // Two entries come before the values, the attribute and the flag, so the values start at index
  // 2.
  ASSERT_EQ(data.size(), 2 + 50000);
  // First and last odd number: the remaining values keep the order of the dictionary.
  EXPECT_EQ(data[2], QVariant(QString("1")));
  EXPECT_EQ(data.last(), QVariant(QString("99999")));
}

namespace {

/// A 2.0 document with every content kind that the chain patches.
std::string EveryPatchedKind() {
  const std::string camera =
      R"({"type":"camera","revinfo":{"id":"K1","rev":"r","uncommitedmod":false},)"
      R"("data":{"thumbnail":"VEhVTUI="}})";
  const std::string drawing =
      R"({"primitives":[{"type":"Image","image":"aGVsbG8="},{"type":"Text"}]})";
  // Filters of types 6, 8 and 10, stored without "filterVersion". The layer and both buckets share
  // them, so the filter steps meet the same input under three content types.
  const std::string filters = R"({"filterset":{"filters":[)"
                              R"({"type":6,"inverted":true,"buildid":"B","data":["A","v"]},)"
                              R"({"type":8,"data":["r","real",0,1,2,3]},)"
                              R"({"type":10,"data":["A"]}]}})";
  // The document brings a resource "x" of its own, so the pictures moved out of the contents have
  // to be added next to it and not replace it.
  return ContainerDocument("2.0",
                           "[" + camera + "," + Content("drawing", drawing, "K2") + "," +
                               Content("layer", filters, "K3") + "," +
                               Content("colorBucket", filters, "K4") + "," +
                               Content("exportBucket", filters, "K5") + "," +
                               Content("annotation", R"({"annotationViews":[]})", "K6") + "]",
                           R"("resources":{"x":"eHl6"})");
}

} // namespace

TEST(VersionChain, DocumentCutAtEveryLengthEndsCleanly) {
  const std::string text = EveryPatchedKind();
  // The bound is inclusive: the last round reads the whole text, the only length at which the
  // reading may succeed.
  for (std::size_t length = 0; length <= text.size(); ++length) {
    QVariantMap map;
    // A cut that does not parse is skipped; one that does still has to be refused by the reader
    // unless it is complete.
    if (!qz::json::Json2Qt::Convert(text.data(), length, map)) continue;
    PrivateContainer record;
    const bool read = tasktest::Read(record, map);
    EXPECT_EQ(read, length == text.size()) << length;
    if (read) {
      QVariantMap written;
      record.toVariantMap(written, false);
      EXPECT_EQ(written["ver"], QVariant(QString("2.3")));
      // The stored "x", the camera's thumbnail and the drawing's image.
      EXPECT_EQ(Access::resources(record).size(), 3u);
    }
  }
}

// The same text is read once through system variants and once through Qt variants, and both
// records must come out equal. The text starts at 2.0, so both ways have to patch it.
TEST(VersionChain, SystemVariantDocumentsGoThroughTheChain) {
  const std::string text = EveryPatchedKind();
  qz::qzVariant::qzVariantMapImpl document;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(text.data(), text.size(), document));
  PrivateContainer fromSystem;
  ASSERT_TRUE(Access::fromVariantMap(fromSystem, document));
  PrivateContainer fromQt;
  QVariantMap map;
  ASSERT_TRUE(ReadText(fromQt, text, map));
  EXPECT_TRUE(fromSystem.compareWith(fromQt, false));
  EXPECT_EQ(Access::resources(fromSystem), Access::resources(fromQt));
}

namespace {

/// A step into a document: a key of a map or an index of a list.
struct Step {
  QString key;
  // Tells the two kinds of step apart: below zero the key counts, otherwise the index. The key
  // cannot decide this, since an empty text is a valid map key.
  int index = -1;
};
using Path = std::vector<Step>;

// Walks the tree depth first and records the path of each value before those of its members. The
// path is one shared buffer: each push is undone by a pop, so it leaves the call as it came in.
// The root is not recorded, as the first path already has one step.
void CollectPaths(const QVariant& value, Path& path, std::vector<Path>& paths) {
  if (value.userType() == QMetaType::QVariantMap) {
    const QVariantMap map = value.toMap();
    for (auto entry = map.constBegin(); entry != map.constEnd(); ++entry) {
      // Leaves the index at -1, which marks the step as a map key.
      path.push_back({entry.key()});
      paths.push_back(path);
      CollectPaths(entry.value(), path, paths);
      path.pop_back();
    }
  } else if (value.userType() == QMetaType::QVariantList) {
    const QVariantList list = value.toList();
    for (int i = 0; i < list.size(); ++i) {
      path.push_back({QString(), i});
      paths.push_back(path);
      CollectPaths(list[i], path, paths);
      path.pop_back();
    }
  }
}

// Returns a copy of the tree with the value at the path exchanged; the original stays as it was,
// so one document serves for all changes. The path must come from CollectPaths on the same tree,
// because list indices are not checked against the size.
QVariant Replaced(const QVariant& value, const Path& path, std::size_t depth,
                  const QVariant& replacement) {
  // The end of the path: the replacement goes in here, and the calls above rebuild the maps and
  // lists around it.
  if (depth == path.size()) return replacement;
  const Step& step = path[depth];
  if (step.index < 0) {
    QVariantMap map = value.toMap();
    map[step.key] = Replaced(map[step.key], path, depth + 1, replacement);
    return map;
  }
  QVariantList list = value.toList();
  list[step.index] = Replaced(list[step.index], path, depth + 1, replacement);
  return list;
}

} // namespace

TEST(VersionChain, EveryValueOfEveryKindIsReadSafely) {
  // Stored documents are outside input: any value may be of any kind. Each
  // one of the document, in turn, is given each other kind; the reading
  // answers without touching a value as what it is not (the sanitizers
  // watch), and a failed reading leaves an empty record.
  const std::string annotations = ContainerDocument(
      "0", "[" +
               Content("annotation", R"({"annotationViews":[{"rasterannotations":)"
                                     R"([{"rastername":"1"}]}]})") +
               "]");
  // Null, number, text, list and map. A value is also replaced by one of its own kind, which keeps
  // the kind but changes what it holds.
  const QVariant kinds[] = {QVariant(), QVariant(7), QVariant(QString("1")),
                            QVariant(QVariantList{1}), QVariant(QVariantMap{{"k", 1}})};
  // The second document starts at 0 and holds a raster annotation, so it runs the raster step that
  // a 2.0 document has already passed.
  for (const std::string& text : {EveryPatchedKind(), annotations}) {
    const QVariant document = FromJson(text);
    std::vector<Path> paths;
    Path path;
    CollectPaths(document, path, paths);
    for (const Path& changed : paths) {
      for (const QVariant& kind : kinds) {
        QVariantMap map = Replaced(document, changed, 0, kind).toMap();
        PrivateContainer record;
        // Some changes leave the document readable, so success is not judged; only a failure has a
        // fixed outcome to check.
        if (!tasktest::Read(record, map)) {
          EXPECT_TRUE(IsFresh(record));
        }
      }
    }
  }
}

TEST(VersionChain, ThreadsReadDocumentsAtOnce) {
  // The storage driver reads on its own thread while the GUI thread may read
  // a system-variant document: the shared pieces (the built-in picture, the
  // computer name, the blank records) are made once and only read after.
  const std::string text = ContainerDocument(
      "0", "[" +
               Content("annotation",
                       R"({"annotationViews":[{"rasterannotations":[{"rastername":"1"}]}]})") +
               "]");
  std::vector<std::thread> readers;
  // Atomic, because the four threads count their successful readings in it at once.
  std::atomic<int> read{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        QVariantMap map;
        // A failure ends the thread early instead of asserting inside it; the readings it did not
        // make are then missing from the total checked at the end.
        if (!qz::json::Json2Qt::Convert(text.data(), text.size(), map)) return;
        PrivateContainer record;
        if (!Access::readAndPatchVariantMap(record, map, nullptr)) return;
        // Exactly the built-in picture, which the raster named "1" brings into each record.
        if (Access::resources(record).size() != 1) return;
        // Made anew in each round: the computer name has to be there right after construction, in
        // whichever thread asks for it.
        kv::asset::ContainerInterface::ContainerRevisionInformation revision;
        if (revision.mLastSave.mComputerName.isEmpty()) return;
        ++read;
      }
    });
  }
  // The threads refer to the local text and counter, so they must have ended before the count is
  // read and the test returns.
  for (std::thread& reader : readers) reader.join();
  // Four threads with 20 readings each.
  EXPECT_EQ(read.load(), 80);
}
