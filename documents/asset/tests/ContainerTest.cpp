/*
 * Exercises task containers and sessions through their public calls: change flags and signals,
 * ownership of contents, resources, aggregation walks, cloning, commits and write access. Contents
 * are mostly made on the heap and handed to a container on the stack, which deletes them at its
 * end. State without a setter is reached by writing a container to a PrivateContainer record,
 * editing the record through Access and reading it back. Tests that clone keep the test content
 * types registered meanwhile, and the one that registers services resets that process-wide pointer
 * before it ends.
 */
#include <TaskCore/Container.h>
#include <TaskCore/Content.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/factory.h>

#include "DocumentTestSupport.h"
#include "FakeServices.h"
#include "QzLogCapture.h"
#include "TestContents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using kv::asset::Container;
using kv::asset::ContainerInterface;
using kv::asset::Content;
using kv::asset::Session;
using tasktest::Access;
using tasktest::CameraContent;
using tasktest::LeafContent;
using tasktest::ListContent;
using kv::asset::factory;

namespace {

using tSignals = std::vector<std::string>;

/// Records, by name, the signals a document emits.
void Record(ContainerInterface& document, tSignals& emitted) {
  // The lambdas hold the vector by reference and have no receiver object, so a connection lasts as
  // long as the document does; the vector has to be alive whenever the document emits.
  QObject::connect(&document, &ContainerInterface::containerModified,
                   [&emitted] { emitted.push_back("containerModified"); });
  QObject::connect(&document, &ContainerInterface::revisionChanged,
                   [&emitted] { emitted.push_back("revisionChanged"); });
  QObject::connect(&document, &ContainerInterface::nameChanged,
                   [&emitted] { emitted.push_back("nameChanged"); });
  // The three list signals exist on sessions alone. For a task container the cast gives null and
  // just the signals above are recorded.
  if (auto* session = qobject_cast<Session*>(&document)) {
    QObject::connect(session, &Session::containerAdded,
                     [&emitted] { emitted.push_back("containerAdded"); });
    QObject::connect(session, &Session::containerRemoved,
                     [&emitted] { emitted.push_back("containerRemoved"); });
    QObject::connect(session, &Session::containerMoved,
                     [&emitted] { emitted.push_back("containerMoved"); });
  }
}

// The three change questions a document answers, taken together so that one comparison covers them
// and a failure prints them side by side.
struct Flags {
  bool unsaved;
  bool uncommitted;
  bool needSize;
};

// EXPECT_EQ needs this operator, as an aggregate has no comparison of its own.
bool operator==(const Flags& a, const Flags& b) {
  return a.unsaved == b.unsaved && a.uncommitted == b.uncommitted && a.needSize == b.needSize;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Flags;
// without it a failure would print raw bytes.
void PrintTo(const Flags& f, std::ostream* out) {
  *out << "{unsaved " << f.unsaved << ", uncommitted " << f.uncommitted << ", need size "
       << f.needSize << "}";
}

Flags FlagsOf(const ContainerInterface& document) {
  // The order follows the fields of Flags. All three are bool, so swapping two would still
  // compile.
  return {document.hasUnsavedModifications(), document.hasUncommitedModifications(),
          document.needToUpdateSize()};
}

/// A session of two task containers; the first holds a leaf that shows the
/// resource "pic", beside the resource "orphan" that nothing shows. Every
/// flag starts cleared.
struct Documents {
  // The session deletes the containers it holds when it ends, and first deletes the leaf. The
  // three pointers below are plain views that own nothing, and an event may leave one dangling.
  Session session;
  Container* first = new Container;
  Container* second = new Container;
  LeafContent* leaf = new LeafContent;

  Documents() {
    leaf->mPictures = QStringList{"pic"};
    first->addContent(leaf, nullptr, false);
    first->addResource("pic", "P");
    first->addResource("orphan", "O");
    session.addContainer(first, -1);
    session.addContainer(second, -1);
    for (ContainerInterface* document : {static_cast<ContainerInterface*>(&session),
                                         static_cast<ContainerInterface*>(first),
                                         static_cast<ContainerInterface*>(second)}) {
      // Building the documents has marked them. clearModifiedFlag leaves the size flag up, so
      // setByteSize has to follow it. Neither call emits containerModified, so clearing the two
      // containers after the session does not mark the session again.
      document->clearModifiedFlag();
      document->setByteSize(0);
    }
  }
};

} // namespace

// Which events mark a document unsaved and uncommitted, which signals they
// emit, and what the block flag keeps from happening.
TEST(Container, ModificationFlagsAndSignals) {
  const tasktest::RegisteredTestContents types;
  constexpr Flags kClean{false, false, false};
  constexpr Flags kMarked{true, true, true};
  enum Target { kFirst, kSession };
  struct Outcome {
    Flags flags;
    tSignals emitted;
  };
  // One row runs twice, with the target's block flag off (open) and on (blocked). The emitted
  // names are compared in order: adding or moving a container emits its own signal before
  // containerModified, while removing one emits containerModified first.
  struct Case {
    const char* name;
    Target target;
    bool startMarked; // the target marked modified before the event
    std::function<void(Documents&)> event;
    Outcome open;
    Outcome blocked;
  } cases[] = {
      {"setName", kFirst, false, [](Documents& d) { d.first->setName("n"); },
       {kMarked, {"containerModified", "nameChanged"}}, {kClean, {"nameChanged"}}},
      {"setName to the name held", kFirst, false, [](Documents& d) { d.first->setName(""); },
       {kClean, {}}, {kClean, {}}},
      {"setDescription", kFirst, false, [](Documents& d) { d.first->setDescription("d"); },
       {kMarked, {"containerModified"}}, {kClean, {}}},
      {"setTags", kFirst, false, [](Documents& d) { d.first->setTags({"t"}); },
       {kMarked, {"containerModified"}}, {kClean, {}}},
      {"setApplicationType", kFirst, false, [](Documents& d) { d.first->setApplicationType("a"); },
       {kMarked, {"containerModified"}}, {kClean, {}}},
      {"setApplicationVersion", kFirst, false,
       [](Documents& d) { d.first->setApplicationVersion("v"); },
       {kMarked, {"containerModified"}}, {kClean, {}}},
      {"content added", kFirst, false,
       [](Documents& d) { EXPECT_TRUE(d.first->addContent(new LeafContent, nullptr, false)); },
       {kMarked, {"containerModified"}}, {kClean, {}}},
      {"content added, told not to mark", kFirst, false,
       [](Documents& d) { EXPECT_TRUE(d.first->addContent(new LeafContent, nullptr, true)); },
       {kClean, {}}, {kClean, {}}},
      {"content removed", kFirst, false,
       [](Documents& d) { EXPECT_TRUE(d.first->removeContent(d.leaf->getContentId())); },
       {kMarked, {"containerModified"}}, {kClean, {}}},
      {"unreferenced resources removed", kFirst, false,
       [](Documents& d) {
         // The leaf names "pic", so only "orphan" may go. The removed bytes come back through the
         // map.
         kv::asset::tResourceMap removed;
         d.first->removeUnreferencedResources(removed);
         EXPECT_EQ(removed, (kv::asset::tResourceMap{{"orphan", "O"}}));
       },
       {kMarked, {"containerModified"}}, {kClean, {}}},
      {"a content reports a change", kFirst, false, [](Documents& d) { d.leaf->setModified(); },
       {kMarked, {"containerModified"}}, {kClean, {}}},
      {"container added", kSession, false,
       [](Documents& d) { EXPECT_TRUE(d.session.addContainer(new Container, 0)); },
       {kMarked, {"containerAdded", "containerModified"}}, {kClean, {"containerAdded"}}},
      {"container removed", kSession, false,
       [](Documents& d) {
         // With no out pointer removeContainer deletes the container, so d.second dangles from
         // here on. The id passed may live in that container; the session copies it before the
         // delete.
         EXPECT_TRUE(d.session.removeContainer(d.second->getContainerId(), nullptr, nullptr));
       },
       {kMarked, {"containerModified", "containerRemoved"}}, {kClean, {"containerRemoved"}}},
      {"container moved", kSession, false, [](Documents& d) { d.session.moveContainer(0, 1); },
       {kMarked, {"containerMoved", "containerModified"}}, {kClean, {"containerMoved"}}},
      {"container moved to where it is", kSession, false,
       [](Documents& d) { d.session.moveContainer(1, 1); },
       {kMarked, {"containerMoved", "containerModified"}}, {kClean, {"containerMoved"}}},
      {"a held container changes", kSession, false,
       [](Documents& d) { d.second->setDescription("d"); }, {kMarked, {"containerModified"}},
       {kClean, {}}},
      {"clearModifiedFlag", kFirst, true, [](Documents& d) { d.first->clearModifiedFlag(); },
       {{false, false, true}, {"revisionChanged"}}, {{false, false, true}, {"revisionChanged"}}},
      {"updateAfterCommitOrExport", kFirst, true,
       [](Documents& d) {
         // The target starts marked, so the copied information says uncommitted and is reset
         // before it is handed back. first holds just the leaf, so a single content record is a
         // complete set.
         ContainerInterface::ContainerRevisionInformation stored = d.first->getRevisionInfo();
         stored.mRevision = "2-rev";
         stored.mUncommitedModifications = false;
         EXPECT_TRUE(d.first->updateAfterCommitOrExport(
             {{d.first->getContainerId(), {stored, {d.first->getContentRevision(d.leaf)}}}}));
       },
       {{false, false, true}, {"revisionChanged"}}, {{false, false, true}, {"revisionChanged"}}},
      {"setByteSize", kFirst, true, [](Documents& d) { d.first->setByteSize(7); },
       {{true, true, false}, {}}, {{true, true, false}, {}}},
      {"clear", kFirst, true, [](Documents& d) { d.first->clear(); },
       {{false, false, true}, {}}, {{false, false, true}, {}}},
      {"fromPrivateContainer", kFirst, true,
       [](Documents& d) {
         // The record comes from the empty second container. Reading it clears the marks of first
         // but leaves the size to be computed again, and none of the recorded signals is emitted.
         kv::asset::PrivateContainer record;
         d.second->toPrivateContainer(record);
         EXPECT_TRUE(d.first->fromPrivateContainer(record));
       },
       {{false, false, true}, {}}, {{false, false, true}, {}}},
      {"resource added, resource updated, ids renewed", kFirst, false,
       [](Documents& d) {
         // None of these three calls marks the container, blocked or not: resources and renewed
         // ids change what is held without raising any of the three flags.
         EXPECT_TRUE(d.first->addResource("new", "N"));
         EXPECT_TRUE(d.first->updateResource("pic", "Q"));
         d.first->createNewIdsForAllContents();
       },
       {kClean, {}}, {kClean, {}}},
  };
  for (const Case& c : cases) {
    for (const bool blocked : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (blocked ? ", blocked" : ""));
      // Built anew for each run, because an event may delete contents or containers and the flags
      // have to start cleared.
      Documents documents;
      ContainerInterface& target =
          c.target == kSession ? static_cast<ContainerInterface&>(documents.session) : *documents.first;
      // Done before blocking and before recording: a blocked target would not take the mark, and
      // the containerModified it emits would otherwise be counted as the event's.
      if (c.startMarked) target.notifyContainerModified();
      target.setBlockModifiedFlag(blocked);
      tSignals emitted;
      Record(target, emitted);
      c.event(documents);
      const Outcome& expected = blocked ? c.blocked : c.open;
      EXPECT_EQ(FlagsOf(target), expected.flags);
      EXPECT_EQ(emitted, expected.emitted);
    }
  }
}

