// The payload reader behind every drop: what another application may put
// on the clipboard or into a drag must read as a whole payload or none.

#include <LumerisWidgets/DragPayload.h>

#include <gtest/gtest.h>

#include <QDataStream>

namespace {

using kv::client::DragPayload;

// Both directions are pinned: each part is a four-byte big-endian length and then its raw bytes,
// so the eight characters of filter-7 follow 00000008. Read also takes the number of parts the
// caller expects.
TEST(DragPayloadTest, WritesQt4ByteArraysAndReadsThemBack) {
  const QByteArray bytes = DragPayload::Write({"filter-7", "group"});
  EXPECT_EQ(bytes, QByteArray::fromHex("00000008") + "filter-7" + QByteArray::fromHex("00000005") +
                       "group");
  const auto parts = DragPayload::Read(bytes, 2);
  ASSERT_TRUE(parts);
  EXPECT_EQ(*parts, (std::vector<QByteArray>{"filter-7", "group"}));
  EXPECT_EQ(DragPayload::ReadId(DragPayload::Write({"layer"})), QByteArray("layer"));
}

TEST(DragPayloadTest, EveryTruncationIsNoPayload) {
  const QByteArray whole = DragPayload::Write({"filter-7", "group-12"});
  // One of these cuts falls exactly between the parts: 4 + 8 = 12 bytes hold a complete first id,
  // and only the expected count of 2 turns it down.
  for (int size = 0; size < whole.size(); ++size)
    EXPECT_FALSE(DragPayload::Read(whole.left(size), 2)) << "cut at " << size;
}

TEST(DragPayloadTest, ForeignOrIncompletePayloadsAreRejected) {
  // QDataStream writes a null array as the length ffffffff without data, unlike the zero length of
  // an empty one, so both forms have their own case.
  const QByteArray null = [] {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << QByteArray();
    return bytes;
  }();
  struct Case {
    const char* mWhat;
    QByteArray mBytes;
    int mCount;
  };
  // The same one-part payload is whole for a count of 1, too short for 2 and refused for 0.
  const Case cases[] = {
      {"plain text", "some text dragged from an editor", 1},
      {"empty", QByteArray(), 1},
      {"trailing byte", DragPayload::Write({"layer"}) + 'x', 1},
      {"second id missing", DragPayload::Write({"filter"}), 2},
      {"one id too many", DragPayload::Write({"a", "b"}), 1},
      {"empty id", DragPayload::Write({QByteArrayLiteral("")}), 1},
      {"null id", null, 1},
      {"empty group id", DragPayload::Write({"filter", QByteArrayLiteral("")}), 2},
      {"length past the end", QByteArray::fromHex("7fffffff") + "abc", 1},
      {"no count", DragPayload::Write({"layer"}), 0},
  };
  for (const Case& c : cases) EXPECT_FALSE(DragPayload::Read(c.mBytes, c.mCount)) << c.mWhat;
}

} // namespace
