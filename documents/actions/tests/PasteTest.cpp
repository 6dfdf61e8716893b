/*
 * Checks pasting from the clipboard at two levels. The lower one puts copied contents or
 * handwritten JSON on the clipboard, extracts it by format or through a translator, and inspects
 * the resulting lists. The upper one runs the paste action on a target in the container and
 * inspects the contents, the resources and the undo stack. An action has to be configured with a
 * container, a target id and a translator before it runs, and the translator needs its formats
 * first. Pasting replaces contents, so tests keep ids across a paste, an undo or a redo and look
 * the objects up again.
 */
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/PasteContentToContentAction.h>
#include <TaskCore/PasteObjectGroupTranslator.h>

#include "ClipboardTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using actiontest::Format;
using actiontest::LeafContent;
using actiontest::ListContent;
using actiontest::SetClipboard;
using kv::asset::Content;
using kv::client::PasteContentTranslatorInterface;
using tContents = PasteContentTranslatorInterface::tContents;
using tReferenced = PasteContentTranslatorInterface::tReferencedContents;
using tResources = PasteContentTranslatorInterface::tResources;

/// One extraction's three lists, released at the end.
struct Extracted {
  // The lists run in parallel: referenced[i] holds the sub-contents of contents[i], and
  // resources[i] the resources that content and its sub-contents need.
  tContents contents;
  tReferenced referenced;
  tResources resources;
  // Releasing in the destructor also covers a test that leaves early through a failed ASSERT.
  ~Extracted() { PasteContentTranslatorInterface::FreeContents(contents, referenced); }
  bool from(const QString& type) {
    return PasteContentTranslatorInterface::ExtractContentFromClipboard(type, contents, referenced,
                                                                       resources);
  }
  bool from(PasteContentTranslatorInterface& translator) {
    return translator.extractContentsFromClipboard(contents, referenced, resources);
  }
  bool empty() const { return contents.empty() && referenced.empty() && resources.empty(); }
};

// Joins the pieces as raw text without escaping, so the id and type must be plain names, and the
// last two arguments must already be JSON: an array and an object. The result is one object, which
// callers wrap in brackets because a format holds an array. Payload("a", "testLeaf") starts with
// {"contentid":"a","contenttype":"testLeaf" and ends with an empty array and an empty object.
QByteArray Payload(const char* id, const char* type, const QByteArray& referenced = "[]",
                   const QByteArray& resources = "{}") {
  return QByteArray("{\"contentid\":\"") + id + "\",\"contenttype\":\"" + type +
         "\",\"content\":{\"text\":\"t\"},\"referencedcontents\":" + referenced +
         ",\"resources\":" + resources + "}";
}

class PasteTest : public actiontest::ClipboardFixture {
protected:
  /// A list with two leaves that show pictures, copied onto the clipboard.
  ListContent* copyListWithTwoLeaves() {
    mContainer->addResource("p1", "one");
    mContainer->addResource("p2", "two");
    // The leaves are kept in members so that a test can compare their ids and texts with those of
    // the pasted copies.
    mFirst = leaf("first", {"p1"});
    mSecond = leaf("second", {"p2"});
    ListContent* copied = list({mFirst, mSecond});
    copy({copied->getContentId()});
    return copied;
  }

  /// Pastes the clipboard's lists into the target through the paste action.
  void pasteListInto(const QByteArray& targetId) {
    // The action is handed the translator's address, so the translator is declared first and
    // outlives it.
    kv::client::PasteContentSimpleTranslator translator;
    translator.configureTranslator(&mBundle, {Format(ListContent::cType)});
    kv::client::PasteContentToContentAction action(&mBundle, &manager());
    action.configurePasteAction(mContainer, targetId, &translator);
    // QAction ignores trigger() while it is disabled. Without this check a disabled action would
    // look like a paste that did nothing.
    EXPECT_TRUE(action.isEnabled());
    action.trigger();
  }

  LeafContent* mFirst = nullptr;
  LeafContent* mSecond = nullptr;
};

