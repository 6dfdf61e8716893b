#include <qzSystem/qzVariant.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qz::qzVariant;
using Map = qzVariant::qzVariantMapImpl;
using List = qzVariant::qzVariantListImpl;
using Strings = std::vector<std::string>;

qzVariant stringList(Strings items) {
  qzVariant v(qzVariant::STRINGLIST);
  v.editStringList() = std::move(items);
  return v;
}

qzVariant listOf(std::initializer_list<qzVariant> items) {
  List list;
  for (const qzVariant& item : items) list << item;
  return qzVariant(std::move(list));
}

Strings keysOf(const Map& map) {
  Strings keys{"stale"};
  map.getKeys(keys);
  return keys;
}

// {'a': {'b': 1, 'c': {'d': 'x'}}, 'e': [1, {'f': 2}, [3]]}
Map sampleTree() {
  Map tree;
  tree.editValuePath("a/b", 1, '/');
  tree.editValuePath("a/c/d", "x", '/');
  Map f;
  f["f"] = 2;
  tree["e"] = listOf({qzVariant(1), qzVariant(f), listOf({qzVariant(3)})});
  return tree;
}

TEST(VariantMap, KeysIterateInByteOrder) {
  Map map;
  for (const char* key : {"b", "a", "B", "ab", "\xC3\xA9", ""}) map[key] = 0;
  EXPECT_EQ(keysOf(map), (Strings{"", "B", "a", "ab", "b", "\xC3\xA9"}));
  Strings iterated;
  for (const auto& [key, value] : map) iterated.push_back(key);
  EXPECT_EQ(iterated, keysOf(map));
}

TEST(VariantMap, EntryAccess) {
  Map map;
  EXPECT_TRUE(map[std::string("x")].isNull());
  EXPECT_EQ(map.size(), 1u);
  EXPECT_TRUE(map.contains("x"));
  EXPECT_FALSE(map.insert({"x", qzVariant(1)}).second);
  EXPECT_TRUE(map["x"].isNull());
  EXPECT_TRUE(map.insert({"y", qzVariant(1)}).second);
  EXPECT_EQ(map.getValue("y", qzVariant(9)), qzVariant(1));
  EXPECT_EQ(map.getValue("z", qzVariant(9)), qzVariant(9));
  EXPECT_FALSE(map.contains("z"));
  EXPECT_EQ(map.find("z"), map.end());
  EXPECT_TRUE(map.remove("y"));
  EXPECT_FALSE(map.remove("y"));
  const auto next = map.erase(map.find("x"));
  EXPECT_EQ(next, map.end());
  EXPECT_TRUE(map.empty());
}

TEST(VariantMap, EditValueAndEditStringList) {
  Map map;
  map["k"] = qzVariant();
  EXPECT_TRUE(map.editValue("k", qzVariant(3)).isNull());
  EXPECT_EQ(map.editValue("n", qzVariant(3)), qzVariant(3));

  Map lists;
  EXPECT_EQ(lists.editStringList("k", {"x"}), Strings{"x"});
  EXPECT_EQ(lists["k"].getType(), qzVariant::STRINGLIST);
  lists["five"] = 5;
  EXPECT_EQ(lists.editStringList("five", {"x"}), Strings{"x"});
  lists["kept"] = stringList({"a"});
  std::vector<std::string>& kept = lists.editStringList("kept", {"x"});
  EXPECT_EQ(kept, Strings{"a"});
  kept.push_back("b");
  EXPECT_EQ(lists["kept"], stringList({"a", "b"}));
}

TEST(VariantMap, ReadingPaths) {
  Map nested;
  nested.editValuePath("a/b", 5, '/');
  Map scalar;
  scalar["a"] = 5;
  Map emptyInner;
  emptyInner["a"] = Map();
  Map odd;
  odd[""] = "root-empty";
  odd.editValuePath("a/", "inner-empty", '/');
  odd.editValuePath("x//y", "double", '/');
  odd.editValuePath("p.q", "dotted", '.');

  const qzVariant fallback("default");
  struct Case {
    const Map* map;
    const char* path;
    char separator;
    qzVariant expected;
  };
  const Case cases[] = {
      {&nested, "a/b", '/', qzVariant(5)},
      {&scalar, "a/b", '/', fallback},
      {&emptyInner, "a/b", '/', fallback},
      {&nested, "a/b/c", '/', fallback},
      {&nested, "a", '/', nested.getValue("a", qzVariant())},
      {&nested, "zz", '/', fallback},
      {&odd, "", '/', qzVariant("root-empty")},
      {&odd, "a/", '/', qzVariant("inner-empty")},
      {&odd, "x//y", '/', qzVariant("double")},
      {&odd, "p.q", '.', qzVariant("dotted")},
      {&odd, "p.q", '/', fallback},
      {&nested, nullptr, '/', fallback},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.map->getValuePath(c.path, fallback, c.separator), c.expected)
        << (c.path ? c.path : "(null)");
    EXPECT_EQ(c.map->findPath(c.path, c.separator) != nullptr, !(c.expected == fallback));
  }
  // The found pointer addresses the stored value itself.
  qzVariant* found = nested.findPath("a/b", '/');
  ASSERT_NE(found, nullptr);
  *found = 6;
  EXPECT_EQ(nested.getValuePath("a/b", qzVariant(), '/'), qzVariant(6));
}

