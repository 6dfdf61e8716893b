/*
 * Checks the content factory through its static functions: which registrations it refuses and what
 * it logs, how single contents are created or built from a map, and how a private container's
 * records become a session or container. The registry outlives each test, so what a test registers
 * by hand it also unregisters by hand. Log expectations depend on where a capture is opened, since
 * setup calls may write lines of their own. Objects returned by the factory belong to the caller
 * and go straight into a unique_ptr.
 */
#include <TaskCore/Container.h>
#include <TaskCore/Content.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/Session.h>
#include <TaskCore/factory.h>

#include "DocumentTestSupport.h"
#include "QzLogCapture.h"
#include "TestContents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using kv::asset::Content;
using kv::asset::factory;
using tasktest::CameraContent;
using tasktest::LeafContent;
using tasktest::ListContent;

namespace {

// Stands for a creator that yields null, so the factory has no object to read a type name from.
Content* CreateNothing() { return nullptr; }
// Makes the same type as LeafContent::Create through a different function pointer. Registering it
// clashes on the type name, while unregistering it fails because this pointer was never accepted.
Content* CreateAnotherLeaf() { return new LeafContent; }

/// A content whose type the tests mark as ignored.
class IgnoredTypeContent : public Content {
public:
  // The string passed to the base is the type name, and it must match the one given to
  // RegisterContentToIgnore for the refusal case to trigger.
  IgnoredTypeContent() : Content("ignored") {}
  void toVariantMap(QVariantMap&) const override {}
  bool fromVariantMap(const QVariantMap&) override { return true; }
  void initializeWithServices(kv::client::ServicesInterface*) override {}
  void remapContentId(const tContentIdMap&) override {}
};
Content* CreateIgnoredType() { return new IgnoredTypeContent; }

struct LogLine {
  qz::qzLogType type;
  std::string message;
};

// Keeps the captured order, so comparing the result checks the number and sequence of lines as
// well as their text.
std::vector<LogLine> Lines(const qztest::LogCapture& capture) {
  std::vector<LogLine> lines;
  for (const qztest::CapturedLine& line : capture.lines()) lines.push_back({line.type, line.message});
  return lines;
}

// Vector comparison finds this by argument-dependent lookup, so it has to stay in the same
// namespace as LogLine.
bool operator==(const LogLine& a, const LogLine& b) {
  return a.type == b.type && a.message == b.message;
}

// GoogleTest picks this up by name and argument type, giving readable lines in a failure instead
// of raw bytes.
void PrintTo(const LogLine& line, std::ostream* out) { *out << line.type << " " << line.message; }

} // namespace

// Every refusal of the registry writes its line and leaves the registry as
// it was: after each case the leaf type is registered (and only the leaf),
// "ignored" is the only ignored type.
TEST(ContentFactory, RegistryRefusalsAndTheirLines) {
  factory::RegisterContent(&LeafContent::Create);
  factory::RegisterContentToIgnore("ignored");
  struct Case {
    const char* name;
    std::function<void()> call;
    std::vector<LogLine> lines;
  } cases[] = {
      {"creator gives no sample", [] { factory::RegisterContent(&CreateNothing); },
       {{qz::CRITICAL, "Fail to register Content to factory"}}},
      {"registering an ignored type", [] { factory::RegisterContent(&CreateIgnoredType); },
       {{qz::CRITICAL, "Fail to register Content to factory, this content is already "
                       "registered as to ignore ignored"}}},
      {"registered twice, even by another creator",
       [] { factory::RegisterContent(&CreateAnotherLeaf); },
       {{qz::CRITICAL, "Content type testLeaf was registered several times"}}},
      {"unregistering a creator never registered",
       [] { factory::UnRegisterContent(&CreateAnotherLeaf); },
       {{qz::CRITICAL, "Fail to unregister Content from factory"}}},
      {"ignoring twice", [] { factory::RegisterContentToIgnore("ignored"); },
       {{qz::CRITICAL, "Content to ignore is already registered into factory ignored"}}},
      {"ignoring a registered type", [] { factory::RegisterContentToIgnore("testLeaf"); },
       {{qz::CRITICAL, "Content is already registered, it could not be ignored testLeaf"}}},
      {"un-ignoring a type not ignored", [] { factory::UnRegisterContentToIgnore("testLeaf"); },
       {{qz::CRITICAL, "Fail to unregister Content to ignore from factory testLeaf"}}},
      {"creating an unknown type",
       [] { EXPECT_EQ(factory::CreateContent("nosuch", "K"), nullptr); },
       {{qz::DEBUG, "Unknown Content type nosuch"}}},
      {"building an unknown type",
       [] { EXPECT_EQ(factory::BuildContent("nosuch", QVariantMap(), "K"), nullptr); },
       {{qz::DEBUG, "Unknown Content type nosuch"}}},
  };
  // The cases share one registry and run in order; a refusal that changed anything would show in
  // the probes of its own case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qztest::LogCapture capture;
    c.call();
    // Compared before the probes below, because their factory calls run under the same capture and
    // could add lines.
    EXPECT_EQ(Lines(capture), c.lines);
    const std::unique_ptr<Content> leaf(factory::CreateContent("testLeaf", "K"));
    EXPECT_TRUE(leaf && leaf->getTypeName() == "testLeaf");
    EXPECT_TRUE(factory::CouldIgnoreContent("ignored"));
    EXPECT_FALSE(factory::CouldIgnoreContent("testLeaf"));
    // Ignoring a type doesn't make it creatable: the request still gives null.
    EXPECT_EQ(factory::CreateContent("ignored", ""), nullptr);
  }
  factory::UnRegisterContent(&LeafContent::Create);
  factory::UnRegisterContentToIgnore("ignored");
  // Registered twice, unregistered once: gone.
  factory::RegisterContent(&ListContent::Create);
  // The second registration is refused rather than counted, so the single unregister that follows
  // is enough to remove the type.
  factory::RegisterContent(&ListContent::Create);
  factory::UnRegisterContent(&ListContent::Create);
  qztest::LogCapture capture;
  EXPECT_EQ(factory::CreateContent("testList", ""), nullptr);
  // Nothing is left to remove by now, so this call takes the failure path and logs it.
  factory::UnRegisterContent(&ListContent::Create);
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Fail to unregister Content from factory"));
}

