// GCC 12 with the sanitizers warns inside <regex> about std::function
// members it cannot see initialised (a false positive in the library).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <qzSystem/qzVariantUtils.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using qz::qzVariant;
using Map = qzVariant::qzVariantMapImpl;
using List = qzVariant::qzVariantListImpl;

// {'user': {'note': 'x', 'name': 'y'}, 'note': 'z'}
Map notes() {
  Map tree;
  // The first path creates the map under 'user' on the way; the second has to add to that map, not
  // replace it, for both children to exist.
  tree.editValuePath("user/note", "x", '/');
  tree.editValuePath("user/name", "y", '/');
  tree["note"] = "z";
  return tree;
}

// {'list': [{'tag': 1}, [{'tag': 2}], 5]}
Map taggedList() {
  Map first, second;
  first["tag"] = 1;
  second["tag"] = 2;
  List inner;
  inner << qzVariant(second);
  List outer;
  outer << qzVariant(first) << qzVariant(inner) << qzVariant(5);
  Map tree;
  tree["list"] = outer;
  return tree;
}

TEST(VariantUtils, ErasePathRegEx) {
  // Two entries have an empty last key: the root one has the path "", the nested one the path
  // "user/". The empty pattern must remove just the first.
  Map withEmptyKey = notes();
  withEmptyKey[""] = 0;
  withEmptyKey.editValuePath("user/", 1, '/');
  struct Case {
    Map tree;
    std::string pattern;
    bool caseInsensitive;
    std::size_t removed;
    std::string after;
  };
  // The expression has to match a whole path, so "note" leaves 'user/note' alone while ".*note"
  // takes both. Removing a map counts once, whatever it holds: "user" gives 1. List elements add
  // nothing to a path, so both tags are at 'list/tag', at any depth of lists.
  const Case cases[] = {
      {notes(), ".*note", false, 2, "(user=(name=y))"},
      {notes(), "note", false, 1, "(user=(name=y),(note=x))"},
      {notes(), "user", false, 1, "(note=z)"},
      {notes(), ".*NOTE", true, 2, "(user=(name=y))"},
      {notes(), ".*NOTE", false, 0, "(note=z),(user=(name=y),(note=x))"},
      {notes(), "user/n.*", false, 2, "(note=z),(user=)"},
      {taggedList(), "list/tag", false, 2, "(list=  5)"},
      {withEmptyKey, "", false, 1, "(note=z),(user=(=1),(name=y),(note=x))"},
      {Map(), ".*", false, 0, ""},
  };
  // Taken by copy, as the erasing changes the tree and the table is const.
  for (Case c : cases) {
    EXPECT_EQ(c.tree.erasePathRegEx(c.pattern, c.caseInsensitive), c.removed) << c.pattern;
    EXPECT_EQ(c.tree.toString(), c.after) << c.pattern;
  }
}

TEST(VariantUtils, InvalidPatternThrowsAndChangesNothing) {
  Map tree = notes();
  EXPECT_THROW(tree.erasePathRegEx("(", false), std::regex_error);
  EXPECT_EQ(tree, notes());
}

TEST(VariantUtils, WalkWithOwnExpressionAndPrefix) {
  Map tree = notes();
  const std::regex expression("root/user");
  // The prefix is put in front of each key as it stands, separator included: "root/" and "user"
  // give "root/user".
  EXPECT_EQ(qz::qzVariantUtils::ErasePathRegExImplRecurse(tree, expression, "root/"), 1u);
  EXPECT_EQ(tree.toString(), "(note=z)");

  List list;
  list << qzVariant(notes()) << qzVariant(7);
  // The map's own note is at 'p/note'; the nested one at 'p/user/note' does not match, which
  // leaves one removal.
  EXPECT_EQ(qz::qzVariantUtils::ErasePathRegExImplRecurse(list, std::regex("p/note"), "p/"), 1u);
  EXPECT_EQ(list.size(), 2u);
}

} // namespace