TEST(VariantMap, EditingPathsCreatesLevels) {
  Map map;
  EXPECT_EQ(map.editValuePath("a/b/c", 7, '/'), qzVariant(7));
  EXPECT_EQ(map["a"].getType(), qzVariant::MAP);
  EXPECT_EQ(map["a"].getMap().getValue("b", qzVariant()).getType(), qzVariant::MAP);
  EXPECT_EQ(map.editValuePath("a/b/c", 99, '/'), qzVariant(7)); // existing stays

  Map text;
  text["a"] = "text";
  EXPECT_EQ(text.editValuePath("a/b", 1, '/'), qzVariant(1));
  EXPECT_EQ(text.toString(), "(a=(b=1))");

  Map crash;
  qzVariant& fallback = crash.editValuePath(nullptr, qzVariant(5), '/');
  EXPECT_TRUE(fallback.isNull());
  EXPECT_TRUE(crash.contains("avoidcrashkey"));

  // The default may be a value that the walk replaces on its way.
  Map selfDefault;
  selfDefault.editValuePath("a/keep", "me", '/');
  selfDefault.editValuePath("a/keep/deeper", *selfDefault.findPath("a/keep", '/'), '/');
  EXPECT_EQ(selfDefault.toString(), "(a=(keep=(deeper=me)))");

  Map trailing;
  trailing.editValuePath("a/", 1, '/');
  EXPECT_EQ(trailing.toString(), "(a=(=1))");
}

TEST(VariantMap, MultiInsertGathersRepeatedKeys) {
  Map map;
  map.multiInsert("k", qzVariant("x"), false);
  map.multiInsert("k", qzVariant("y"), false);
  EXPECT_EQ(map["k"], stringList({"x", "y"}));
  map.multiInsert("k", qzVariant("z"), false);
  EXPECT_EQ(map["k"], stringList({"x", "y", "z"}));
  map.multiInsert("k", qzVariant(4), false);
  EXPECT_EQ(map["k"], listOf({stringList({"x", "y", "z"}), qzVariant(4)}));
  map.multiInsert("k", qzVariant("w"), false);
  EXPECT_EQ(map["k"], listOf({stringList({"x", "y", "z"}), qzVariant(4), qzVariant("w")}));

  Map numbers;
  numbers.multiInsert("k", qzVariant(1), false);
  numbers.multiInsert("k", qzVariant(2), false);
  EXPECT_EQ(numbers["k"], listOf({qzVariant(1), qzVariant(2)}));

  Map forced;
  forced.multiInsert("k", qzVariant("x"), true);
  forced.multiInsert("k", qzVariant("y"), true);
  forced.multiInsert("k", qzVariant("z"), true);
  EXPECT_EQ(forced["k"], listOf({qzVariant("x"), qzVariant("y"), qzVariant("z")}));

  Map consumed;
  qzVariant big("payload");
  consumed.multiInsertAndDestroy("k", big, false);
  EXPECT_TRUE(big.isNull()); // moved in
  EXPECT_EQ(consumed["k"], qzVariant("payload"));
}

TEST(VariantMap, MergeWith) {
  Map source;
  source.editValuePath("a/x", 1, '/');

  Map into;
  into.editValuePath("a/y", 2, '/');
  into.mergeWith(source, false);
  EXPECT_EQ(into.toString(), "(a=(x=1),(y=2))");
  EXPECT_EQ(source.toString(), "(a=(x=1))"); // left as it was

  Map scalar;
  scalar["a"] = 5;
  scalar.mergeWith(source, false);
  EXPECT_EQ(scalar["a"], listOf({qzVariant(5), source["a"]}));

  Map forced;
  forced.editValuePath("a/y", 2, '/');
  forced.mergeWith(source, true);
  EXPECT_EQ(forced["a"].getType(), qzVariant::LIST);
}

