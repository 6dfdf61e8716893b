/*
 * Checks ids that carry their source, and lists that keep one vector of values per source. The set
 * operations are compared first with a hand-written table and then with the standard algorithms on
 * random input, both with and without spare capacity, since capacity decides how a union is
 * merged. These operations expect each vector to be sorted and free of duplicates, while direct
 * editing does not enforce that. The remaining tests cover the typed vectors, their registration
 * with Qt's meta-type system, and the conversion of content ids to text and back.
 */
#include <TaskCore/ClientTypesUtils.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/RegisterMetaTypes.h>
#include <TaskCore/TypedId.h>

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <typeinfo>
#include <vector>

using kv::BuildSource;
using kv::SecondarySource;
using kv::TertiarySource;
using kv::client::IdList;
using Values = IdList::tValues;

namespace {

// Values go in exactly as given, without sorting or removing duplicates. Tests of set operations
// must pass ascending, distinct values; the equality and unsorted-list tests use this to build
// lists in other orders.
IdList ListOf(const Values& source0, const Values& source1 = {}, const Values& source2 = {}) {
  IdList list;
  list.editList(BuildSource) = source0;
  list.editList(SecondarySource) = source1;
  list.editList(TertiarySource) = source2;
  return list;
}

} // namespace

TEST(TypedIds, WordLayoutAndComparisons) {
  // The value takes the low 30 bits and the source the top two. Bit 30 of 0x40000001 is therefore
  // dropped, leaving 1, and TertiarySource contributes 0x80000000, which gives the raw word
  // 0x80000001.
  const kv::tPartId highBitDropped(0x40000001u, TertiarySource);
  EXPECT_EQ(highBitDropped.value(), 1u);
  EXPECT_EQ(highBitDropped.type(), TertiarySource);
  EXPECT_EQ(highBitDropped.rawData(), 0x80000001u);

  // A value of 0 means null whatever the source, so the raw word of a null id need not be 0. Test
  // with isNull, not by comparing raw data.
  const kv::tPartId nullOfSource3(0, kv::UnlistedSource);
  EXPECT_TRUE(nullOfSource3.isNull());
  EXPECT_FALSE(nullOfSource3.isValid());
  EXPECT_TRUE(kv::tPartId(5, BuildSource).isValid());
  EXPECT_EQ(kv::tGeometryInstanceId().rawData(), 0u);

  // Same value, different sources: neither equal nor ordered.
  const kv::tGeometryInstanceId a(7, SecondarySource);
  const kv::tGeometryInstanceId b(7, BuildSource);
  // As neither is less than the other, a container ordered by < would treat these two as
  // duplicates although == tells them apart.
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  // The value decides the order, not the raw word, where the source bits would weigh more than the
  // value.
  EXPECT_TRUE(kv::tGeometryInstanceId(3, kv::UnlistedSource) <
              kv::tGeometryInstanceId(4, BuildSource));
}