TEST(ContentFactory, CreatedAndBuiltContents) {
  // Must be a named object: a temporary would end with this statement, before the factory calls
  // that rely on it.
  const tasktest::RegisteredTestContents types;
  const std::unique_ptr<Content> fresh(factory::CreateContent("testLeaf", ""));
  ASSERT_TRUE(fresh);
  // An empty id makes the factory supply one, 22 characters long; a non-empty id such as "given"
  // is kept as it is.
  EXPECT_EQ(fresh->getContentId().size(), 22);
  EXPECT_EQ(fresh->getContainer(), nullptr);
  // Out of any container, a content's record is its own id with a fresh
  // revision each time.
  const auto first = fresh->getContentRevisionInformation();
  const auto second = fresh->getContentRevisionInformation();
  EXPECT_EQ(first.mContentId, fresh->getContentId());
  EXPECT_NE(first.mRevision, second.mRevision);
  EXPECT_FALSE(first.mUncommitedModifications);

  const std::unique_ptr<Content> named(factory::CreateContent("testLeaf", "given"));
  EXPECT_EQ(named->getContentId(), "given");

  // A map the content refuses still gives the content, with the given id.
  const std::unique_ptr<Content> refused(factory::BuildContent("testLeaf", {{"pictures", "p"}}, "B1"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->getContentId(), "B1");
  // Refusal doesn't undo what was read: the plain string "p" has still become a one-item list.
  EXPECT_EQ(static_cast<LeafContent&>(*refused).mPictures, QStringList{"p"});
  const std::unique_ptr<Content> read(factory::BuildContent("testLeaf", {{"text", "t"}}, ""));
  EXPECT_EQ(static_cast<LeafContent&>(*read).mText, "t");
  EXPECT_EQ(read->getContentId().size(), 22);
}

TEST(ContentFactory, SetModifiedOutsideAContainerOnlySignals) {
  LeafContent leaf;
  int signalled = 0;
  // Without a receiver object the lambda runs directly during the emit, so the counter is up to
  // date once setModified returns.
  QObject::connect(&leaf, &Content::contentModified, [&signalled] { ++signalled; });
  leaf.setModified();
  EXPECT_EQ(signalled, 1);
  EXPECT_EQ(leaf.getContainer(), nullptr);
}

TEST(ContentFactory, BuildContainerByRecordKindAndContentTypes) {
  const tasktest::RegisteredTestContents types;
  factory::RegisterContentToIgnore("configuration");
  using tasktest::Access;

  kv::asset::PrivateContainer session;
  // This flag alone decides the kind built here: set, it gives a Session; the second record holder
  // leaves it alone and gives a Container.
  Access::isSession(session) = true;
  std::unique_ptr<kv::asset::ContainerInterface> built(factory::BuildContainer(session));
  ASSERT_TRUE(built);
  EXPECT_TRUE(qobject_cast<kv::asset::Session*>(built.get()));

  kv::asset::PrivateContainer task;
  Access::contents(task).push_back({"configuration", {}, {}, false});
  Access::contents(task).push_back({"testLeaf", {{"text", "kept"}}, {}, false});
  {
    qztest::LogCapture capture;
    built.reset(factory::BuildContainer(task));
    ASSERT_TRUE(built);
    EXPECT_TRUE(qobject_cast<kv::asset::Container*>(built.get()));
    // The ignored type is skipped without a word but the factory's own.
    EXPECT_FALSE(capture.has(qz::CRITICAL, "", "Missing factory"));
    // Index 1 is the leaf, as the ignored record keeps index 0. The record was pushed without an
    // explicit id, so the test reads it back from there.
    const auto id = Access::contents(task)[1].mRevisionInformation.mContentId;
    ASSERT_TRUE(built->getContent<LeafContent>(id));
    EXPECT_EQ(built->getContent<LeafContent>(id)->mText, "kept");
  }

  // Unlike an ignored type, an unknown one fails the whole build: the result is null even though
  // the leaf record is still valid.
  Access::contents(task).push_back({"unknownType", {}, {}, false});
  qztest::LogCapture capture;
  EXPECT_EQ(factory::BuildContainer(task), nullptr);
  EXPECT_EQ(capture.count("Missing factory for unknownType"), 1);
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Missing factory for unknownType"));
  factory::UnRegisterContentToIgnore("configuration");
}
