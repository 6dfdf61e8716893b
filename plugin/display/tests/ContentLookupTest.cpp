/*
 * Checks how getContentAndDependencies finds a content in a task container by id and type, and
 * what it leaves in its two optional outputs. Each test builds its own container, in which a
 * colours model lists three buckets by id, so one test can damage the list without touching
 * another. Covered are the order and uniqueness of the gathered contents, the clearing of old
 * output on failure, and a listed id that no longer resolves. Leaving the outputs out changes the
 * outcome in that last case, so the lookup is tried both ways there.
 */
#include <LumerisPlugin/ContentLookup.h>

#include <TaskCore/CameraModel.h>
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/OrderedListModel.h>

#include "QueryTestSupport.h"

#include <gtest/gtest.h>

namespace {

using kv::asset::Content;
using kv::client::ColorBucketModel;
using kv::client::ColorsModel;
using kv::client::getContentAndDependencies;

// A task container with three colour buckets listed by a colours model.
struct ColoursTask {
  ColoursTask() {
    querytest::EnsureApplication();
    // The loop variable is a reference to the pointer, so each new bucket is stored in the array.
    // By value the array would stay null and the listing loop below would dereference null.
    for (auto*& bucket : buckets) {
      bucket = new ColorBucketModel();
      EXPECT_TRUE(container.addContent(bucket, nullptr, true));
    }
    colours = new ColorsModel();
    EXPECT_TRUE(container.addContent(colours, nullptr, true));
    for (ColorBucketModel* bucket : buckets) colours->push_back(bucket->getContentId());
  }
  kv::asset::Container container;
  ColorBucketModel* buckets[3] = {};
  ColorsModel* colours = nullptr;
};

TEST(LumerisDisplayContentLookup, TheContentThenItsAggregatesFromTheLastListed) {
  ColoursTask task;
  // A bucket listed twice is gathered once.
  task.colours->push_back(task.buckets[0]->getContentId());
  std::vector<Content*> contents;
  // The leftover entry makes the empty map expected below prove that the call clears old content;
  // the list and its buckets bring no resources of their own.
  std::map<QByteArray, QByteArray> resources{{"stale", "x"}};
  auto* found = getContentAndDependencies<kv::client::OrderedListModel<ColorBucketModel>>(
      task.container, task.colours->getContentId(), &resources, &contents);
  EXPECT_EQ(found, task.colours);
  // The content's report of its aggregates walks them last listed first;
  // they are taken from the back of that report, so the list order shows.
  kv::asset::Content::tContentIdVector reported;
  kv::asset::tResourceIdSet referenced;
  task.colours->getAggregatedContentsAndReferencedResources(reported, referenced);
  ASSERT_EQ(reported.size(), 4u);
  EXPECT_EQ(reported.front(), task.buckets[0]->getContentId());
  EXPECT_EQ(reported.back(), task.buckets[0]->getContentId());
  EXPECT_EQ(reported[1], task.buckets[2]->getContentId());
  EXPECT_EQ(contents, (std::vector<Content*>{task.colours, task.buckets[0], task.buckets[1], task.buckets[2]}));
  EXPECT_TRUE(resources.empty());
  // The derived list type is found under its own type too, without outputs.
  EXPECT_EQ(getContentAndDependencies<ColorsModel>(task.container, task.colours->getContentId()), task.colours);
}

TEST(LumerisDisplayContentLookup, AnotherTypeOrAMissingIdGivesNullAndEmptyOutputs) {
  ColoursTask task;
  const QByteArray bucketId = task.buckets[1]->getContentId();
  struct Case {
    const char* name;
    bool (*lookUp)(const kv::asset::Container&, const QByteArray&, std::map<QByteArray, QByteArray>*,
                   std::vector<Content*>*);
    QByteArray id;
  };
  // The looked-up type is fixed inside each captureless lambda, which converts to the plain
  // function pointer in Case. The pointer result is reduced to found or not found, so rows of
  // different types share one signature.
  const Case cases[] = {
      {"camera", [](const kv::asset::Container& c, const QByteArray& id, auto* r, auto* v) {
         return getContentAndDependencies<kv::client::CameraModel>(c, id, r, v) != nullptr;
       }, bucketId},
      // A colour bucket is no layer, though a layer is a colour bucket.
      {"layer", [](const kv::asset::Container& c, const QByteArray& id, auto* r, auto* v) {
         return getContentAndDependencies<kv::client::LayerModel>(c, id, r, v) != nullptr;
       }, bucketId},
      {"list of buckets", [](const kv::asset::Container& c, const QByteArray& id, auto* r, auto* v) {
         return getContentAndDependencies<kv::client::OrderedListModel<ColorBucketModel>>(c, id, r, v) != nullptr;
       }, bucketId},
      {"missing id", [](const kv::asset::Container& c, const QByteArray& id, auto* r, auto* v) {
         return getContentAndDependencies<ColorBucketModel>(c, id, r, v) != nullptr;
       }, "no such content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both outputs are filled beforehand, so finding them empty shows that a failed lookup clears
    // them instead of leaving them alone.
    std::vector<Content*> contents{task.colours};
    std::map<QByteArray, QByteArray> resources{{"stale", "x"}};
    EXPECT_FALSE(c.lookUp(task.container, c.id, &resources, &contents));
    EXPECT_TRUE(contents.empty());
    EXPECT_TRUE(resources.empty());
  }
  // The same id found under its real type shows that the nulls above came from the type asked for,
  // not from the id.
  EXPECT_EQ(getContentAndDependencies<ColorBucketModel>(task.container, bucketId), task.buckets[1]);
}

TEST(LumerisDisplayContentLookup, ADanglingAggregatedIdFailsTheWholeCall) {
  ColoursTask task;
  // Only the bucket leaves the container. The colours model still lists its id, which now leads
  // nowhere.
  ASSERT_TRUE(task.container.removeContent(task.buckets[1]->getContentId()));
  std::vector<Content*> contents;
  EXPECT_EQ(getContentAndDependencies<ColorsModel>(task.container, task.colours->getContentId(), nullptr, &contents),
            nullptr);
  EXPECT_TRUE(contents.empty());
  // Without outputs nothing is gathered, so the list itself is still found.
  EXPECT_EQ(getContentAndDependencies<ColorsModel>(task.container, task.colours->getContentId()), task.colours);
}

} // namespace