TEST(IdLists, SetOperationsTable) {
  // The two unions differ in what happens to the other list: insertOptimized may take over its
  // storage, insertFromConst must leave it unchanged.
  enum Op { Union, UnionConst, Intersection, Difference };
  // The rows cover overlapping, disjoint, identical and empty inputs, and values that must go
  // before, between or after the existing ones. 0x3FFFFFFF is the largest value that fits the 30
  // bits of an id.
  struct Case {
    Op op;
    Values a, b, expected;
  } cases[] = {
      {Union, {1, 4, 9}, {4, 5}, {1, 4, 5, 9}},
      {Union, {5, 6}, {1, 2}, {1, 2, 5, 6}},
      {Union, {1, 2}, {5, 6}, {1, 2, 5, 6}},
      {Union, {2, 4}, {1, 3, 5}, {1, 2, 3, 4, 5}},
      {Union, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
      {Union, {1, 2, 3}, {}, {1, 2, 3}},
      {Union, {}, {7}, {7}},
      {Union, {0, 0x3FFFFFFF}, {0x20000000}, {0, 0x20000000, 0x3FFFFFFF}},
      {UnionConst, {1, 4, 9}, {4, 5}, {1, 4, 5, 9}},
      {UnionConst, {}, {3, 8}, {3, 8}},
      {Intersection, {1, 2, 3}, {}, {}},
      {Intersection, {}, {1, 2}, {}},
      {Intersection, {1, 3, 5, 7}, {3, 4, 7, 9}, {3, 7}},
      {Intersection, {1, 2}, {3, 4}, {}},
      {Difference, {1, 2, 3}, {}, {1, 2, 3}},
      {Difference, {1, 3, 5, 7}, {3, 4, 7}, {1, 5}},
      {Difference, {1, 2}, {0, 1, 2, 3}, {}},
      {Difference, {}, {1}, {}},
  };
  // Each case with the vector as long as it is, and with room for the
  // union (which then merges in place).
  for (const bool roomy : {false, true})
    for (const Case& c : cases) {
      // The row number is the distance between pointers, so c has to stay a reference into the
      // table; a copy would have an unrelated address.
      SCOPED_TRACE(testing::Message()
                   << "op " << c.op << " case " << (&c - cases) << " room " << roomy);
      // The same operation on each source, with the sources kept apart.
      IdList list = ListOf(c.a, {}, c.a);
      // Room for both lists together is enough for any union, as duplicates only make the result
      // shorter.
      if (roomy) list.reserve(BuildSource, c.a.size() + c.b.size());
      IdList other = ListOf(c.b, c.b, {});
      const IdList otherBefore = other;
      switch (c.op) {
      case Union:
        list.insertOptimized(other);
        break;
      case UnionConst:
        list.insertFromConst(other);
        EXPECT_EQ(other, otherBefore);
        break;
      case Intersection:
        list.intersectWith(other);
        break;
      case Difference:
        list.remove(other);
        break;
      }
      // Repeats the operation with the two other sources empty. BuildSource must come out the same
      // as above, where they held values, so no source influences another.
      IdList alone = ListOf(c.a);
      IdList aloneOther = ListOf(c.b);
      switch (c.op) {
      case Union:
      case UnionConst:
        alone.insertFromConst(aloneOther);
        break;
      case Intersection:
        alone.intersectWith(aloneOther);
        break;
      case Difference:
        alone.remove(aloneOther);
        break;
      }
      EXPECT_EQ(alone.getList(BuildSource), c.expected);
      EXPECT_EQ(list.getList(BuildSource), c.expected);
    }
}

TEST(IdLists, UnionIntoAnEmptyVectorTakesTheOtherStorage) {
  IdList empty;
  IdList other = ListOf({4, 5, 6});
  // Taken before the union, since other gives its vector away. The same address afterwards proves
  // that the buffer was handed over and not copied.
  const std::uint32_t* storage = other.data(BuildSource);
  empty.insertOptimized(other);
  EXPECT_EQ(empty.getList(BuildSource), (Values{4, 5, 6}));
  EXPECT_EQ(empty.data(BuildSource), storage);
  EXPECT_TRUE(other.empty(BuildSource));
}

TEST(IdLists, InsertSortAndContains) {
  IdList list = ListOf({1, 5});
  list.insert(BuildSource, 3);
  EXPECT_EQ(list.getList(BuildSource), (Values{1, 3, 5}));
  // Inserting a value that is already there changes nothing; the first insert put 3 at its sorted
  // place.
  list.insert(BuildSource, 3);
  EXPECT_EQ(list.getList(BuildSource), (Values{1, 3, 5}));
  EXPECT_TRUE(list.contains(BuildSource, 5));
  EXPECT_FALSE(list.contains(BuildSource, 4));
  EXPECT_FALSE(list.contains(SecondarySource, 5));

  list.editList(SecondarySource) = {5, 1, 5, 3, 1};
  // Needed after free editing, before the vector is used where sorted input is expected: {5, 1, 5,
  // 3, 1} becomes {1, 3, 5}.
  list.sortAndRemoveDuplicated(SecondarySource);
  EXPECT_EQ(list.getList(SecondarySource), (Values{1, 3, 5}));
  EXPECT_EQ(list.getAllSizeSum(), 6u);

  list.clearAll();
  EXPECT_TRUE(list.isAllEmpty());
  list.editList(TertiarySource) = {9};
  list.clearAllAndReleaseMemory();
  // An empty vector may still hold its buffer, so the capacity is checked and not the size.
  EXPECT_EQ(list.getList(TertiarySource).capacity(), 0u);
}

TEST(IdLists, AnUnsortedOtherListStaysWithinTheStorage) {
  // A caller that edited the other list and forgot to sort it gets a wrong
  // union, never writes outside this list's vector (seen under asan).
  for (const Values& unsorted : {Values{3, 1}, Values{9, 3, 1}, Values{1, 1, 0}}) {
    IdList list = ListOf({3});
    // The spare room selects the merge in place, where wrong input could otherwise push the write
    // position past the vector.
    list.reserve(BuildSource, 16);
    const IdList other = ListOf(unsorted);
    list.insertFromConst(other);
    // Just the length is promised for such input: at most the one value present plus those of the
    // other list. The content is left open.
    EXPECT_LE(list.size(BuildSource), 1 + unsorted.size());
  }
}

TEST(IdLists, EqualityIsPerSourceAndOrder) {
  EXPECT_EQ(ListOf({1, 2}, {3}), ListOf({1, 2}, {3}));
  // Vectors are compared element by element, so the same ids in another order are a different
  // list.
  EXPECT_NE(ListOf({}, {1, 2}), ListOf({}, {2, 1}));
  EXPECT_NE(ListOf({1}), ListOf({}, {1}));

  IdList a = ListOf({1}, {2});
  IdList b = ListOf({}, {}, {3});
  a.swapAll(b);
  EXPECT_EQ(a, ListOf({}, {}, {3}));
  EXPECT_EQ(b, ListOf({1}, {2}));
  a.swapAll(a);
  EXPECT_EQ(a, ListOf({}, {}, {3}));
}

TEST(IdLists, RandomListsAgreeWithTheStandardAlgorithms) {
  std::mt19937 random(89);
  // Sorting and then unique give the form that both the lists and the standard algorithms require.
  // unique removes only neighbouring duplicates, so the sort has to come first.
  const auto sortedRandom = [&random](std::size_t count, std::uint32_t range) {
    Values values(count);
    for (std::uint32_t& value : values) value = random() % range;
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
  };
  for (int round = 0; round < 200; ++round) {
    // Even rounds draw from 300 values, so the two lists share many; odd rounds draw from the full
    // 30 bits, where shared values are rare.
    const std::uint32_t range = round % 2 ? 1u << 30 : 300;
    const Values a = sortedRandom(random() % 400, range);
    const Values b = sortedRandom(random() % 400, range);
    Values expected;

    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(expected));
    IdList list = ListOf(a);
    IdList other = ListOf(b);
    list.insertOptimized(other);
    EXPECT_EQ(list.getList(BuildSource), expected);
    // With room for the union, the merge runs in place from the back.
    list = ListOf(a);
    list.reserve(BuildSource, a.size() + b.size());
    list.insertFromConst(other);
    EXPECT_EQ(list.getList(BuildSource), expected);

    // The back inserter appends, so results of the previous operation must go first.
    expected.clear();
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(expected));
    list = ListOf(a);
    list.intersectWith(ListOf(b));
    EXPECT_EQ(list.getList(BuildSource), expected);

    expected.clear();
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(expected));
    list = ListOf(a);
    list.remove(ListOf(b));
    EXPECT_EQ(list.getList(BuildSource), expected);
  }
  // With itself: the union and intersection change nothing, the difference
  // empties.
  IdList self = ListOf({1, 2, 3});
  self.insertFromConst(self);
  self.intersectWith(self);
  EXPECT_EQ(self.getList(BuildSource), (Values{1, 2, 3}));
  self.remove(self);
  EXPECT_TRUE(self.isAllEmpty());
}