// The block flag holds back the container's own flags, not the records of its contents. A blocked
// change still turns the leaf's record uncommitted, while the container goes on saying it has
// nothing unsaved.
TEST(Container, AContentChangeMarksItsRecordEvenWhileBlocked) {
  Documents documents;
  // The entry of a freshly added content is uncommitted; commit it first.
  ContainerInterface::ContainerRevisionInformation stored = documents.first->getRevisionInfo();
  ContainerInterface::ContentRevisionInformation committed =
      documents.first->getContentRevision(documents.leaf);
  // One held content needs one record, so this commits the leaf; the container's own information
  // is passed back as it was.
  committed.mUncommitedModifications = false;
  ASSERT_TRUE(documents.first->updateAfterCommitOrExport(
      {{documents.first->getContainerId(), {stored, {committed}}}}));
  // Has to hold before the change, since the expectations below would pass just as well on a
  // record that was never committed.
  ASSERT_FALSE(documents.first->hasSubContentWithUncommitedModifications());
  documents.first->setBlockModifiedFlag(true);
  documents.leaf->setModified();
  EXPECT_TRUE(documents.first->getContentRevision(documents.leaf).mUncommitedModifications);
  EXPECT_TRUE(documents.first->hasSubContentWithUncommitedModifications());
  EXPECT_FALSE(documents.first->hasUnsavedModifications());
}