TEST_F(PasteTest, EachExtractionGetsFreshIdsReferringToItsOwnCopies) {
  const ListContent* copied = copyListWithTwoLeaves();
  Extracted one;
  Extracted two;
  ASSERT_TRUE(one.from(Format(ListContent::cType)));
  ASSERT_TRUE(two.from(Format(ListContent::cType)));

  // Starts with the three source ids. Each of the two extractions then adds three more, and
  // insert() reports false for any repeat, so all nine ids must differ.
  std::set<QByteArray> ids = {copied->getContentId(), mFirst->getContentId(),
                              mSecond->getContentId()};
  for (Extracted* extracted : {&one, &two}) {
    ASSERT_EQ(extracted->contents.size(), 1u);
    ASSERT_EQ(extracted->referenced.size(), 1u);
    ASSERT_EQ(extracted->resources.size(), 1u);
    const auto* pasted = qobject_cast<ListContent*>(extracted->contents[0]);
    ASSERT_TRUE(pasted);
    const tContents& own = extracted->referenced[0];
    ASSERT_EQ(own.size(), 2u);
    // The copied list named the source leaves. The pasted one must name its own copies instead, in
    // the same order.
    EXPECT_EQ(pasted->mMembers, (QList<QByteArray>{own[0]->getContentId(), own[1]->getContentId()}));
    EXPECT_EQ(qobject_cast<LeafContent*>(own[0])->mText, "first");
    for (const Content* content : std::vector<const Content*>{pasted, own[0], own[1]}) {
      EXPECT_TRUE(ids.insert(content->getContentId()).second);
      // Extraction makes free-standing contents. They join a container when an action pastes them.
      EXPECT_EQ(content->getContainer(), nullptr);
    }
    // The list itself uses no picture here. Both entries come from its leaves, so the resources of
    // sub-contents are gathered under the content that was copied.
    EXPECT_EQ(extracted->resources[0],
              (kv::asset::tResourceMap{{"p1", "one"}, {"p2", "two"}}));
  }
}

TEST_F(PasteTest, ReadingRefusalsAndEmptyFormats) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool result;
  };
  // A format with no payloads reads successfully and yields nothing, while one bad payload fails
  // the whole format. In the case of a good payload followed by a bad one, the content already
  // read must be dropped again, since the loop below expects empty lists every time.
  const Case cases[] = {
      {"empty format", "", true},
      {"empty array", "[]", true},
      {"not JSON", "[{", false},
      {"an object at the top", Payload("a", "testLeaf"), false},
      {"repeated id in one payload", "[" + Payload("a", "testList", "[" + Payload("b", "testLeaf") + "," + Payload("b", "testLeaf") + "]") + "]", false},
      {"an aggregated content with the pasted one's id", "[" + Payload("a", "testList", "[" + Payload("a", "testLeaf") + "]") + "]", false},
      {"empty id", "[" + Payload("", "testLeaf") + "]", false},
      {"unregistered type", "[" + Payload("a", "noSuchType") + "]", false},
      {"a good payload, then a bad one", "[" + Payload("a", "testLeaf") + "," + Payload("b", "noSuchType") + "]", false},
      {"an element that is no object", "[1]", false},
  };
  for (const Case& test : cases) {
    SetClipboard({{Format(LeafContent::cType), test.bytes}});
    Extracted extracted;
    EXPECT_EQ(extracted.from(Format(LeafContent::cType)), test.result) << test.name;
    EXPECT_TRUE(extracted.empty()) << test.name;
  }
  // The clipboard still offers the leaf format from the last case but no list format. A format
  // that is absent gives false, unlike one that is present and empty.
  Extracted missing;
  EXPECT_FALSE(missing.from(Format(ListContent::cType)));

  // The simple translator stops at an empty format and reports nothing.
  SetClipboard({{Format(LeafContent::cType), ""},
                {Format(ListContent::cType), "[" + Payload("a", "testList") + "]"}});
  kv::client::PasteContentSimpleTranslator translator;
  translator.configureTranslator(&mBundle, {Format(LeafContent::cType), Format(ListContent::cType)});
  // This answer depends on the formats offered and not on their bytes, so it is true here although
  // the extraction below gives nothing.
  EXPECT_TRUE(translator.couldExtractContentFromClipboard());
  Extracted simple;
  // The list format holds a usable payload but comes second, and the empty leaf format before it
  // ends the search.
  EXPECT_FALSE(simple.from(translator));
  EXPECT_TRUE(simple.empty());
}