TEST(VariantMap, FlattenIntoPathKeys) {
  Map flat;
  flat["a/b"] = "already";
  sampleTree().toFlattenMap(flat, '/');
  Map expected;
  expected["a/b"] = listOf({qzVariant("already"), qzVariant(1)});
  expected["a/c/d"] = "x";
  expected["e/f"] = 2;
  expected["e/"] = listOf({qzVariant(1), qzVariant(3)});
  EXPECT_EQ(flat, expected) << flat.toString();

  Map dotted;
  sampleTree().toFlattenMap(dotted, '.');
  EXPECT_TRUE(dotted.contains("a.c.d"));
  EXPECT_TRUE(dotted.contains("e."));
}

TEST(VariantMap, TextEqualityAndOrder) {
  Map map;
  map["b"] = 2;
  map.editValuePath("a/c", "x", '/');
  EXPECT_EQ(map.toString(), "(a=(c=x)),(b=2)");
  EXPECT_EQ(Map().toString(), "");

  Map one, real;
  one["k"] = 1;
  real["k"] = 1.0;
  EXPECT_NE(one, real);
  EXPECT_EQ(one, Map(one));

  Map a1, a2, b0, b0c0;
  a1["a"] = 1;
  a2["a"] = 2;
  b0["b"] = 0;
  b0c0["b"] = 0;
  b0c0["c"] = 0;
  EXPECT_TRUE(a1 < a2);
  EXPECT_TRUE(a2 < b0);
  EXPECT_TRUE(b0 < b0c0);
  EXPECT_FALSE(b0c0 < b0);
  EXPECT_FALSE(a1 < a1);
}

TEST(VariantMap, CopyMoveAndSwap) {
  Map original = sampleTree();
  Map moved(std::move(original));
  EXPECT_TRUE(original.empty());
  EXPECT_EQ(moved, sampleTree());
  Map assigned;
  assigned = moved;
  EXPECT_EQ(assigned, moved);
  assigned = assigned;
  EXPECT_EQ(assigned, moved);
  Map other;
  other["z"] = 1;
  other.swap(assigned);
  EXPECT_EQ(other, moved);
  EXPECT_EQ(assigned.toString(), "(z=1)");
}

// A tree that descends into one of its own branches: the branch must be read
// before the old entries, which hold it, are released.
TEST(VariantMap, AssignmentFromItsOwnSubtreeCopiesFirst) {
  Map map;
  map.editValuePath("sub/a", 1, '/');
  map.editValuePath("sub/b", "two", '/');
  map["z"] = "dropped";
  map = map["sub"].getMap();
  EXPECT_EQ(map.toString(), "(a=1),(b=two)");

  List list;
  list << listOf({qzVariant(1), qzVariant("two"), qzVariant(3)}) << qzVariant(5) << qzVariant(6)
       << qzVariant(7);
  list = list[0].getList();
  EXPECT_EQ(list.toString(","), "1,two,3");

  List longer;
  longer << listOf({qzVariant("a"), qzVariant("b"), qzVariant("c")});
  longer = longer[0].getList(); // more elements than the list being replaced
  EXPECT_EQ(longer.toString(","), "a,b,c");
}

TEST(VariantList, SequenceOperations) {
  List list;
  list << qzVariant(1) << qzVariant("x") << qzVariant(true);
  EXPECT_EQ(list.toString(", "), "1, x, true");
  EXPECT_EQ(qzVariant(list).toString(), "1 x true");
  EXPECT_EQ(list.back(), qzVariant(true));

  const auto next = list.erase(list.begin());
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(*next, qzVariant("x"));
  EXPECT_EQ(next, list.begin());

  list.reserve(10);
  EXPECT_GE(list.capacity(), 10u);
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_GE(list.capacity(), 10u); // room stays

  list.resize(3, qzVariant("f"));
  EXPECT_EQ(list.toString("|"), "f|f|f");
  list.resize(1);
  EXPECT_EQ(list.size(), 1u);
  qzVariant& added = list.push_back(qzVariant(2));
  EXPECT_EQ(&added, &list[1]);
  list.push_back(list[0]); // a copy of its own element
  EXPECT_EQ(list.toString(","), "f,2,f");

  EXPECT_THROW(list.reserve(static_cast<std::size_t>(-1)), std::length_error);
}

TEST(VariantList, EqualityAndOrder) {
  List a, b, prefix;
  a << qzVariant(1) << qzVariant(2);
  b << qzVariant(1) << qzVariant(3);
  prefix << qzVariant(1);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(prefix < a);
  EXPECT_FALSE(a < prefix);
  EXPECT_EQ(a, List(a));
  EXPECT_NE(a, b);
  List real;
  real << qzVariant(1.0) << qzVariant(2);
  EXPECT_NE(a, real);

  List moved(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(moved.size(), 2u);
}

} // namespace