TEST(Container, AddContent) {
  Container container;
  Container other;
  // Held by other for the whole test, so it serves both as a content that belongs elsewhere and,
  // at the end, as one that container has no record of.
  auto* held = new LeafContent;
  ASSERT_TRUE(other.addContent(held, nullptr, false));

  // A content of another container is refused and left alone.
  EXPECT_FALSE(container.addContent(held, nullptr, false));
  EXPECT_EQ(held->getContainer(), &other);
  EXPECT_EQ(other.getContent(held->getContentId()), held);
  // Null is refused like any other content that cannot be added, not followed.
  EXPECT_FALSE(container.addContent(nullptr, nullptr, false));

  // Without a record: the content's id, a new revision, uncommitted.
  auto* added = new LeafContent;
  ASSERT_TRUE(container.addContent(added, nullptr, false));
  const auto revision = container.getContentRevision(added);
  EXPECT_EQ(revision.mContentId, added->getContentId());
  EXPECT_EQ(revision.mRevision.size(), 22);
  EXPECT_TRUE(revision.mUncommitedModifications);
  EXPECT_EQ(added->getContainer(), &container);
  // The content answers with the same revision that the container keeps for it.
  EXPECT_EQ(added->getContentRevisionInformation().mRevision, revision.mRevision);

  // With a record: the record, whatever the content says.
  ContainerInterface::ContentRevisionInformation given;
  // An id that differs from the one the content was created with, which shows below which of the
  // two the container looks contents up by.
  given.mContentId = "given-id";
  given.mRevision = "given-rev";
  auto* recorded = new LeafContent;
  ASSERT_TRUE(container.addContent(recorded, &given, false));
  EXPECT_EQ(container.getContent("given-id"), recorded);
  EXPECT_EQ(container.getContentRevision(recorded).mRevision, "given-rev");

  // A duplicate id: refused, and the content is gone.
  auto* duplicate = new LeafContent;
  // The pointer cannot be read after the refusal, so the destroyed signal tells whether the
  // content was deleted.
  bool destroyed = false;
  QObject::connect(duplicate, &QObject::destroyed, [&destroyed] { destroyed = true; });
  // Ownership passes even on this refusal: the caller may not use or delete the content
  // afterwards. A content held by another container, as above, is instead left with its owner.
  EXPECT_FALSE(container.addContent(duplicate, &given, false));
  EXPECT_TRUE(destroyed);
  // Adding a content twice to its own container changes nothing.
  EXPECT_FALSE(container.addContent(added, nullptr, false));
  // The id that clashes here is the content's own, so the refusal must not delete it as it did the
  // duplicate.
  EXPECT_EQ(container.getContent(added->getContentId()), added);

  EXPECT_TRUE(container.removeContent("given-id"));
  // A second removal finds nothing and says so; the first one took both the content and its entry.
  EXPECT_FALSE(container.removeContent("given-id"));
  EXPECT_EQ(container.getContent("given-id"), nullptr);
  // A record for a content that is not held: two new ids.
  const auto unknown = container.getContentRevision(held);
  EXPECT_NE(unknown.mContentId, held->getContentId());
  EXPECT_FALSE(unknown.mUncommitedModifications);
}

TEST(Container, ContentDeletedByItsOwnerLeavesTheIndex) {
  Container container;
  {
    // The block ends before the container does, so Qt's parent link deletes the child while the
    // container still lists it.
    QObject parent;
    auto* child = new LeafContent(&parent);
    ASSERT_TRUE(container.addContent(child, nullptr, false));
    // The parent's end deletes the content the container holds.
  }
  kv::asset::PrivateContainer record;
  container.toPrivateContainer(record);
  // Writing a record goes through the held contents, so a pointer left behind by the deletion
  // would be read here.
  EXPECT_TRUE(Access::contents(record).empty());
  // Contents parented to each other are deleted once when the container
  // goes (asan would report a second delete).
  auto* parentContent = new LeafContent;
  auto* childContent = new LeafContent(parentContent);
  ASSERT_TRUE(container.addContent(parentContent, nullptr, false));
  ASSERT_TRUE(container.addContent(childContent, nullptr, false));
  // Deleting parentContent takes childContent with it, so clear has to cope with an entry that
  // vanishes while it is deleting.
  container.clear();
  container.toPrivateContainer(record);
  EXPECT_TRUE(Access::contents(record).empty());
}

TEST(Container, TypedLookupIsChecked) {
  Container container;
  auto* leaf = new LeafContent;
  auto* camera = new CameraContent;
  container.addContent(leaf, nullptr, false);
  container.addContent(camera, nullptr, false);
  EXPECT_EQ(container.getContent<LeafContent>(leaf->getContentId()), leaf);
  // The id is held, but by a leaf: a type mismatch gives null instead of a wrongly cast pointer.
  EXPECT_EQ(container.getContent<CameraContent>(leaf->getContentId()), nullptr);
  // The type asked for may be a base class: a camera is found as Notable, and the answer still
  // compares equal to the camera.
  EXPECT_EQ(container.getContent<kv::asset::Notable>(camera->getContentId()), camera);
}

TEST(Container, ContentsOfTypeInContentOrder) {
  Container container;
  auto* first = new LeafContent;
  auto* camera = new CameraContent;
  auto* second = new LeafContent;
  // The casts give the three pointers one type; without them the braced list has no common element
  // type to deduce.
  for (kv::asset::Content* content : {static_cast<kv::asset::Content*>(first), static_cast<kv::asset::Content*>(camera),
                                      static_cast<kv::asset::Content*>(second)})
    container.addContent(content, nullptr, false);
  // Contents come back in the order they were added, and the typed lists below keep that order
  // while skipping what does not match: the camera between the two leaves drops out.
  EXPECT_EQ(container.listContents(), (std::vector<kv::asset::Content*>{first, camera, second}));
  EXPECT_EQ(container.getContentsOfType<LeafContent>(), (std::vector<LeafContent*>{first, second}));
  EXPECT_EQ(container.getContentsOfType<kv::asset::Notable>(), (std::vector<kv::asset::Notable*>{camera}));
  container.removeContent(first->getContentId());
  EXPECT_EQ(container.getContentsOfType<LeafContent>(), (std::vector<LeafContent*>{second}));
}

