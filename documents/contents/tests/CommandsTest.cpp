/*
 * Runs the undoable commands on filters, content properties, resources and drawings, and compares
 * the content after redo, undo and a second redo. The fixture holds one container with one filter
 * group; push() sends a command through the action manager, which runs it and puts it on the stack
 * that the tests then step back and forth. The commands are given a container and content ids, not
 * the contents, so a target may disappear while its command is still on the stack. Two groups of
 * cases also cover the actions that push such commands when triggered.
 */
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ContentCommands.h>
#include <TaskCore/DrawingModel.h>
#include <TaskCore/FilterCommands.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/TemplateActionObject.h>
#include <TaskCore/UpdateAction.h>

#include <Drawing/PrimitiveModel.h>
#include <KalKernel/kalActionManager.h>

#include "ContentModelsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// Actions load the font configuration once per process and keep it to the
// end: the leak checker is told to leave fontconfig's own memory alone.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // The leak checker's runtime looks this function up by its exact name, hence the C linkage and
  // default visibility, and `used` keeps it although nothing here calls it. A rule applies when
  // its pattern matches a frame or module in the allocation's stack.
  return "leak:libfontconfig.so\n";
}

namespace {

using kv::client::Filter;
using kv::client::FilterSet;
using kv::client::ObjectGroupModel;

const Filter::FilterType cLiteral{Filter::LiteralFilter, Filter::GenericSet};
const Filter::FilterType cMetaBlock{Filter::SetFilter, Filter::MetaBlockSet};

// Looks the root set up again at each call. The reference belongs to the group's solver, so it
// must not be kept beyond the group.
FilterSet& Root(ObjectGroupModel& group) { return *group.editFilterSolver()->getRootFilter(); }

class CommandsTest : public ::testing::Test {
protected:
  // The application comes first, before any action or content that may need it. The group is given
  // its services right after it joins the container.
  void SetUp() override {
    querytest::EnsureApplication();
    mContainer = std::make_unique<kv::asset::Container>();
    mGroup = contenttest::Add(*mContainer, new ObjectGroupModel());
    mGroup->initializeWithServices(&mBundle);
  }

  // Adds a literal at the end of the top level: a null parent means the root and -1 means append,
  // so "A" then "B" gives the order A, B.
  Filter::FilterId addLiteral(const QString& text) {
    const Filter::FilterId id =
        mGroup->createFilter(cLiteral, Filter::FilterId::null, -1, Filter::FilterId::null, false);
    Filter::FilterDescriptor descriptor = Root(*mGroup).editFilter(id)->getFilterDescriptor();
    descriptor.setFilterData(text, "build");
    // The descriptor is a copy, so the edit takes effect here. The filter keeps its id, and the
    // value returned below stays valid.
    Root(*mGroup).editFilter(id)->applyFilterDescriptorExceptId(descriptor);
    return id;
  }

  // Top-level ids only; filters inside a block do not show up here.
  std::vector<Filter::FilterId> order() {
    std::vector<Filter::FilterId> ids;
    for (const Filter* filter : Root(*mGroup).getFilters()) ids.push_back(filter->getFilterId());
    return ids;
  }

  QUndoStack& stack() { return mServices.mManager.editUndoStack(); }
  // The command has already run once when this returns, which is why tests check its effect
  // straight after. It must come from `new`, since the undo stack deletes it.
  void push(QUndoCommand* command) { mServices.mManager.pushCommand(command, true); }

