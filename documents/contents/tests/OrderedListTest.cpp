/*
 * Tests ordered lists of content ids, mostly through the colours list. The fixture fills a
 * container with contents of known ids, adds the list to it and logs the signals of the list.
 * Tests fill the list, clear the log, make a change and compare both the resulting ids and the
 * names of the emitted signals. The same container matters to insertion, because the list takes an
 * id only if it can find a content of its own element type there. Reading a stored form skips that
 * lookup and takes ids as they are.
 */
#include "ContentModelsTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace {

using contenttest::Add;
using kv::asset::Content;
using kv::client::ColorBucketModel;
using kv::client::ColorsModel;

/// The protected announcement of a concrete list, reachable from the tests.
template <class tList> class Exposed : public tList {
public:
  using tList::sendSignal;
};

std::vector<std::string> Ids(const std::list<QByteArray>& list) {
  std::vector<std::string> ids;
  for (const QByteArray& id : list) ids.push_back(id.toStdString());
  return ids;
}

/// A colours list of a container that holds three buckets "A", "B", "C",
/// an export bucket "E" and no content "U", with the list's signals and
/// modification marks recorded.
class ColorsListTest : public ::testing::Test {
protected:
  void SetUp() override {
    querytest::EnsureApplication();
    for (const char* id : {"A", "B", "C"}) addWithId(new ColorBucketModel, id);
    // Of another type than the elements of the list, so that an id which exists can still be
    // refused.
    addWithId(new kv::client::ExportBucketModel, "E");
    mList = Add(mContainer, new ColorsModel);
    mLog.listen(mList, &ColorsModel::added, "added");
    mLog.listen(mList, &ColorsModel::moved, "moved");
    mLog.listen(mList, &ColorsModel::deleted, "deleted");
    mLog.listen(mList, &ColorsModel::contentModified, "modified");
  }
  // Gives a content a chosen id by writing it to a map and building a second one from that map
  // under the id. The original is only a source of data and is deleted before the copy goes into
  // the container.
  void addWithId(Content* content, const char* id) {
    QVariantMap map;
    content->toVariantMap(map);
    Content* built = kv::asset::factory::BuildContent(content->getTypeName(), map, id);
    delete content;
    Add(mContainer, built);
  }
  // Clears the log at the end, so that a test sees the signals of its own change and not those of
  // the filling.
  void fill(std::initializer_list<const char*> ids) {
    for (const char* id : ids) mList->push_back(id);
    mLog.clear();
  }

  // Declared before the container, so it is still there while the container and its contents are
  // destroyed.
  const contenttest::RegisteredContentModels mTypes;
  kv::asset::Container mContainer;
  ColorsModel* mList = nullptr;
  querytest::SignalLog mLog;
};