TEST(Container, Resources) {
  Container container;
  // The calls through this reference go by the interface that drawing code sees, so they check
  // Container's overrides as such a caller would meet them.
  kv::drawing::controller::ExternalResourcesInterface& provider = container;
  EXPECT_TRUE(provider.addResource("a", "first"));
  // The same id with the same bytes counts as success, so adding a resource twice is harmless.
  // Only different bytes under a held id make a conflict.
  EXPECT_TRUE(provider.addResource("a", "first"));
  {
    // Limited to the one conflicting call, so that the count below sees exactly the line which
    // that call logs.
    qztest::LogCapture capture;
    EXPECT_FALSE(provider.addResource("a", "other"));
    EXPECT_TRUE(capture.has(qz::WARNING, "", "Resource id conflict a"));
    EXPECT_EQ(capture.count("Resource id conflict a"), 1);
  }
  QByteArray bytes = "untouched";
  EXPECT_FALSE(provider.getResource("missing", bytes));
  // A miss leaves the caller's buffer as it was, so the return value is what tells whether the
  // bytes were found.
  EXPECT_EQ(bytes, "untouched");
  ASSERT_TRUE(provider.getResource("a", bytes));
  EXPECT_EQ(bytes, "first");

  // A conflict does not stop the rest of the map: "b" is added although "a" is refused, and "a"
  // keeps its first bytes, as the lookup below shows.
  container.addResources({{"b", "bb"}, {"a", "conflict"}});
  // updateResource replaces but does not add, so an id that is not held is refused.
  EXPECT_FALSE(container.updateResource("c", "cc"));
  EXPECT_TRUE(container.updateResource("b", "BBB"));
  // The map is merged into, not replaced: "kept" was not asked for and stays, the found ids are
  // filled in, and "missing" loses its stale entry because it was asked for and is not held.
  kv::asset::tResourceMap found{{"kept", "k"}, {"missing", "stale"}};
  container.getResources({"a", "b", "missing"}, found);
  EXPECT_EQ(found, (kv::asset::tResourceMap{{"a", "first"}, {"b", "BBB"}, {"kept", "k"}}));

  // The expected size is four thirds of each resource's length, rounded down per resource and then
  // summed. One resource of 3 bytes gives 4, while three of 1 byte give 1 + 1 + 1 = 3 and not 4.
  // For 16777217 bytes, 67108868 / 3 gives 22369622, which single-precision arithmetic would miss.
  struct Size {
    std::vector<int> lengths;
    std::uint64_t size;
  } sizes[] = {{{}, 0}, {{3}, 4}, {{1}, 1}, {{1, 1, 1}, 3}, {{3000000}, 4000000},
               {{16777217}, 22369622}};
  for (const Size& s : sizes) {
    Container sized;
    // The index serves as the id, so resources with equal bytes are still held and counted
    // separately.
    for (std::size_t i = 0; i < s.lengths.size(); ++i)
      sized.addResource(QByteArray::number(static_cast<int>(i)), QByteArray(s.lengths[i], 'x'));
    EXPECT_EQ(sized.getResourcesSize(), s.size) << s.lengths.size();
  }
}

TEST(Container, UnreferencedResources) {
  const tasktest::RegisteredTestContents types;
  Container empty;
  empty.addResource("a", "A");
  empty.addResource("b", "B");
  empty.clearModifiedFlag();
  // Starts with an entry for "a" to show that existing entries win: "a" is removed from the
  // container too, yet the map keeps "kept" for it and gains only "b".
  kv::asset::tResourceMap removed{{"a", "kept"}};
  empty.removeUnreferencedResources(removed);
  EXPECT_EQ(removed, (kv::asset::tResourceMap{{"a", "kept"}, {"b", "B"}}));
  // The flags were cleared after the resources went in, so the mark comes from the removal.
  EXPECT_TRUE(empty.hasUnsavedModifications());
  EXPECT_TRUE(empty.hasUncommitedModifications());

  Container nothingToRemove;
  nothingToRemove.clearModifiedFlag();
  kv::asset::tResourceMap none;
  // With nothing to remove the container is not marked, so a routine clean-up does not make a
  // document look changed.
  nothingToRemove.removeUnreferencedResources(none);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(nothingToRemove.hasUnsavedModifications());

  // Only what a content references itself counts: a list keeps its
  // thumbnail, not its member's pictures.
  Container container;
  auto* list = new ListContent;
  auto* member = new LeafContent;
  list->mThumbnail = "thumb";
  list->mMembers = {member->getContentId()};
  member->mPictures = QStringList{"pic"};
  container.addContent(list, nullptr, false);
  container.addContent(member, nullptr, false);
  container.addResource("thumb", "T");
  container.addResource("pic", "P");
  container.addResource("orphan", "O");
  kv::asset::tResourceMap gone;
  container.removeUnreferencedResources(gone);
  // "pic" stays because the member, itself held, names it. Were the member not in the container,
  // the list alone would not keep its picture.
  EXPECT_EQ(gone, (kv::asset::tResourceMap{{"orphan", "O"}}));
}

// What goes with a content: the contents it aggregates and the resources
// they reference, depth first, from the stored order of each content's
// members.
TEST(Container, AggregatedContentsAndResources) {
  Container container;
  // Makes a held leaf that shows the given picture, or none when passed null.
  const auto leaf = [&container](const char* picture) {
    auto* content = new LeafContent;
    if (picture) content->mPictures = QStringList{picture};
    container.addContent(content, nullptr, false);
    return content;
  };
  LeafContent* a = leaf("pa");
  LeafContent* b = leaf(nullptr);
  LeafContent* c = leaf("pc");
  auto* inner = new ListContent;
  inner->mMembers = {c->getContentId()};
  inner->mThumbnail = "innerThumb";
  container.addContent(inner, nullptr, false);
  auto* outer = new ListContent;
  // Mixes the cases the walk has to tell apart: plain leaves, an empty id, a list with a member of
  // its own, and an id the container does not hold.
  outer->mMembers = {a->getContentId(), "", inner->getContentId(), "not-held", b->getContentId()};
  container.addContent(outer, nullptr, false);
  container.addResource("pa", "A");
  container.addResource("pc", "C");
  container.addResource("innerThumb", "T");
  container.addResource("unused", "U");

  Content::tContentIdVector ids;
  // Filled beforehand, because the walk adds to the set it is given instead of clearing it.
  kv::asset::tResourceIdSet resources{"before"};
  outer->getAggregatedContentsAndReferencedResources(ids, resources);
  // Last member first, each followed by its own members; the empty id is
  // dropped, the missing one listed.
  EXPECT_EQ(ids, (Content::tContentIdVector{b->getContentId(), "not-held", inner->getContentId(),
                                            c->getContentId(), a->getContentId()}));
  // "pa" comes from a, "innerThumb" from inner and "pc" from c, one level further down. b names
  // nothing, and "unused" is held but named by no content.
  EXPECT_EQ(resources, (kv::asset::tResourceIdSet{"before", "innerThumb", "pa", "pc"}));

  // A missing member makes the lookup with contents fail; the resources
  // are still given.
  std::vector<Content*> contents{a};
  // Both outputs start with leftovers, and neither survives: this lookup replaces what it is
  // given, unlike getResources, which merges. That holds on failure too, where the contents end up
  // empty.
  kv::asset::tResourceMap found{{"stale", "S"}};
  EXPECT_EQ(container.getContent(outer->getContentId(), &found, &contents), nullptr);
  EXPECT_TRUE(contents.empty());
  EXPECT_EQ(found, (kv::asset::tResourceMap{{"innerThumb", "T"}, {"pa", "A"}, {"pc", "C"}}));

  outer->mMembers.removeAll("not-held");
  // A member reached twice is kept once.
  outer->mMembers.append(c->getContentId());
  EXPECT_EQ(container.getContent(outer->getContentId(), nullptr, &contents), outer);
  // The members are now a, an empty id, inner, b and c, so the walk lists c, b, inner, c, a. Read
  // backwards without repeats that is a, c, inner, b, and the content asked for stands in front.
  // Members thus come before the list that names them.
  EXPECT_EQ(contents, (std::vector<Content*>{outer, a, c, inner, b}));

  // Out of any container the direct ids are listed, none followed.
  ListContent alone;
  alone.mMembers = {"x", "y"};
  ids.clear();
  alone.getAggregatedContentsAndReferencedResources(ids, resources);
  // The order is still last member first, even when there is no container to look the ids up in.
  EXPECT_EQ(ids, (Content::tContentIdVector{"y", "x"}));
}

