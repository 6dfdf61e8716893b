/*
 * These tests fill a container with leaves, lists, layers and colour buckets, run a
 * CopyContentAction on some of their ids, and read the clipboard back as formats, raw bytes and
 * parsed payloads. Copied contents are grouped into one clipboard format per content type, and
 * each payload entry carries its own data, the contents it refers to and their resources. A
 * failing copy has to leave the earlier clipboard content in place and log a single warning. The
 * last test follows the action's configuration: when it is enabled, how a callback adds formats,
 * and that a second trigger copies again.
 */
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/CopyContentAction.h>
#include <TaskCore/LayerModel.h>

#include "ClipboardTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QPoint>

namespace {

using actiontest::ClipboardBytes;
using actiontest::ClipboardFormats;
using actiontest::Format;
using actiontest::Payloads;
using kv::client::CopyContentAction;

/// A content whose data JSON cannot hold.
class UnwritableContent : public kv::asset::Content {
public:
  UnwritableContent() : Content(QByteArrayLiteral("testUnwritable")) {}
  // QPoint has no JSON counterpart, so turning this map into JSON fails; the "data JSON cannot
  // hold" case below depends on that.
  void toVariantMap(QVariantMap& map) const override { map.insert("point", QPoint(1, 2)); }
  bool fromVariantMap(const QVariantMap&) override { return true; }
  void initializeWithServices(kv::client::ServicesInterface*) override {}
  void remapContentId(const tContentIdMap&) override {}
};

// Keeps the order of the entries, so comparisons against its result check order as well as
// membership.
QStringList Ids(const QVariantList& entries) {
  QStringList ids;
  for (const QVariant& entry : entries) ids << entry.toMap().value("contentid").toString();
  return ids;
}

QStringList Types(const QVariantList& entries) {
  QStringList types;
  for (const QVariant& entry : entries) types << entry.toMap().value("contenttype").toString();
  return types;
}

class CopyContentActionTest : public actiontest::ClipboardFixture {};

TEST_F(CopyContentActionTest, OneFormatPerTypeWithAggregatesAndResources) {
  mContainer->addResource("picA", "A");
  mContainer->addResource("thumb", "T");
  // The picture is named by the leaf and not by the lists, so it can reach a list's payload only
  // through the referenced leaf.
  actiontest::LeafContent* shared = leaf("shared", {"picA"});
  actiontest::LeafContent* bare = leaf("bare");
  auto* layer = add(new kv::client::LayerModel());
  auto* bucket = add(new kv::client::ColorBucketModel());
  auto* layer2 = add(new kv::client::LayerModel());
  auto* bucket2 = add(new kv::client::ColorBucketModel());
  // Reached twice: directly and through the inner list.
  actiontest::ListContent* inner = list({shared});
  actiontest::ListContent* outer = list({shared, inner});
  actiontest::ListContent* groups = list({layer, bucket, layer2, shared, bucket2}, "thumb");

  copy({outer->getContentId(), bare->getContentId(), groups->getContentId()});

  // Three ids are copied, but outer and groups share the type testList, so there are two formats:
  // one for lists and one for leaves.
  EXPECT_EQ(ClipboardFormats().size(), 2);
  const QByteArray listBytes = ClipboardBytes(Format(actiontest::ListContent::cType));
  // The JSON is expected in compact form: no line breaks and no space after a colon.
  EXPECT_FALSE(listBytes.contains('\n'));
  EXPECT_FALSE(listBytes.contains(": "));
  const QVariantList lists = Payloads(actiontest::ListContent::cType);
  ASSERT_EQ(lists.size(), 2);
  EXPECT_EQ(Ids(lists), (QStringList{outer->getContentId(), groups->getContentId()}));

  const QVariantMap first = lists[0].toMap();
  // A QVariantMap hands out its keys sorted, so this checks which keys exist and not their order
  // in the bytes.
  EXPECT_EQ(first.keys(), (QStringList{"content", "contentid", "contenttype", "referencedcontents",
                                       "resources"}));
  EXPECT_EQ(first.value("contenttype").toString(), "testList");
  EXPECT_EQ(first.value("content").toMap().value("members").toStringList(),
            (QStringList{shared->getContentId(), inner->getContentId()}));
  // The leaf shared is reached as a member of outer and again through inner, yet it is listed
  // once.
  EXPECT_EQ(Ids(first.value("referencedcontents").toList()),
            (QStringList{shared->getContentId(), inner->getContentId()}));
  // Resource bytes travel as base64, so "A" becomes "QQ==". The entry comes from shared, since
  // outer names no resource itself.
  EXPECT_EQ(first.value("resources").toMap(), (QVariantMap{{"picA", "QQ=="}}));

  const QVariantMap third = lists[1].toMap();
  // The list holds layer, bucket, layer2, shared, bucket2; the references come out grouped by type
  // name, with the two of each repeated type in list order.
  EXPECT_EQ(Types(third.value("referencedcontents").toList()),
            (QStringList{"colorBucket", "colorBucket", "layer", "layer", "testLeaf"}));
  EXPECT_EQ(Ids(third.value("referencedcontents").toList()).mid(0, 4),
            (QStringList{bucket->getContentId(), bucket2->getContentId(), layer->getContentId(),
                         layer2->getContentId()}));
  // "thumb" is the list's own resource and "picA" comes from its member shared: both end up in one
  // map.
  EXPECT_EQ(third.value("resources").toMap(), (QVariantMap{{"picA", "QQ=="}, {"thumb", "VA=="}}));

  const QVariantList leaves = Payloads(actiontest::LeafContent::cType);
  // Only bare was copied as a leaf in its own right; shared travels inside the list entries and
  // gets no entry here.
  ASSERT_EQ(leaves.size(), 1);
  const QVariantMap alone = leaves[0].toMap();
  // The types are checked first because toList() and toMap() also give empty results for a missing
  // key; the keys have to be there even with nothing in them.
  EXPECT_EQ(alone.value("referencedcontents").type(), QVariant::List);
  EXPECT_TRUE(alone.value("referencedcontents").toList().isEmpty());
  EXPECT_EQ(alone.value("resources").type(), QVariant::Map);
  EXPECT_TRUE(alone.value("resources").toMap().isEmpty());
  EXPECT_EQ(alone.value("content").toMap().value("text").toString(), "bare");
}

TEST_F(CopyContentActionTest, FailuresLeaveTheClipboardAsItWas) {
  actiontest::LeafContent* present = leaf("present");
  auto* unwritable = add(new UnwritableContent());
  actiontest::ListContent* broken = list({present});
  // The id goes straight into the member list without any content being added for it, so the copy
  // itself starts from a content that exists and fails on what it refers to.
  broken->mMembers.append("gone");
  struct Case {
    const char* name;
    bool withContainer;
    std::vector<QByteArray> ids;
    const char* warning;
  };
  const Case cases[] = {
      {"no container", false, {present->getContentId()}, "Copy content error, missing container"},
      {"one id missing", true, {present->getContentId(), "absent"},
       "Copy content error, fail to retrieve content"},
      {"an aggregated content missing", true, {broken->getContentId()},
       "Copy content error, fail to retrieve content"},
      {"data JSON cannot hold", true, {present->getContentId(), unwritable->getContentId()},
       "Copy content error, fail to stream json"},
      {"no ids", true, {}, nullptr},
  };
  for (const Case& test : cases) {
    // Each case starts from a known clipboard, so a change made by one case can't hide or cause a
    // failure in the next.
    actiontest::SetClipboard({{"text/plain", "before"}});
    CopyContentAction action(&mBundle, &manager());
    action.setContentsToCopy(test.withContainer ? mContainer : nullptr, test.ids, nullptr, nullptr);
    const qztest::LogCapture log;
    // The slot is invoked by name so that it runs even on a disabled action, which is what a
    // set-up without ids leaves.
    QMetaObject::invokeMethod(&action, "onTriggered");
    EXPECT_EQ(ClipboardFormats(), QStringList{"text/plain"}) << test.name;
    EXPECT_EQ(ClipboardBytes("text/plain"), "before") << test.name;
    // A null warning marks the case that has to stay silent; in the others exactly one line may be
    // logged, even where one of two ids could be copied.
    if (test.warning) {
      EXPECT_TRUE(log.has(qz::WARNING, "", test.warning)) << test.name;
      EXPECT_EQ(log.lines().size(), 1u) << test.name;
    } else {
      EXPECT_TRUE(log.lines().empty()) << test.name;
    }
  }
}

TEST_F(CopyContentActionTest, ConfigurationStateAndExtraFormats) {
  actiontest::LeafContent* content = leaf("one");
  CopyContentAction action(&mBundle, &manager());
  EXPECT_EQ(action.getActionStdName(), "CopyContentAction");
  action.setContentsToCopy(mContainer, {}, nullptr, nullptr);
  EXPECT_FALSE(action.isEnabled());

  struct Seen {
    QStringList formats;
    std::vector<QByteArray> ids;
  } seen;
  // The callback captures nothing and reaches its record through the user pointer. It runs once
  // the content's format is in the mime data, and what it adds still reaches the clipboard.
  const auto callback = [](const std::vector<QByteArray>& ids, QMimeData& data, void* user) {
    auto* record = static_cast<Seen*>(user);
    record->formats = data.formats();
    record->ids = ids;
    data.setData("text/x-extra", "more");
  };
  // Only the address of seen is handed over, so seen has to outlive the triggers below.
  action.setContentToCopy(mContainer, content->getContentId(), callback, &seen);
  EXPECT_TRUE(action.isEnabled());
  action.trigger();
  EXPECT_EQ(seen.formats, QStringList{Format(actiontest::LeafContent::cType)});
  EXPECT_EQ(seen.ids, std::vector<QByteArray>{content->getContentId()});
  EXPECT_EQ(ClipboardBytes("text/x-extra"), "more");

  // The configuration stays for a second copy.
  actiontest::SetClipboard({});
  action.trigger();
  EXPECT_EQ(Payloads(actiontest::LeafContent::cType).size(), 1);

  action.clearCopyContentAction();
  EXPECT_FALSE(action.isEnabled());
}

} // namespace