  contenttest::ActionServices mServices;
  // Takes the address of mServices and so has to follow it. mContainer is declared later still, so
  // it is destroyed first, while the services its contents were given are alive.
  kv::client::ServicesInterface mBundle{&mServices};
  std::unique_ptr<kv::asset::Container> mContainer;
  // Lives as long as the container; not to be used once mContainer is reset.
  ObjectGroupModel* mGroup = nullptr;
};

TEST_F(CommandsTest, CreateUndoRedoKeepsTheIdAndAMetaBlockItsSubFilters) {
  Filter::FilterDescriptor block;
  block.mType = cMetaBlock;
  // The flag after the descriptor picks the direction: false creates, true removes. Undo does the
  // opposite.
  push(new kv::client::CreateRemoveFilterCommand("create", mContainer.get(), mGroup->getContentId(),
                                                 block, false, -1, Filter::FilterId::null));
  ASSERT_EQ(order().size(), 1u);
  const Filter::FilterId blockId = order()[0];
  // Added directly on the group, so the stack has no step for it and the undo below is that of the
  // block's creation.
  ASSERT_FALSE(mGroup->createFilter(cLiteral, blockId, -1, Filter::FilterId::null, false).isNull());

  stack().undo();
  EXPECT_TRUE(order().empty());
  stack().redo();
  // Redo must bring the block back under its first id, because later steps on a stack name their
  // filter by id.
  ASSERT_EQ(order(), std::vector<Filter::FilterId>{blockId});

  // Removing the block and undoing brings its sub-filter back with it.
  Filter::FilterDescriptor current = Root(*mGroup).editFilter(blockId)->getFilterDescriptor();
  push(new kv::client::CreateRemoveFilterCommand("remove", mContainer.get(), mGroup->getContentId(),
                                                 current, true, 0, Filter::FilterId::null));
  EXPECT_TRUE(order().empty());
  stack().undo();
  ASSERT_EQ(order(), std::vector<Filter::FilterId>{blockId});
  const auto* restored = dynamic_cast<const FilterSet*>(Root(*mGroup).getFilter(blockId));
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->getFilters().size(), 1u);
}

TEST_F(CommandsTest, MoveAndItsUndoRestoreTheOrder) {
  const std::vector<Filter::FilterId> abcd = {addLiteral("A"), addLiteral("B"), addLiteral("C"),
                                              addLiteral("D")};
  // The four names are references into abcd, so that vector has to outlive them.
  const auto& [a, b, c, d] = std::tie(abcd[0], abcd[1], abcd[2], abcd[3]);
  struct Case {
    Filter::FilterId moved;
    int position;
    std::vector<Filter::FilterId> expected;
  };
  // The position counts in the list as it is before the move, with the moved filter still in it.
  // Moving a to 3 in a, b, c, d puts it before d and gives b, c, a, d, not b, c, d, a.
  const Case cases[] = {{c, 0, {c, a, b, d}}, {a, 3, {b, c, a, d}}};
  for (const Case& test : cases) {
    push(new kv::client::MoveFilterCommand("move", mContainer.get(), mGroup->getContentId(),
                                           test.moved, test.position));
    EXPECT_EQ(order(), test.expected) << test.position;
    // The undo also resets the list, so each case starts from a, b, c, d.
    stack().undo();
    EXPECT_EQ(order(), abcd) << test.position;
  }

  // Built for a group the container does not hold: nothing either way.
  push(new kv::client::MoveFilterCommand("move", mContainer.get(), "no such group", a, 2));
  stack().undo();
  EXPECT_EQ(order(), abcd);
}

TEST_F(CommandsTest, UpdateFilterAppliesBothWaysAndSurvivesTheFilterRemoval) {
  const Filter::FilterId id = addLiteral("old");
  // Copied from the live filter, so it carries that filter's id, which is how the command knows
  // what to update.
  Filter::FilterDescriptor changed = Root(*mGroup).editFilter(id)->getFilterDescriptor();
  changed.setFilterData(QString("new"), "build");
  changed.mInverted = true;
  push(new kv::client::UpdateFilterCommand("update", mContainer.get(), mGroup->getContentId(),
                                           changed));
  EXPECT_EQ(Root(*mGroup).getFilter(id)->getFilterDescriptor().getFilterData(), QString("new"));
  EXPECT_TRUE(Root(*mGroup).getFilter(id)->getFilterDescriptor().mInverted);
  stack().undo();
  EXPECT_EQ(Root(*mGroup).getFilter(id)->getFilterDescriptor().getFilterData(), QString("old"));
  EXPECT_FALSE(Root(*mGroup).getFilter(id)->getFilterDescriptor().mInverted);

  // Removed behind the stack's back. The redo then has no filter to update, and must neither fail
  // nor bring it back.
  ASSERT_TRUE(mGroup->removeFilter(id));
  stack().redo();
  EXPECT_TRUE(order().empty());
}