// Stored documents are outside input: aggregation that loops must end,
// listing what it met, with one WARNING line.
TEST(Container, CyclicAggregationEnds) {
  const tasktest::RegisteredTestContents types;
  Container container;
  auto* camera = new CameraContent;
  camera->mDrawing = camera->getContentId(); // names itself
  auto* first = new ListContent;
  auto* second = new ListContent;
  auto* shared = new LeafContent;
  // Two loops in one walk: second names first, which names it back, and second also names itself.
  // The shared leaf is reached from both lists without being part of a loop.
  first->mMembers = {second->getContentId(), shared->getContentId()};
  second->mMembers = {first->getContentId(), shared->getContentId(), second->getContentId()};
  for (Content* content : std::initializer_list<Content*>{camera, first, second, shared})
    container.addContent(content, nullptr, false);

  {
    qztest::LogCapture capture;
    Content::tContentIdVector ids;
    kv::asset::tResourceIdSet resources;
    camera->getAggregatedContentsAndReferencedResources(ids, resources);
    // The id is listed when the camera names it, but the walk does not enter the camera again, so
    // it appears once.
    EXPECT_EQ(ids, Content::tContentIdVector{camera->getContentId()});
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.has(qz::WARNING, "", "the cycle is not followed"));
  }
  {
    qztest::LogCapture capture;
    Content::tContentIdVector ids;
    kv::asset::tResourceIdSet resources;
    first->getAggregatedContentsAndReferencedResources(ids, resources);
    // A shared leaf is still listed once per path.
    EXPECT_EQ(ids, (Content::tContentIdVector{shared->getContentId(), second->getContentId(),
                                              second->getContentId(), shared->getContentId(),
                                              first->getContentId()}));
    // Two links close a loop in this walk, second to itself and second to first, yet it logs a
    // single line.
    EXPECT_EQ(capture.lines().size(), 1u);
    std::vector<Content*> contents;
    EXPECT_EQ(container.getContent(first->getContentId(), nullptr, &contents), first);
    // Read backwards, the ids above are first, shared, second, second, shared; dropping the
    // repeats leaves these three, with first in front.
    EXPECT_EQ(contents, (std::vector<Content*>{first, shared, second}));
  }
  std::vector<Content*> clones;
  Content* clone = container.cloneContent(first->getContentId(), clones);
  // One clone per content and not one per path, in the same order as the list above: first,
  // shared, second.
  ASSERT_EQ(clones.size(), 3u);
  EXPECT_EQ(clone, clones[0]);
  // The clones loop among themselves as the originals did.
  const auto* firstClone = static_cast<ListContent*>(clones[0]);
  const auto* secondClone = static_cast<ListContent*>(clones[2]);
  // Member ids have to be rewritten to the clones' own ids. Left as they were, the copies would
  // point back at the originals.
  EXPECT_EQ(firstClone->mMembers,
            (QList<QByteArray>{secondClone->getContentId(), clones[1]->getContentId()}));
  EXPECT_EQ(secondClone->mMembers.front(), firstClone->getContentId());
  // Clones belong to no container, so the test has to delete them.
  for (Content* c : clones) delete c;
}

namespace {

/// Adds `levels` levels of two lists made by `makeList`, each aggregating
/// both contents of the level below (`bottom` below the first level), and
/// answers a list of the top level: it has 2^levels paths to the bottom.
Content* AddLattice(Container& container, std::vector<Content*> bottom, int levels,
                    const std::function<ListContent*()>& makeList) {
  // Holds the level built last. With an empty bottom the lists of the first level get no members
  // here.
  std::vector<Content*> previous = std::move(bottom);
  for (int level = 0; level < levels; ++level) {
    std::vector<Content*> current;
    for (int i = 0; i < 2; ++i) {
      ListContent* node = makeList();
      // Appended after whatever members makeList already gave the list, so a caller can put other
      // ids in front.
      for (const Content* below : previous) node->mMembers.append(below->getContentId());
      container.addContent(node, nullptr, false);
      current.push_back(node);
    }
    previous = current;
  }
  // Needs a content to answer with: when levels is 0, bottom must not be empty.
  return previous.front();
}

} // namespace

// A lattice of shared contents lists exponentially many paths: the walk
// stops, it does not run out of memory.
TEST(Container, SharedAggregationIsBounded) {
  Container container;
  constexpr int kLevels = 40; // 2^40 paths
  Content* top = AddLattice(container, {}, kLevels, [] { return new ListContent; });
  // Installed after the lattice is built, so that only what the walk logs is captured.
  qztest::LogCapture capture;
  Content::tContentIdVector ids;
  kv::asset::tResourceIdSet resources;
  top->getAggregatedContentsAndReferencedResources(ids, resources);
  // Exactly 2^20, or 1048576, ids: the walk fills its limit and then stops, keeping what it has
  // listed so far.
  EXPECT_EQ(ids.size(), std::size_t(1) << 20);
  EXPECT_TRUE(capture.has(qz::WARNING, "", "the rest is not listed"));
}