TEST(IdVectors, TypedCopiesAndDeletionThroughTheirType) {
  kv::tGIIDVector geometry;
  geometry.insert(BuildSource, 4);
  const kv::tGIIDVector copy = geometry;
  kv::tGIIDVector moved = std::move(geometry);
  // The copy made before the move stands in for the original, whose content is not read again.
  EXPECT_EQ(copy, moved);
  std::unique_ptr<kv::tPIIDVector> owned = std::make_unique<kv::tPIIDVector>();
  owned->insert(BuildSource, 1);
  owned.reset();
  // The vector types must be distinct and not aliases of one type, otherwise they could not be
  // told apart as meta types.
  EXPECT_NE(typeid(kv::tGIIDVector), typeid(kv::tPIIDVector));
  EXPECT_NE(typeid(kv::tPIDVector), typeid(kv::tIMDIDVector));
  EXPECT_NE(typeid(kv::tIMDIDVector), typeid(kv::tPICIDVector));
}

TEST(IdVectors, RegisteredUnderTheQueuedSignalNames) {
  kv::RegisterMetaTypes();
  // The second call checks that registering again does no harm.
  kv::RegisterMetaTypes();
  // Qt looks up the arguments of a queued signal by the type name as written in its signature, so
  // the names without the kv namespace must be known too.
  for (const char* name : {"tPartId", "tPartInstanceId", "tPIIDVector", "tGeometryInstanceId",
                           "tGIIDVector", "Filter::FilterId"})
    EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
  // The short name has to lead to the same id as the C++ type, not to a second registration.
  EXPECT_EQ(QMetaType::type("tGIIDVector"), qMetaTypeId<kv::tGIIDVector>());
  // The registered copy is a full copy.
  kv::tGIIDVector ids;
  ids.editList(BuildSource) = {1, 2};
  const QVariant held = QVariant::fromValue(ids);
  EXPECT_EQ(held.value<kv::tGIIDVector>(), ids);
}

TEST(ClientTypesUtils, ContentIdsAndTextsInOrder) {
  // The explicit length 3 keeps the zero byte inside the third id; without it the text would end
  // after "a". The last id is empty and must keep its place, so that positions match in both
  // directions.
  const std::vector<QByteArray> ids{QByteArray("abc"), QByteArray("caf\xC3\xA9"),
                                    QByteArray("a\0b", 3), QByteArray()};
  const QStringList texts = kv::asset::ClientTypesUtils::ContentIds2StringList(ids);
  ASSERT_EQ(texts.size(), 4);
  EXPECT_EQ(texts[1], QString::fromUtf8("caf\xC3\xA9"));
  EXPECT_EQ(texts[2].size(), 3);
  EXPECT_EQ(kv::asset::ClientTypesUtils::StringList2ContentIds(texts), ids);
}