TEST_F(PasteTest, AFormatFailingPartWayLeavesNoResourcesBehind) {
  // The first payload is good and brings the resource ra, and the second has an unknown type, so
  // the format fails after ra has been read.
  const QByteArray bad = "[" + Payload("a", "testLeaf", "[]", "{\"ra\":\"QQ==\"}") + "," +
                         Payload("b", "noSuchType") + "]";
  const QByteArray good = "[" + Payload("c", "testLeaf", "[]", "{\"rc\":\"Qw==\"}") + "]";
  SetClipboard({{Format("first"), bad}, {Format("second"), good}});
  kv::client::PasteContentSimpleTranslator translator;
  translator.configureTranslator(&mBundle, {Format("first"), Format("second")});
  Extracted extracted;
  // Unlike an empty format, a broken one does not end the search: the translator goes on to the
  // second format.
  ASSERT_TRUE(extracted.from(translator));
  ASSERT_EQ(extracted.contents.size(), 1u);
  ASSERT_EQ(extracted.resources.size(), 1u);
  // Had ra survived the failed format, there would be a second map or an extra key. Resource bytes
  // travel as base64, so "Qw==" arrives as "C".
  EXPECT_EQ(extracted.resources[0], (kv::asset::tResourceMap{{"rc", "C"}}));
}

TEST_F(PasteTest, ObjectGroupsPasteIntoOtherGroupTypes) {
  auto* layer = add(new kv::client::LayerModel());
  // The flag is set on the layer and not on the bucket, so it works as a marker showing which of
  // the two a pasted group was made from.
  layer->setIgnoreCutplane(true);
  auto* bucket = add(new kv::client::ColorBucketModel());
  const QByteArray layerType = kv::client::LayerModel::sLayerModelTypeName;
  const QByteArray bucketType = kv::client::ColorBucketModel::sColorBucketTypeName;
  // This is a shared global object, so its configuration lasts until the next call. The steps
  // below configure it again whenever the target type changes.
  kv::client::PasteObjectGroupTranslator& translator =
      kv::client::PasteObjectGroupTranslator::sGlobalInstace;

  // Both formats: the target's own wins.
  copy({layer->getContentId(), bucket->getContentId()});
  translator.configureTranslator(&mBundle, bucketType);
  {
    Extracted extracted;
    ASSERT_TRUE(extracted.from(translator));
    ASSERT_EQ(extracted.contents.size(), 1u);
    EXPECT_EQ(extracted.contents[0]->getTypeName(), bucketType);
    // A bucket converted from the layer would carry the flag. Its absence shows that the bucket's
    // own payload was read.
    EXPECT_FALSE(qobject_cast<kv::client::ObjectGroupModel*>(extracted.contents[0])->isIgnoreCutplane());
  }

  // Only layers: converted, keeping the group data.
  copy({layer->getContentId()});
  {
    Extracted extracted;
    ASSERT_TRUE(extracted.from(translator));
    ASSERT_EQ(extracted.contents.size(), 1u);
    // The translator is still set for a bucket target, so the layer's payload has to come out as a
    // bucket. The flag is carried over, but the id is a new one.
    auto* converted = qobject_cast<kv::client::ColorBucketModel*>(extracted.contents[0]);
    ASSERT_TRUE(converted);
    EXPECT_TRUE(converted->isIgnoreCutplane());
    EXPECT_NE(converted->getContentId(), layer->getContentId());
  }

  // A layer target takes layers only.
  copy({bucket->getContentId()});
  translator.configureTranslator(&mBundle, layerType);
  // Conversion works in one direction: a bucket target accepted a layer above, but a layer target
  // does not even count the bucket format as offered.
  EXPECT_FALSE(translator.couldExtractContentFromClipboard());
  {
    Extracted extracted;
    EXPECT_FALSE(extracted.from(translator));
    EXPECT_TRUE(extracted.contents.empty());
  }

  // Another target type: the formats count as offered, nothing extracts.
  translator.configureTranslator(&mBundle, LeafContent::cType);
  EXPECT_TRUE(translator.couldExtractContentFromClipboard());
  {
    Extracted extracted;
    EXPECT_FALSE(extracted.from(translator));
  }

  // A group with sub-contents is refused.
  SetClipboard({{Format(layerType), "[" + Payload("a", "layer", "[" + Payload("b", "testLeaf") + "]") + "]"}});
  // A bucket target takes layer payloads, as shown above. What differs in this one is the nested
  // leaf.
  translator.configureTranslator(&mBundle, bucketType);
  {
    Extracted extracted;
    EXPECT_FALSE(extracted.from(translator));
    EXPECT_TRUE(extracted.contents.empty() && extracted.referenced.empty());
  }
}