TEST_F(ColorsListTest, ChangesTable) {
  // Each case gives the starting ids, one change, the ids expected after it and the signals in
  // their order. A change that is refused must leave both the ids and the log as they were.
  struct Case {
    const char* name;
    std::initializer_list<const char*> start;
    std::function<void(ColorsModel&)> change;
    std::vector<std::string> ids;
    std::vector<std::string> emitted;
  };
  const std::vector<std::string> none;
  const Case cases[] = {
      {"insert past the end appends",
       {"A", "B"},
       [](ColorsModel& l) { l.insert(5, "C"); },
       {"A", "B", "C"},
       {"added", "modified"}},
      {"insert before the first",
       {"A", "B"},
       [](ColorsModel& l) { l.insert(0, "C"); },
       {"C", "A", "B"},
       {"added", "modified"}},
      {"move past the end goes last",
       {"A", "B", "C"},
       [](ColorsModel& l) { l.move(0, 10); },
       {"B", "C", "A"},
       {"moved", "modified"}},
      {"move to the front",
       {"A", "B", "C"},
       [](ColorsModel& l) { l.move(2, 0); },
       {"C", "A", "B"},
       {"moved", "modified"}},
      {"move from past the end is silent",
       {"A", "B", "C"},
       [](ColorsModel& l) { l.move(3, 0); },
       {"A", "B", "C"},
       none},
      {"move onto itself still announces",
       {"A", "B", "C"},
       [](ColorsModel& l) { l.move(1, 1); },
       {"A", "B", "C"},
       {"moved", "modified"}},
      {"remove past the end",
       {"A", "B"},
       [](ColorsModel& l) { EXPECT_FALSE(l.remove(2)); },
       {"A", "B"},
       none},
      {"remove the first",
       {"A", "B"},
       [](ColorsModel& l) { EXPECT_TRUE(l.remove(0)); },
       {"B"},
       {"deleted", "modified"}},
      {"another type is refused", {"A"}, [](ColorsModel& l) { l.push_back("E"); }, {"A"}, none},
      {"an unknown id is refused", {"A"}, [](ColorsModel& l) { l.insert(0, "U"); }, {"A"}, none},
      {"the same id twice",
       {"A"},
       [](ColorsModel& l) { l.push_back("A"); },
       {"A", "A"},
       {"added", "modified"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one list, so it is emptied first: the head is removed until remove() returns
    // false on the empty list. The "deleted" signals this causes are cleared by fill().
    while (mList->remove(0)) {
    }
    fill(c.start);
    c.change(*mList);
    EXPECT_EQ(Ids(mList->getContentList()), c.ids);
    EXPECT_EQ(mLog.names(), c.emitted);
  }
}

TEST_F(ColorsListTest, OrderOfAnId) {
  EXPECT_EQ(mList->getOrder("A"), 0xFFFFFFFFu);
  // "A" stands at 1 and at 3, and the first place is the one reported. The largest unsigned value
  // marks an id that is not in the list.
  fill({"B", "A", "C", "A"});
  EXPECT_EQ(mList->getOrder("A"), 1u);
  EXPECT_EQ(mList->getOrder("C"), 2u);
  EXPECT_EQ(mList->getOrder("U"), 0xFFFFFFFFu);
}

TEST_F(ColorsListTest, AListInNoContainerTakesNothing) {
  // "A" and "B" exist in the container of the fixture, but this list was never added to it and so
  // has nowhere to look them up.
  ColorsModel loose;
  loose.push_back("A");
  loose.insert(0, "B");
  EXPECT_TRUE(loose.getContentList().empty());
}

TEST_F(ColorsListTest, StoredFormReadWriteAndRemap) {
  fill({"A", "B", "C"});
  const QVariantMap written = contenttest::Written(*mList);
  EXPECT_EQ(written.value("orderedListVersion"), QVariant(1));
  EXPECT_EQ(written.value("list").toStringList(), QStringList({"A", "B", "C"}));

  // This list is in no container either, yet it takes all three ids: the checks of push_back and
  // insert do not apply to reading.
  ColorsModel read;
  ASSERT_TRUE(read.fromVariantMap(contenttest::ThroughJson(written)));
  EXPECT_EQ(Ids(read.getContentList()), Ids(mList->getContentList()));

  // Ids that name nothing are read as stored.
  struct Case {
    const char* name;
    QVariantMap map;
    bool result;
    std::vector<std::string> ids;
    const char* warning;
  };
  // An older version still loads and a newer one is refused. A missing version fails silently,
  // while a newer version and a missing list each log one line.
  const Case cases[] = {
      {"version 0",
       {{"orderedListVersion", 0}, {"list", QStringList{"X", "Y"}}},
       true,
       {"X", "Y"},
       nullptr},
      {"version 2",
       {{"orderedListVersion", 2}, {"list", QStringList{"X"}}},
       false,
       {"A", "B", "C"},
       "Fail to load OrderedListModel, incompatible version"},
      {"no list",
       {{"orderedListVersion", 1}},
       false,
       {"A", "B", "C"},
       "Fail to load OrderedListModel, list is missing"},
      {"no version", {{"list", QStringList{"X"}}}, false, {"A", "B", "C"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorsModel list;
    // Gives the list known contents first, so that a failed read can be seen to leave "A", "B",
    // "C" untouched instead of half replacing them.
    ASSERT_TRUE(list.fromVariantMap(written));
    const contenttest::ModifiedCounter modified(&list);
    qztest::LogCapture capture;
    EXPECT_EQ(list.fromVariantMap(c.map), c.result);
    EXPECT_EQ(Ids(list.getContentList()), c.ids);
    EXPECT_EQ(capture.lines().size(), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_TRUE(capture.has(qz::WARNING, "", c.warning));
    }
    EXPECT_EQ(modified.count(), 0);
  }

  const contenttest::ModifiedCounter modified(mList);
  // "B" has no entry in the map and stays, and "U" is not in the list and is ignored. Remapping
  // does not count as a modification.
  mList->remapContentId({{"A", "X"}, {"C", "Z"}, {"U", "V"}});
  EXPECT_EQ(Ids(mList->getContentList()), (std::vector<std::string>{"X", "B", "Z"}));
  EXPECT_EQ(modified.count(), 0);
}

TEST_F(ColorsListTest, AListDeletedByItsListenerIsLeftAlone) {
  // The container owns the list; a listener that removes it from there
  // must not see it touched again (the address sanitizer would tell).
  const QByteArray listId = mList->getContentId();
  // The slot runs inside push_back, so the list is destroyed in the middle of its own call. The
  // container serves as context because it outlives the list, and the id is captured by value
  // because the list that owns it goes away.
  QObject::connect(mList, &ColorsModel::added, &mContainer,
                   [this, listId] { mContainer.removeContent(listId); });
  mList->push_back("A");
  // mList dangles now, so the check has to ask the container by id.
  EXPECT_EQ(mContainer.getContent(listId), nullptr);
}

TEST_F(ColorsListTest, ListedContentsCountAsAggregated) {
  fill({"A", "C"});
  Content::tContentIdVector ids;
  kv::asset::tResourceIdSet resources;
  mList->getAggregatedContentsAndReferencedResources(ids, resources);
  // Sorted first, so the test does not depend on the order in which the ids are collected.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (Content::tContentIdVector{"A", "C"}));
}

// Every concrete list turns the kinds 0, 1 and 2 into moved, deleted and
// added, and any other value into nothing.
template <class tList> std::vector<std::string> SignalsOfKinds() {
  // The list is in no container, which is enough here because sendSignal is called directly and no
  // id is looked up.
  Exposed<tList> list;
  querytest::SignalLog log;
  log.listen(&list, &tList::added, "added");
  log.listen(&list, &tList::moved, "moved");
  log.listen(&list, &tList::deleted, "deleted");
  for (int kind : {0, 1, 2, 7})
    list.sendSignal(static_cast<typename tList::SIGNAL_TYPE>(kind), "K");
  return log.names();
}

TEST(ContentLists, EachListSignalsByKind) {
  querytest::EnsureApplication();
  // Four kinds are sent and three names come back, in the order 0, 1, 2; the 7 must add none.
  const std::vector<std::string> expected = {"moved", "deleted", "added"};
  EXPECT_EQ(SignalsOfKinds<ColorsModel>(), expected);
  EXPECT_EQ(SignalsOfKinds<kv::client::CutPlanes>(), expected);
  EXPECT_EQ(SignalsOfKinds<kv::client::ExportsModel>(), expected);
  EXPECT_EQ(SignalsOfKinds<kv::client::VisibilityModelBase>(), expected);
  EXPECT_EQ(SignalsOfKinds<kv::client::ObjectGroupContainerModel>(), expected);
}

} // namespace