TEST_F(CommandsTest, CopyMakesAFreshFilterEachRedo) {
  const Filter::FilterId source = addLiteral("copied");
  // The destination group comes first, then the group copied from, the filter, the position and
  // the parent.
  push(new kv::client::CopyFilterCommand("copy", mContainer.get(), mGroup->getContentId(),
                                         mGroup->getContentId(), source, 0, Filter::FilterId::null));
  ASSERT_EQ(order().size(), 2u);
  const Filter::FilterId first = order()[0];
  EXPECT_NE(first, source);
  EXPECT_EQ(Root(*mGroup).getFilter(first)->getFilterDescriptor().getFilterData(),
            QString("copied"));
  stack().undo();
  EXPECT_EQ(order(), std::vector<Filter::FilterId>{source});
  stack().redo();
  ASSERT_EQ(order().size(), 2u);
  // Unlike a created filter, a copy gets a new id on each redo, so an id read after the first run
  // must not be kept for later use.
  EXPECT_NE(order()[0], first);
}

// One line per filter, parents before their filters, depth first: type,
// settings and depth, but not the id, which goes to `ids`.
void Shape(const Filter& filter, int depth, QStringList& lines, std::vector<Filter::FilterId>& ids) {
  const Filter::FilterDescriptor& d = filter.getFilterDescriptor();
  // A set's data is printed as an empty field, so sets compare by type, operator, flags and
  // members.
  lines << QString("%1 %2/%3 %4 op%5 inv%6 on%7")
               .arg(depth)
               .arg(d.mType.mType)
               .arg(d.mType.mSetType)
               .arg(d.mType.mType == Filter::SetFilter ? QString() : d.getFilterData().toString())
               .arg(d.mOperator)
               .arg(d.mInverted)
               .arg(d.mActive);
  // One id per line, in the same order: ids[n] belongs to lines[n]. Both lists are appended to, so
  // a caller that reuses them has to clear them first.
  ids.push_back(d.mId);
  // The cast gives null for a filter that is not a set, which ends the recursion there.
  if (const auto* set = qobject_cast<const FilterSet*>(&filter))
    for (const Filter* member : set->getFilters()) Shape(*member, depth + 1, lines, ids);
}

TEST_F(CommandsTest, CopyOfAMetaBlockCopiesItsWholeContentWithFreshIds) {
  // A block of two literals and a nested block holding one more.
  const Filter::FilterId block =
      mGroup->createFilter(cMetaBlock, Filter::FilterId::null, -1, Filter::FilterId::null, false);
  // Like addLiteral(), but for a chosen type and parent. The operators and inversions differ
  // between the filters, so a setting that the copy loses changes a line of the shape.
  const auto addIn = [&](const Filter::FilterId& parent, Filter::FilterType type,
                         const QString& text, Filter::FilterOperator op, bool inverted) {
    const Filter::FilterId id =
        mGroup->createFilter(type, parent, -1, Filter::FilterId::null, false);
    Filter::FilterDescriptor descriptor = Root(*mGroup).editFilter(id)->getFilterDescriptor();
    descriptor.setFilterData(text, "build");
    descriptor.mOperator = op;
    descriptor.mInverted = inverted;
    Root(*mGroup).editFilter(id)->applyFilterDescriptorExceptId(descriptor);
    return id;
  };
  addIn(block, cLiteral, "A", Filter::Union, false);
  addIn(block, cLiteral, "B", Filter::Intersection, true);
  const Filter::FilterId nested = addIn(block, cMetaBlock, "", Filter::Exclusion, false);
  addIn(nested, cLiteral, "C", Filter::Union, true);

  QStringList sourceShape;
  std::vector<Filter::FilterId> sourceIds;
  Shape(*Root(*mGroup).getFilter(block), 0, sourceShape, sourceIds);
  // The block, A, B, the nested block and C.
  ASSERT_EQ(sourceShape.size(), 5);

  ObjectGroupModel* other = contenttest::Add(*mContainer, new ObjectGroupModel());
  other->initializeWithServices(&mBundle);

  for (ObjectGroupModel* target : {mGroup, other}) {
    SCOPED_TRACE(target == mGroup ? "same group" : "other group");
    // 1 for the group that holds the source block, 0 for the other one.
    const std::size_t before = Root(*target).getFilters().size();
    push(new kv::client::CopyFilterCommand("copy", mContainer.get(), target->getContentId(),
                                           mGroup->getContentId(), block, 0,
                                           Filter::FilterId::null));
    std::vector<Filter::FilterId> seen = sourceIds;
    // The first round looks at the copy made by the push, the second at the one made by the redo
    // that closes the first round. `seen` grows across both, so the second copy cannot reuse an id
    // of the first.
    for (int run = 0; run < 2; ++run) {
      ASSERT_EQ(Root(*target).getFilters().size(), before + 1);
      // Position 0 puts the copy in front. The reference is good until the undo below removes the
      // filter.
      const Filter& copy = *Root(*target).getFilters().front();
      QStringList copyShape;
      std::vector<Filter::FilterId> copyIds;
      Shape(copy, 0, copyShape, copyIds);
      EXPECT_EQ(copyShape, sourceShape);
      // Fresh ids: none of the source's, none of an earlier run's, no two alike.
      for (const Filter::FilterId& id : copyIds) {
        EXPECT_FALSE(id.isNull());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0);
        seen.push_back(id);
      }
      stack().undo();
      EXPECT_EQ(Root(*target).getFilters().size(), before);
      for (const Filter::FilterId& id : copyIds) EXPECT_FALSE(Root(*target).getFilter(id));
      stack().redo();
    }
    // The source is untouched by all of it.
    QStringList stillShape;
    std::vector<Filter::FilterId> stillIds;
    Shape(*Root(*mGroup).getFilter(block), 0, stillShape, stillIds);
    EXPECT_EQ(stillShape, sourceShape);
    // The ids are compared as well: copying within the same group must not renumber the source.
    EXPECT_EQ(stillIds, sourceIds);
  }
}