TEST_F(PasteTest, PasteReplacesTheTargetInOneUndoStep) {
  // The clipboard: two lists from another task, each with one leaf.
  kv::asset::Container source;
  // The resources live in a separate container, so finding mp and pt in the target's container
  // later proves that the paste brought them along.
  source.addResource("mp", "m");
  source.addResource("pt", "p");
  LeafContent* member = leaf("member", {"mp"}, &source);
  ListContent* firstList = list({member}, "pt", &source);
  // Two lists are copied but the target can take the place of just one. The checks below find the
  // member of the first and nothing of the second.
  ListContent* secondList = list({leaf("other", {}, &source)}, {}, &source);
  copy({firstList->getContentId(), secondList->getContentId()}, &source);

  // Each of these has a single user: s1only belongs to the sub-content s1 and tt is the target's
  // thumbnail. Once the paste replaces both users, nothing refers to the resources and they must
  // go too.
  mContainer->addResource("s1only", "x");
  mContainer->addResource("tt", "y");
  std::vector<const Content*> subs = {leaf("s1", {"s1only"}), leaf("s2"), leaf("s3")};
  ListContent* target = list(subs, "tt");
  const QByteArray targetId = target->getContentId();

  kv::client::PasteContentSimpleTranslator translator;
  translator.configureTranslator(&mBundle, {Format(ListContent::cType)});
  kv::client::PasteContentToContentAction action(&mBundle, &manager());
  action.configurePasteAction(mContainer, targetId, &translator);
  ASSERT_TRUE(action.isEnabled());
  // The ids are collected before the trigger because the sub-contents leave the container during
  // the paste, and the pointers in subs are not to be used after that.
  std::vector<QByteArray> subIds;
  for (const Content* sub : subs) subIds.push_back(sub->getContentId());

  action.trigger();
  EXPECT_EQ(stack().count(), 1);
  for (const QByteArray& id : subIds) EXPECT_FALSE(mContainer->getContent(id));
  // The target keeps its id but is looked up again, since the object behind the old pointer may
  // have been replaced.
  target = mContainer->getContent<ListContent>(targetId);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->mThumbnail, "pt");
  ASSERT_EQ(target->mMembers.size(), 1);
  const auto* pasted = mContainer->getContent<LeafContent>(target->mMembers[0]);
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->mText, "member");
  EXPECT_NE(pasted->getContentId(), member->getContentId());
  QByteArray bytes;
  EXPECT_TRUE(mContainer->getResource("mp", bytes));
  EXPECT_TRUE(mContainer->getResource("pt", bytes));
  EXPECT_FALSE(mContainer->getResource("s1only", bytes));
  EXPECT_FALSE(mContainer->getResource("tt", bytes));
  // Copied now because the undo below takes the pasted content out of the container.
  const QByteArray pastedId = pasted->getContentId();

  stack().undo();
  EXPECT_FALSE(mContainer->getContent(pastedId));
  for (const QByteArray& id : subIds) EXPECT_TRUE(mContainer->getContent(id));
  target = mContainer->getContent<ListContent>(targetId);
  EXPECT_EQ(target->mThumbnail, "tt");
  // The undo must restore the members in their former order, not just bring the contents back.
  EXPECT_EQ(target->mMembers, QList<QByteArray>(subIds.begin(), subIds.end()));
  EXPECT_TRUE(mContainer->getResource("s1only", bytes));
  EXPECT_TRUE(mContainer->getResource("tt", bytes));

  stack().redo();
  target = mContainer->getContent<ListContent>(targetId);
  EXPECT_EQ(target->mThumbnail, "pt");
  EXPECT_TRUE(mContainer->getResource("pt", bytes));
  // The redo brings the pasted leaf back under the id it had the first time, so anything that
  // refers to that id stays valid.
  EXPECT_TRUE(mContainer->getContent(pastedId));
}