namespace {

/// How often the walk asks contents for what they aggregate and reference.
struct WalkCounts {
  std::size_t mAggregatedIds = 0; // ids handed out, empty ones included
  std::size_t mResourceCalls = 0;
};

// A list that counts what the walk takes from it and then behaves as any ListContent, so counting
// does not change the outcome.
class CountedList : public ListContent {
public:
  explicit CountedList(WalkCounts& counts) : mCounts(counts) {}

protected:
  void appendAggregatedContentIdsImpl(tContentIdVector& ids) const override {
    // Counts the stored members, empty ids among them. Those never reach the walk's result, so its
    // length alone would hide the work they cause.
    mCounts.mAggregatedIds += static_cast<std::size_t>(mMembers.size());
    ListContent::appendAggregatedContentIdsImpl(ids);
  }
  void appendReferencedResourceIdsImpl(kv::asset::tResourceIdSet& resources) const override {
    ++mCounts.mResourceCalls;
    ListContent::appendReferencedResourceIdsImpl(resources);
  }

private:
  // A reference lets the const overrides count through it. The counts have to outlive the
  // container that owns this list.
  WalkCounts& mCounts;
};

// Counts how often its resources are asked for; a leaf reached over many paths should still be
// asked once.
class CountedLeaf : public LeafContent {
public:
  explicit CountedLeaf(WalkCounts& counts) : mCounts(counts) {}

protected:
  void appendReferencedResourceIdsImpl(kv::asset::tResourceIdSet& resources) const override {
    ++mCounts.mResourceCalls;
    LeafContent::appendReferencedResourceIdsImpl(resources);
  }

private:
  WalkCounts& mCounts;
};

} // namespace

// The same lattice, small as a document, with contents that make each path
// dear: lists that also name empty ids, leaves that show many pictures. The
// walk's work stays bounded, not only what it lists: ids handed out stop
// near the bound, and each content is asked for its resources once.
TEST(Container, SharedAggregationWorkIsBounded) {
  struct Case {
    const char* name;
    int emptyIdsPerList;
    int picturesPerLeaf;
  } cases[] = {
      {"lists naming empty ids", 1000, 0},
      {"leaves showing pictures", 0, 10},
  };
  constexpr int kLevels = 30;
  // The same limit that the uncounted lattice above fills exactly.
  constexpr std::size_t kBound = std::size_t(1) << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the container, so that it is still there while the container deletes
    // contents that refer to it.
    WalkCounts counts;
    Container container;
    std::vector<Content*> leaves;
    for (int i = 0; i < 2; ++i) {
      auto* leaf = new CountedLeaf(counts);
      // Both leaves use the same picture names, so the resource set ends with 10 ids and not 20.
      for (int p = 0; p < c.picturesPerLeaf; ++p) leaf->mPictures.append(QString("pic%1").arg(p));
      container.addContent(leaf, nullptr, false);
      leaves.push_back(leaf);
    }
    Content* top = AddLattice(container, leaves, kLevels, [&counts, &c] {
      auto* node = new CountedList(counts);
      // The empty ids go in before AddLattice appends the two real members, so a list in the first
      // case hands out 1002 ids for 2 that can be followed.
      for (int e = 0; e < c.emptyIdsPerList; ++e) node->mMembers.append(QByteArray());
      return node;
    });
    qztest::LogCapture capture;
    Content::tContentIdVector ids;
    kv::asset::tResourceIdSet resources;
    top->getAggregatedContentsAndReferencedResources(ids, resources);
    EXPECT_TRUE(capture.has(qz::WARNING, "", "the rest is not listed"));
    // An upper limit, not an equality as in the test above: empty ids are handed out but not
    // listed, so the result may stay shorter.
    EXPECT_LE(ids.size(), kBound);
    // At most one list's ids beyond the bound, for each level on the stack.
    EXPECT_LE(counts.mAggregatedIds, kBound + std::size_t(kLevels) * (c.emptyIdsPerList + 2));
    // Two lists on each of 30 levels and two leaves make 62 contents, each asked at most once
    // however many paths lead to it.
    EXPECT_LE(counts.mResourceCalls, std::size_t(2 * kLevels + 2));
    EXPECT_EQ(resources.size(), std::size_t(c.picturesPerLeaf));
  }
}

TEST(Container, CloneContentCopiesWhatItAggregates) {
  const tasktest::RegisteredTestContents types;
  Container container;
  auto* camera = new CameraContent;
  camera->setName("view");
  std::vector<Content*> made;
  // The camera makes the drawing it aggregates and refers to it by id. What it makes comes back in
  // the vector and is in no container yet, so both are added below.
  camera->instanciateAggregatedContent(made);
  ASSERT_EQ(made.size(), 1u);
  static_cast<LeafContent*>(made[0])->mText = "sketch";
  container.addContent(camera, nullptr, false);
  container.addContent(made[0], nullptr, false);

  // Starts with an entry that must not survive: the call replaces the vector's contents, so two
  // clones remain and not three pointers.
  std::vector<Content*> clones{camera};
  Content* clone = container.cloneContent(camera->getContentId(), clones);
  ASSERT_EQ(clones.size(), 2u);
  ASSERT_EQ(clone, clones[0]);
  auto* cameraClone = qobject_cast<CameraContent*>(clones[0]);
  auto* drawingClone = qobject_cast<LeafContent*>(clones[1]);
  ASSERT_TRUE(cameraClone && drawingClone);
  EXPECT_NE(cameraClone->getContentId(), camera->getContentId());
  EXPECT_NE(drawingClone->getContentId(), made[0]->getContentId());
  // The cloned camera names the cloned drawing, so the copy stands on its own and removing the
  // originals would not break it.
  EXPECT_EQ(cameraClone->mDrawing, drawingClone->getContentId());
  EXPECT_EQ(cameraClone->getName(), "view");
  EXPECT_EQ(drawingClone->mText, "sketch");
  // A clone is handed over without a container, which leaves deleting it to the caller.
  EXPECT_EQ(cameraClone->getContainer(), nullptr);
  for (Content* c : clones) delete c;

  // The vector still holds pointers to the clones just deleted, so the call has to empty it
  // without following them.
  EXPECT_EQ(container.cloneContent("unknown", clones), nullptr);
  EXPECT_TRUE(clones.empty());
  // A type the factory does not know cannot be copied: nothing is left.
  factory::UnRegisterContent(&LeafContent::Create);
  // The camera's type can still be created, but its drawing's cannot. A partial copy would refer
  // to a drawing that was never cloned, so the whole copy is given up.
  clones.push_back(camera);
  EXPECT_EQ(container.cloneContent(camera->getContentId(), clones), nullptr);
  EXPECT_TRUE(clones.empty());
  // Puts the registry back as the test found it.
  factory::RegisterContent(&LeafContent::Create);
}