TEST_F(CommandsTest, ABlockCopiedIntoItselfHoldsItsFormerContentOnce) {
  const Filter::FilterId block =
      mGroup->createFilter(cMetaBlock, Filter::FilterId::null, -1, Filter::FilterId::null, false);
  ASSERT_FALSE(mGroup->createFilter(cLiteral, block, -1, Filter::FilterId::null, false).isNull());
  // Source and parent are the same block. The content has to be taken as it was before the
  // insertion; a walk over the growing block would meet the copy inside itself.
  push(new kv::client::CopyFilterCommand("copy", mContainer.get(), mGroup->getContentId(),
                                         mGroup->getContentId(), block, -1, block));
  QStringList lines;
  std::vector<Filter::FilterId> ids;
  Shape(*Root(*mGroup).getFilter(block), 0, lines, ids);
  // The block, its literal, the copy, and the copy's literal.
  ASSERT_EQ(lines.size(), 4);
  // The literal stands at depth 1 and its copy at depth 2. Dropping the first two characters, the
  // depth digit and the space, leaves the parts that must agree.
  EXPECT_EQ(lines[1].mid(2), lines[3].mid(2));
  stack().undo();
  ids.clear();
  lines.clear();
  Shape(*Root(*mGroup).getFilter(block), 0, lines, ids);
  EXPECT_EQ(lines.size(), 2);
}

TEST_F(CommandsTest, CommandsDoNothingOnceTheirContainerIsGone) {
  const Filter::FilterId id = addLiteral("A");
  Filter::FilterDescriptor descriptor = Root(*mGroup).editFilter(id)->getFilterDescriptor();
  const QByteArray group = mGroup->getContentId();
  // A plain pointer taken before the reset; the commands get it while it is valid and have to
  // notice by themselves that the container has gone.
  kv::asset::Container* container = mContainer.get();
  push(new kv::client::CreateRemoveFilterCommand("remove", container, group, descriptor, true, 0,
                                                 Filter::FilterId::null));
  push(new kv::client::CreateRemoveFilterCommand("create", container, group, descriptor, false, 0,
                                                 Filter::FilterId::null));
  push(new kv::client::MoveFilterCommand("move", container, group, id, 0));
  push(new kv::client::UpdateFilterCommand("update", container, group, descriptor));
  push(new kv::client::CopyFilterCommand("copy", container, group, group, id, 0,
                                         Filter::FilterId::null));
  push(new kv::client::UpdateCommand(container, group, "ignoreCutplane", true));
  push(new kv::client::FullUpdateCommand(container, group, QVariantMap()));
  // Aimed at a filter group, not a drawing, so this command also has to cope with a content of
  // another type.
  push(new kv::client::CleanDrawingCommand(container, group));
  push(new kv::client::AddResourcesCommand(container, {{"r", "bytes"}}, nullptr));
  push(new kv::client::RemoveUnreferencedResourcesCommand(container, nullptr));
  // Ten commands are on the stack at this point, and both loops below walk through them with no
  // container left.
  mContainer.reset();
  mGroup = nullptr;
  while (stack().canUndo()) stack().undo();
  while (stack().canRedo()) stack().redo();
  // No state is left to compare: the test passes if the undo and redo calls return.
  SUCCEED();
}