TEST_F(PasteTest, PasteFailuresChangeNothing) {
  ListContent* target = list({leaf("sub")});
  kv::client::PasteContentSimpleTranslator translator;
  translator.configureTranslator(&mBundle, {Format(ListContent::cType)});
  kv::client::PasteContentToContentAction action(&mBundle, &manager());

  struct Case {
    const char* name;
    QByteArray bytes;
    QByteArray target;
    const char* warning;
  };
  // The first two cases fail while reading the clipboard: one format is valid but has no payloads,
  // and the other has a payload without id or type. In the third the payload is good, and it is
  // the target id that the container does not hold.
  const Case cases[] = {
      {"nothing extracted", "[]", target->getContentId(),
       "PasteContentToContentListAction : fail to extract contents"},
      {"broken payload", "[{}]", target->getContentId(),
       "PasteContentToContentListAction : fail to extract contents"},
      {"target not held", "[" + Payload("a", "testList") + "]", "absent",
       "PasteContentToContentListAction : target content not found"},
  };
  for (const Case& test : cases) {
    SetClipboard({{Format(ListContent::cType), test.bytes}});
    action.configurePasteAction(mContainer, test.target, &translator);
    // The capture has to exist before the slot runs, or the warning would be missed.
    const qztest::LogCapture log;
    // Calls the slot by name instead of using trigger(), which would do nothing if the
    // configuration had left the action disabled.
    QMetaObject::invokeMethod(&action, "onTriggered");
    EXPECT_TRUE(log.has(qz::WARNING, "", test.warning)) << test.name;
    // A failed paste must not leave even an empty step on the undo stack.
    EXPECT_EQ(stack().count(), 0) << test.name;
    EXPECT_EQ(mContainer->getContent<ListContent>(target->getContentId())->mMembers.size(), 1);
  }
}

TEST_F(PasteTest, ATargetListingAMissingIdStillTakesThePaste) {
  ListContent* source = list({}, {});
  copy({source->getContentId()});
  ListContent* target = list({leaf("kept")});
  // Written straight into the member list, so the target now names one real leaf and one id that
  // has no content behind it.
  target->mMembers.append("gone");
  pasteListInto(target->getContentId());
  EXPECT_EQ(stack().count(), 1);
  // The pasted list has no members, so both the real entry and the dangling one are gone
  // afterwards.
  EXPECT_TRUE(mContainer->getContent<ListContent>(target->getContentId())->mMembers.isEmpty());
}