TEST(Container, NewIdsForAllContents) {
  Container container;
  auto* camera = new CameraContent;
  auto* drawing = new LeafContent;
  camera->mDrawing = drawing->getContentId();
  container.addContent(camera, nullptr, false);
  container.addContent(drawing, nullptr, false);
  // Copied by value, because the camera's own id changes below and the old one is needed to show
  // that it no longer finds anything.
  const QByteArray oldCamera = camera->getContentId();
  const QByteArray revision = container.getContentRevision(camera).mRevision;
  container.clearModifiedFlag();
  container.createNewIdsForAllContents();
  EXPECT_NE(camera->getContentId(), oldCamera);
  // The drawing got a new id too, so this holds only if the camera's reference was rewritten along
  // with it.
  EXPECT_EQ(camera->mDrawing, drawing->getContentId());
  EXPECT_EQ(container.getContent(oldCamera), nullptr);
  EXPECT_EQ(container.getContent(camera->getContentId()), camera);
  const auto record = container.getContentRevision(camera);
  EXPECT_EQ(record.mContentId, camera->getContentId());
  // Renewing an id keeps the revision but marks the record uncommitted, since nothing is stored
  // under the new id yet. The container's own unsaved flag stays down.
  EXPECT_EQ(record.mRevision, revision);
  EXPECT_TRUE(record.mUncommitedModifications);
  EXPECT_FALSE(container.hasUnsavedModifications());
}

TEST(Container, UpdateAfterCommitOrExportNeedsEveryContent) {
  Documents documents;
  Container& container = *documents.first;
  // Makes two held contents, so that a single record is an incomplete set in the calls below.
  auto* second = new LeafContent;
  container.addContent(second, nullptr, false);
  // Marks the container, so that a refused update can be told from one that cleared the flags.
  container.notifyContainerModified();
  const ContainerInterface::ContainerRevisionInformation before = container.getRevisionInfo();
  ContainerInterface::ContainerRevisionInformation stored = before;
  stored.mRevision = "3-x";
  auto leafRecord = container.getContentRevision(documents.leaf);
  leafRecord.mRevision = "leaf-rev";

  // Without an entry under the container's own id there is nothing to apply, and the call fails.
  EXPECT_FALSE(container.updateAfterCommitOrExport({{"other-id", {stored, {leafRecord}}}}));
  // One record short: nothing changes.
  EXPECT_FALSE(container.updateAfterCommitOrExport({{container.getContainerId(), {stored, {leafRecord}}}}));
  EXPECT_EQ(container.getRevisionInfo().mRevision, before.mRevision);
  EXPECT_NE(container.getContentRevision(documents.leaf).mRevision, "leaf-rev");
  EXPECT_TRUE(container.hasUnsavedModifications());
  // A record of a content not held: what came before it stays applied.
  ContainerInterface::ContentRevisionInformation stranger;
  // Two records for two contents pass the count, so the failure comes when the stranger's id is
  // looked up, after leafRecord has been applied.
  EXPECT_FALSE(container.updateAfterCommitOrExport(
      {{container.getContainerId(), {stored, {leafRecord, stranger}}}}));
  EXPECT_EQ(container.getContentRevision(documents.leaf).mRevision, "leaf-rev");

  auto secondRecord = container.getContentRevision(second);
  // Marks the content after its record was taken; the successful update has to clear that mark,
  // which the loop over the stored contents checks.
  second->setModified();
  // The records stand in the opposite order to the contents, which shows that they are matched by
  // id and not by position.
  ASSERT_TRUE(container.updateAfterCommitOrExport(
      {{container.getContainerId(), {stored, {secondRecord, leafRecord}}}}));
  EXPECT_EQ(container.getRevision(), "3-x");
  EXPECT_FALSE(container.hasUnsavedModifications());
  kv::asset::PrivateContainer record;
  container.toPrivateContainer(record);
  for (const auto& content : Access::contents(record)) EXPECT_FALSE(content.mModified);

  // A session applies its containers' records, then its own.
  Session& session = documents.session;
  ContainerInterface::ContainerRevisionInformation sessionStored = session.getRevisionInfo();
  sessionStored.mRevision = "9-s";
  ContainerInterface::ContainerRevisionInformation secondStored = documents.second->getRevisionInfo();
  secondStored.mRevision = "5-b";
  // Covers both containers but not the session. The second one holds no contents, so its list of
  // content records is empty.
  ContainerInterface::tRevisionInformations revisions{
      {container.getContainerId(), {stored, {secondRecord, leafRecord}}},
      {documents.second->getContainerId(), {secondStored, {}}}};
  // The containers take their records first, and then the session finds no entry for itself and
  // fails. Its own revision stays empty, while its containers keep what they were given.
  EXPECT_FALSE(session.updateAfterCommitOrExport(revisions));
  EXPECT_TRUE(session.getRevision().isEmpty());
  revisions.emplace(session.getContainerId(), std::make_pair(sessionStored,
                    std::vector<ContainerInterface::ContentRevisionInformation>{}));
  // The containers get the same records a second time, which has to succeed again for the
  // session's own entry to be reached.
  EXPECT_TRUE(session.updateAfterCommitOrExport(revisions));
  EXPECT_EQ(session.getRevision(), "9-s");
  EXPECT_EQ(documents.second->getRevision(), "5-b");
}

TEST(Container, FillOnFirstCommit) {
  Container container;
  EXPECT_TRUE(container.fillOnFirstCommit("u1", "User One"));
  EXPECT_EQ(container.getCreationUserId(), "u1");
  EXPECT_EQ(container.getCreationUserName(), "User One");
  kv::asset::PrivateContainer record;
  container.toPrivateContainer(record);
  const std::uint64_t created = Access::creationDate(record);
  EXPECT_GT(created, 0u);
  // Already filled: the call succeeds but changes nothing, so the first user and date remain.
  EXPECT_TRUE(container.fillOnFirstCommit("u2", "User Two"));
  EXPECT_EQ(container.getCreationUserId(), "u1");
  container.toPrivateContainer(record);
  EXPECT_EQ(Access::creationDate(record), created);

  // Half-set creation fields.
  Access::creationUserId(record).clear();
  // The user id is gone but the date is set, which is neither a first commit nor a finished one,
  // so filling is refused.
  ASSERT_TRUE(container.fromPrivateContainer(record));
  EXPECT_FALSE(container.fillOnFirstCommit("u3", "User Three"));
  Access::creationUserId(record) = "u1";
  // The other half-set state: a user id with a date of 0, which counts as not set.
  Access::creationDate(record) = 0;
  ASSERT_TRUE(container.fromPrivateContainer(record));
  EXPECT_FALSE(container.fillOnFirstCommit("u3", "User Three"));
}