TEST_F(CommandsTest, UpdateCommandOldValues) {
  auto* bucket = contenttest::Add(*mContainer, new kv::client::ColorBucketModel());
  bucket->setVisualState(1);
  const QVariant given(5);
  struct Case {
    const char* name;
    QByteArray contentId;
    // Null makes the command read the old value from the content when it is built; otherwise undo
    // uses the value pointed to.
    const QVariant* oldValue;
    QVariant afterUndo;
  };
  const Case cases[] = {
      {"read from the content", bucket->getContentId(), nullptr, QVariant(1)},
      {"given", bucket->getContentId(), &given, QVariant(5)},
  };
  for (const Case& test : cases) {
    // Back to 1 before each command is built. With `given`, undo must then end at 5, so the
    // supplied value wins over the 1 the content really had.
    bucket->setVisualState(1);
    push(new kv::client::UpdateCommand(mContainer.get(), test.contentId, "visualState", 3,
                                       test.oldValue));
    EXPECT_EQ(bucket->getVisualState(), 3) << test.name;
    stack().undo();
    EXPECT_EQ(QVariant(bucket->getVisualState()), test.afterUndo) << test.name;
  }

  // Built before its content exists: there was no value to read, and undo
  // sets the invalid one it kept, which clears a dynamic property.
  auto* late = new kv::client::ColorBucketModel();
  // A local object whose redo() and undo() are called by hand; the stack would try to delete it.
  kv::client::UpdateCommand early(mContainer.get(), late->getContentId(), "custom", 1);
  contenttest::Add(*mContainer, late);
  early.redo();
  EXPECT_EQ(late->property("custom"), QVariant(1));
  early.undo();
  EXPECT_FALSE(late->property("custom").isValid());
}

TEST_F(CommandsTest, FullUpdateRestoresTheWholeState) {
  auto* bucket = contenttest::Add(*mContainer, new kv::client::ColorBucketModel());
  bucket->setColor(QColor(Qt::green));
  kv::client::ColorBucketModel other;
  other.setColor(QColor(Qt::blue));
  // `other` never joins the container. Only its written map is used, as the new state for the
  // bucket.
  push(new kv::client::FullUpdateCommand(mContainer.get(), bucket->getContentId(),
                                         contenttest::Written(other)));
  EXPECT_EQ(bucket->getColor(), QColor(Qt::blue));
  stack().undo();
  EXPECT_EQ(bucket->getColor(), QColor(Qt::green));
}

TEST_F(CommandsTest, AddedResourcesUndoAlsoCollectsEarlierOrphansAndRedoRestoresThem) {
  // No content refers to this resource, so a collection of unreferenced resources takes it too.
  ASSERT_TRUE(mContainer->addResource("orphan", "old bytes"));
  push(new kv::client::AddResourcesCommand(mContainer.get(), {{"added", "new bytes"}}, nullptr));
  QByteArray bytes;
  EXPECT_TRUE(mContainer->getResource("added", bytes));
  // Undo clears out whatever is unreferenced, not just what the command added, so "orphan" goes
  // together with "added". The command has to keep those bytes for its redo.
  stack().undo();
  EXPECT_FALSE(mContainer->getResource("added", bytes));
  EXPECT_FALSE(mContainer->getResource("orphan", bytes));
  stack().redo();
  EXPECT_TRUE(mContainer->getResource("added", bytes));
  ASSERT_TRUE(mContainer->getResource("orphan", bytes));
  EXPECT_EQ(bytes, "old bytes");

  // The same collection as a command of its own: here redo removes the orphan and undo brings it
  // back.
  push(new kv::client::RemoveUnreferencedResourcesCommand(mContainer.get(), nullptr));
  EXPECT_FALSE(mContainer->getResource("orphan", bytes));
  stack().undo();
  EXPECT_TRUE(mContainer->getResource("orphan", bytes));
}