TEST_F(PasteTest, ContentsAggregatingEachOtherCopyAndPasteOnce) {
  ListContent* a = list({});
  ListContent* b = list({a});
  // Closes the loop: b was created listing a, and now a lists b. A walk that did not remember what
  // it had visited would never end.
  a->mMembers.append(b->getContentId());
  copy({a->getContentId()});
  const QVariantList payloads = actiontest::Payloads(ListContent::cType);
  ASSERT_EQ(payloads.size(), 1);
  // The single reference is b. The copied content a is not listed again among its own references,
  // although b points back to it.
  EXPECT_EQ(payloads[0].toMap().value("referencedcontents").toList().size(), 1);

  ListContent* target = list({});
  const QByteArray targetId = target->getContentId();
  // The copy of a merges into the target and the copy of b becomes its member. So the target lists
  // the new b, and the new b lists the target.
  pasteListInto(targetId);
  EXPECT_EQ(stack().count(), 1);
  // The target takes the pasted content's place: what referred back to it
  // refers to the target, not to an id nothing holds.
  target = mContainer->getContent<ListContent>(targetId);
  ASSERT_TRUE(target);
  ASSERT_EQ(target->mMembers.size(), 1);
  const auto* member = mContainer->getContent<ListContent>(target->mMembers[0]);
  ASSERT_TRUE(member);
  EXPECT_EQ(member->mMembers, QList<QByteArray>{targetId});
  const QByteArray memberId = member->getContentId();
  stack().undo();
  stack().redo();
  // The reference back to the target must survive the round trip too, so the member is fetched
  // anew by its id.
  member = mContainer->getContent<ListContent>(memberId);
  ASSERT_TRUE(member);
  EXPECT_EQ(member->mMembers, QList<QByteArray>{targetId});
}

TEST_F(PasteTest, AWideTargetLeavesInOneRemovalAndComesBack) {
  // Each removal step scans the whole container for unreferenced
  // resources: one step per sub-content made this paste quadratic.
  ListContent* source = list({});
  copy({source->getContentId()});
  constexpr int kWidth = 20000;
  std::vector<const Content*> subs;
  for (int i = 0; i < kWidth; ++i) subs.push_back(leaf("sub", {}));
  ListContent* target = list(subs);
  const QByteArray targetId = target->getContentId();
  // The last id is kept to probe the far end of the list, since the pointers in subs are not
  // usable after the paste.
  const QByteArray lastId = subs.back()->getContentId();

  pasteListInto(targetId);
  ASSERT_EQ(stack().count(), 1);
  // The removal, the resource step, the update and the clean-up.
  EXPECT_EQ(stack().command(0)->childCount(), 4);
  EXPECT_FALSE(mContainer->getContent(lastId));
  EXPECT_TRUE(mContainer->getContent<ListContent>(targetId)->mMembers.isEmpty());

  stack().undo();
  // The single removal step has to restore all 20000 members when it is undone.
  ASSERT_EQ(mContainer->getContent<ListContent>(targetId)->mMembers.size(), kWidth);
  EXPECT_TRUE(mContainer->getContent<LeafContent>(lastId));
}

TEST_F(PasteTest, CutPayloadsFailCleanly) {
  mContainer->addResource("p", "picture bytes");
  // The picture is shared by both leaves and the thumbnail, so the payload being cut has nested
  // contents as well as resource bytes.
  ListContent* copied = list({leaf("a", {"p"}), leaf("b", {"p"})}, "p");
  copy({copied->getContentId()});
  const QByteArray whole = actiontest::ClipboardBytes(Format(ListContent::cType));
  ASSERT_FALSE(whole.isEmpty());
  // Tries each prefix from no bytes up to the whole text, so the cut falls once at every position,
  // including inside strings and between nested payloads.
  for (int length = 0; length <= whole.size(); ++length) {
    SetClipboard({{Format(ListContent::cType), whole.left(length)}});
    Extracted extracted;
    const bool read = extracted.from(Format(ListContent::cType));
    // The two ends are the readable ones: no bytes count as an empty format, and the full length
    // is the intact text. Anything in between lacks its closing bracket and must fail with the
    // lists left empty.
    if (length == 0 || length == whole.size()) {
      EXPECT_TRUE(read) << length;
    } else {
      EXPECT_FALSE(read) << length;
      EXPECT_TRUE(extracted.empty()) << length;
    }
  }
}

} // namespace