// Whether the signed-in user may change a stored task container, as the
// common services tell who they are and which build is loaded.
TEST(Container, ReadOnlyStateFromTheServices) {
  tasktest::FakeCommonServices common;
  common.setProject("P1");
  kv::client::ServicesInterface services;
  services.mCommonServices = &common;
  // Registered but with no common services in it, so the user cannot be known; its case expects
  // read-only, like having no services at all.
  kv::client::ServicesInterface emptyBundle;

  Container::SecurityDescriptor rights;
  // As the cases expect, 3 lets a user change the container and 1 does not. No project is set
  // here, so these rights hold for any build; the two copies below differ from them in project
  // alone.
  rights.setUserAccessRights("writer", 3);
  rights.setUserAccessRights("reader", 1);
  rights.setTeamAccessRights("team", 3);
  Container::SecurityDescriptor otherProject = rights;
  otherProject.setProjectId("P2");
  Container::SecurityDescriptor sameProject = rights;
  sameProject.setProjectId("P1");

  // The descriptor is a reference to one of the locals above, so a row copies no rights. stored
  // stands for a container that has a revision.
  struct Case {
    const char* name;
    bool stored;
    kv::client::ServicesInterface* bundle;
    const Container::SecurityDescriptor& descriptor;
    QByteArray user;
    std::vector<QByteArray> teams;
    bool readOnly;
  } cases[] = {
      {"stored, writer", true, &services, rights, "writer", {}, false},
      {"stored, writer through a team", true, &services, rights, "someone", {"x", "team"}, false},
      {"stored, writer of the build's project", true, &services, sameProject, "writer", {}, false},
      {"stored, reader", true, &services, rights, "reader", {}, true},
      {"stored, other project", true, &services, otherProject, "writer", {"team"}, true},
      {"stored, no services", true, nullptr, rights, "writer", {}, true},
      {"stored, bundle not filled yet", true, &emptyBundle, rights, "writer", {}, true},
      {"never stored", false, nullptr, otherProject, "reader", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common.setUser(c.user, c.teams);
    // Has to come before the record is read, since reading is when the container works out whether
    // it may be changed.
    kv::asset::factory::RegisterServices(c.bundle);
    Container source;
    source.editSecurityDescriptor() = c.descriptor;
    kv::asset::PrivateContainer record;
    source.toPrivateContainer(record);
    // A revision is what makes a container count as stored. Without one it is neither shared nor
    // read-only, even for a mere reader and a foreign project.
    if (c.stored) Access::revision(record).mRevision = "1-a";
    Container container;
    ASSERT_TRUE(container.fromPrivateContainer(record));
    EXPECT_EQ(container.isReadOnly(), c.readOnly);
    EXPECT_EQ(container.isShared(), c.stored);
    EXPECT_EQ(container.property("readOnly").toBool(), c.readOnly);
  }
  // A new descriptor derives the state again.
  kv::asset::factory::RegisterServices(&services);
  common.setUser("reader", {});
  Container container;
  kv::asset::PrivateContainer record;
  container.editSecurityDescriptor() = rights;
  container.toPrivateContainer(record);
  Access::revision(record).mRevision = "1-a";
  ASSERT_TRUE(container.fromPrivateContainer(record));
  ASSERT_TRUE(container.isReadOnly());
  Container::SecurityDescriptor promoted = rights;
  promoted.setUserAccessRights("reader", 3);
  // Cleared first, so that the unsaved flag checked below can only come from setting the
  // descriptor.
  container.clearModifiedFlag();
  container.setSecurityDescriptor(promoted);
  EXPECT_FALSE(container.isReadOnly());
  EXPECT_TRUE(container.hasUnsavedModifications());
  // Without a loaded build only containers of no project are writable.
  tasktest::FakeCommonServices noBuild;
  noBuild.setUser("writer", {});
  // The registered bundle is the same object, so swapping its member is enough for the container
  // to see the new services.
  services.mCommonServices = &noBuild;
  container.setSecurityDescriptor(sameProject);
  // The descriptor names P1 and no build is loaded to match it, so even a writer is refused. With
  // rights, which names no project, the same writer is allowed.
  EXPECT_TRUE(container.isReadOnly());
  container.setSecurityDescriptor(rights);
  EXPECT_FALSE(container.isReadOnly());
  // The registry keeps the bare pointer and services ends with this test, so it is withdrawn
  // before a later test can reach it.
  kv::asset::factory::RegisterServices(nullptr);
}

TEST(Container, PropertiesReadThroughTheMetaObject) {
  Container container;
  container.setName("name");
  kv::asset::PrivateContainer record;
  container.toPrivateContainer(record);
  // The type property answers with the flags of the last save, which have no setter here and so go
  // in through the record.
  Access::revision(record).mLastSave.mCommitTypeFlags = 6;
  Access::revision(record).mRevision = "4-r";
  ASSERT_TRUE(container.fromPrivateContainer(record));
  EXPECT_EQ(container.property("name").toString(), "name");
  EXPECT_EQ(container.property("type").toUInt(), 6u);
  EXPECT_EQ(container.property("revision").toString(), "4-r");
  EXPECT_EQ(container.property("contentId").toString(), QString::fromUtf8(container.getContainerId()));
  // Follows from the revision set above, as a container with a revision counts as shared.
  EXPECT_TRUE(container.property("shared").toBool());
}

TEST(Container, SessionRecordIntoAContainerLeavesItCleared) {
  Container container;
  container.setName("kept?");
  const QByteArray before = container.getContainerId();
  kv::asset::PrivateContainer session;
  Access::isSession(session) = true;
  Access::name(session) = "session";
  // A task container refuses a session's record, but only after it has dropped its own state, so a
  // failed read does not bring the old document back.
  EXPECT_FALSE(container.fromPrivateContainer(session));
  EXPECT_TRUE(container.getName().isEmpty());
  EXPECT_NE(container.getContainerId(), before);
  // The new id is neither the old one nor the record's: nothing of the refused session is taken
  // over.
  EXPECT_NE(container.getContainerId(), session.getRevisionInfo().mContainerId);
  EXPECT_FALSE(container.hasUnsavedModifications());
}