TEST_F(CommandsTest, UpdateActionPushesOneStepPerTriggerUnlessNotUndoable) {
  auto* bucket = contenttest::Add(*mContainer, new kv::client::ColorBucketModel());
  kv::client::UpdateAction action(&mServices.mManager);
  EXPECT_EQ(action.text(), "Update content property");

  bucket->setVisualState(1);
  // The flag after the value says whether a trigger is undoable; the null pointer leaves the old
  // value to be read from the content.
  action.setData(mContainer.get(), bucket->getContentId(), "visualState", 2, true, nullptr);
  action.trigger();
  // The value is already 2, yet this trigger still adds a step: one per trigger, not one per
  // change.
  action.trigger();
  EXPECT_EQ(stack().count(), 2);
  EXPECT_EQ(bucket->getVisualState(), 2);

  stack().clear();
  // Without undo the value is set all the same, but the stack stays empty.
  action.setData(mContainer.get(), bucket->getContentId(), "visualState", 0, false, nullptr);
  action.trigger();
  EXPECT_EQ(bucket->getVisualState(), 0);
  EXPECT_EQ(stack().count(), 0);

  // The bucket stands at 0 when this action runs; undo goes to the supplied 3 instead.
  const QVariant old(3);
  action.setData(mContainer.get(), bucket->getContentId(), "visualState", 1, true, &old);
  action.trigger();
  stack().undo();
  EXPECT_EQ(bucket->getVisualState(), 3);

  // Triggered after its container is gone: nothing, and no step.
  stack().clear();
  // The action still holds the data set above, and has to find out at the trigger that its
  // container no longer exists.
  mContainer.reset();
  action.trigger();
  EXPECT_EQ(stack().count(), 0);
}

// Counts its runs, to show that a trigger reaches executeAction() exactly once.
class CountingAction : public kv::client::TemplateActionObject {
public:
  using TemplateActionObject::TemplateActionObject;
  void executeAction() override { ++mRuns; }
  int mRuns = 0;
};

TEST_F(CommandsTest, TemplateActionRunsOncePerTrigger) {
  CountingAction action("CountingAction", "Count", &mServices.mManager);
  action.trigger();
  EXPECT_EQ(action.mRuns, 1);
  action.trigger();
  EXPECT_EQ(action.mRuns, 2);
}

QVariantMap Picture(const char* id) {
  return {{"type", "Image"}, {"resourceid", id}, {"center", QVariantList{1, 2}}};
}

TEST_F(CommandsTest, DrawingResourcesClearAndUndo) {
  auto* drawing = contenttest::Add(*mContainer, new kv::client::DrawingModel());
  // clear() below needs the services, because it works by putting a command on their undo stack.
  drawing->initializeWithServices(&mBundle);
  EXPECT_TRUE(drawing->isEmpty());
  const contenttest::ModifiedCounter modified(drawing);
  drawing->model()->addPrimitive(Picture("pic"));
  // The same resource a second time: the list of needed ids has one entry per use, "pic" twice,
  // while the set of referenced resources merges them into one. The rectangle adds to neither.
  drawing->model()->addPrimitive(Picture("pic"));
  drawing->model()->addPrimitive(
      {{"type", "Rectangle"}, {"parameters", QVariantMap{}}});
  // A lower bound, so a primitive may signal more than one change while it is added.
  EXPECT_GE(modified.count(), 2);
  EXPECT_EQ(drawing->neededResourcesIds(), (QList<QByteArray>{"pic", "pic"}));
  kv::asset::Content::tContentIdVector ids;
  kv::asset::tResourceIdSet resources;
  drawing->getAggregatedContentsAndReferencedResources(ids, resources);
  EXPECT_EQ(resources, kv::asset::tResourceIdSet{"pic"});

  const int count = drawing->model()->count();
  drawing->clear();
  EXPECT_TRUE(drawing->isEmpty());
  // Three primitives go in a single step, so one undo brings the whole sketch back.
  EXPECT_EQ(stack().count(), 1);
  stack().undo();
  EXPECT_EQ(drawing->model()->count(), count);
  EXPECT_EQ(drawing->neededResourcesIds(), (QList<QByteArray>{"pic", "pic"}));

  // A stored sketch reads back without marking the content modified.
  kv::client::DrawingModel read;
  const contenttest::ModifiedCounter readModified(&read);
  ASSERT_TRUE(read.fromVariantMap(contenttest::ThroughJson(contenttest::Written(*drawing))));
  EXPECT_EQ(read.model()->count(), count);
  EXPECT_EQ(readModified.count(), 0);
}

} // namespace
