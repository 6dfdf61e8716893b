// The naming rules: valid identifiers, the "_|" suffix of repeated names, and
// the renaming of a loaded tree.

#include "VrmlTestSupport.h"
#include "qzVrmlMeshDriverTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using Access = qz::qzVrmlMeshDriverTestAccess;

// The name is changed in place, one underscore for each byte that is not allowed, plus at most one
// in front.
TEST(VrmlNaming, BuildCorrectIdMakesIdentifiers) {
  struct Case {
    std::string text;
    std::string id;
  };
  // The extra underscore depends on the first byte as it was given: in " x" the blank turns into
  // an underscore and a second one is put before it. Bytes above 127 pass unchanged, so UTF-8
  // letters survive. Reserved words count only as a whole, which is why TRUEst stays as it is.
  const Case cases[] = {
      {"", ""},
      {"3D part", "_3D_part"},
      {"a.b{c}", "a_b_c_"},
      {" x", "__x"},
      {"{}", "___"},
      {"my mat", "my_mat"},
      {"say \"hi\", 'you' #2 [a\\b]", "say__hi____you___2__a_b_"},
      {"Bolt_|0", "Bolt_|0"},
      {"x+1-2", "x+1-2"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      // A sign would start a number, white space and control bytes would
      // end the name, a reserved word would read as a keyword.
      {"+x", "_+x"},
      {"-1", "_-1"},
      {"tab\there\nnow\x7f", "tab_here_now_"},
      {"TRUE", "_TRUE"},
      {"USE", "_USE"},
      {"SFVec3f", "_SFVec3f"},
      {"TRUEst", "TRUEst"},
  };
  for (const Case& c : cases) {
    // Works on a copy, because the call overwrites its argument and the failure message needs the
    // text as given.
    std::string text = c.text;
    Access::BuildCorrectId(text);
    EXPECT_EQ(text, c.id) << c.text;
  }
}

TEST(VrmlNaming, SuffixesAreReadAsBaseAndNumber) {
  struct Case {
    std::string name;
    std::string base;
    bool suffixed;
    std::int64_t number;
  };
  // The number after "_|" is read as C reads one with automatic base: 0x10 is 16, 010 is 8, and a
  // leading blank or minus is accepted. Nothing at all counts as 0. If characters are left over,
  // as in "1a", or the value does not fit 64 bits, the whole name is taken as a base without
  // suffix.
  const Case cases[] = {
      {"x_|", "x", true, 0},
      {"x_|0x10", "x", true, 16},
      {"x_|010", "x", true, 8},
      {"x_| 7", "x", true, 7},
      {"x_|-3", "x", true, -3},
      {"x_|1a", "x_|1a", false, 0},
      {"a_|1_b", "a_|1_b", false, 0},
      {"x_", "x_", false, 0},
      {"x_|99999999999999999999", "x_|99999999999999999999", false, 0},
      {"x|2", "x|2", false, 0},
      {"_|4", "", true, 4},
  };
  for (const Case& c : cases) {
    // A new map for each row makes the name the first of its kind, so it has to come back
    // unchanged and be reported as unique.
    Access::tNameMap names;
    Access::tNameBuffer buffer;
    std::string out;
    EXPECT_TRUE(Access::GetUniqueName(c.name, names, buffer, out)) << c.name;
    EXPECT_EQ(out, c.name);
    ASSERT_EQ(names.count(c.base), 1u) << c.name;
    const qz::tItemSuffix& record = names.at(c.base);
    // A suffixed name takes its number but not the bare base: after "x_|0x10" the name "x" is
    // still free.
    EXPECT_EQ(record.mBaseTaken, !c.suffixed) << c.name;
    EXPECT_EQ(record.mTaken.count(c.number), c.suffixed ? 1u : 0u) << c.name;
    // The buffer holds the base and its terminating NUL.
    EXPECT_EQ(std::string(buffer.data()), c.base) << c.name;
  }
}

TEST(VrmlNaming, RepeatedNamesGetTheNextFreeNumber) {
  // Each step asks GetUniqueName; a name that is not unique then asks
  // GetUniqueNameSet with what GetUniqueName gave back.
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> written;
  };
  // In the fourth row "Bolt_|1" takes number 1 and "Bolt" the base. The next repeat gets 0, and
  // the one after it passes over 1 and gets 2. A number far ahead, such as 5, does not move the
  // start of the search, so the first repeat there still gets 0.
  const Case cases[] = {
      {"three times", {"Bolt", "Bolt", "Bolt"}, {"Bolt", "Bolt_|0", "Bolt_|1"}},
      {"suffix first", {"Bolt_|0", "Bolt"}, {"Bolt_|0", "Bolt"}},
      {"suffix twice", {"Bolt_|0", "Bolt_|0"}, {"Bolt_|0", "Bolt_|1"}},
      {"numbers taken later are skipped",
       {"Bolt_|1", "Bolt", "Bolt", "Bolt"},
       {"Bolt_|1", "Bolt", "Bolt_|0", "Bolt_|2"}},
      {"a taken number ahead", {"Bolt_|5", "Bolt", "Bolt"}, {"Bolt_|5", "Bolt", "Bolt_|0"}},
  };
  for (const Case& c : cases) {
    Access::tNameMap names;
    Access::tNameBuffer buffer;
    std::vector<std::string> written;
    for (const std::string& name : c.names) {
      std::string out;
      // On false, out does not hold a usable name but the key for the second call, which replaces
      // it with the numbered name.
      if (!Access::GetUniqueName(name, names, buffer, out))
        out = Access::GetUniqueNameSet(out, names, buffer);
      written.push_back(out);
    }
    EXPECT_EQ(written, c.written) << c.what;
  }

  Access::tNameMap names;
  Access::tNameBuffer buffer;
  // A base that was never recorded gives an empty name, and the lookup must not leave a new entry
  // in the map.
  EXPECT_EQ(Access::GetUniqueNameSet("Unknown", names, buffer), "");
  EXPECT_TRUE(names.empty());

  // The buffer has to hold the base with its closing NUL, the form GetUniqueName leaves behind.
  buffer = {'B', 'o', 'l', 't', '\0'};
  EXPECT_EQ(Access::CreateName(buffer, -12), "Bolt_|-12");
  EXPECT_EQ(buffer.back(), '\0');
}

// A search that began at 0 for each repeat would take about 400,000 squared over 2, or 80 billion,
// steps. The size of the loop turns such a search into a test that hardly ends.
TEST(VrmlNaming, ManyRepeatsOfOneNameStayCheap) {
  Access::tNameMap names;
  Access::tNameBuffer buffer;
  std::string out;
  constexpr int kRepeats = 400000;
  for (int i = 0; i < kRepeats; ++i) {
    if (!Access::GetUniqueName("Part", names, buffer, out))
      out = Access::GetUniqueNameSet(out, names, buffer);
  }
  // The first "Part" keeps its plain name, so the other 399,999 get the numbers 0 to 399,998.
  EXPECT_EQ(out, "Part_|" + std::to_string(kRepeats - 2));
  EXPECT_EQ(names.at("Part").mTaken.size(), std::size_t(kRepeats - 1));
}

// The names of objects after the load-time renaming of the tree.
class VrmlRenaming : public ::testing::Test {
protected:
  void rename(qz::qzSpatial* root) { Access::renameSpatialsAndMaterials(mDriver, root); }

  qz::qzVrmlMeshDriver mDriver;
};

TEST_F(VrmlRenaming, TheFirstKeepsItsNameAndTheOthersAreNumbered) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    // Expected names in walk order; "*" marks those numbered in the second
    // pass, whose numbers go by ascending object address.
    std::vector<std::string> renamed;
  };
  // In "a number ahead" a single node is left for numbering, so its name does not depend on
  // addresses and needs no star. Empty names are neither numbered nor counted as repeats.
  const Case cases[] = {
      {"three", {"Bolt", "Bolt", "Bolt"}, {"Bolt", "*Bolt_|0", "*Bolt_|1"}},
      {"suffix first", {"Bolt_|0", "Bolt"}, {"Bolt_|0", "Bolt"}},
      {"suffix twice", {"Bolt_|0", "Bolt_|0"}, {"Bolt_|0", "Bolt_|1"}},
      {"a number ahead", {"Bolt_|5", "Bolt", "Bolt"}, {"Bolt_|5", "Bolt", "Bolt_|0"}},
      {"empty names stay", {"", "", "x"}, {"", "", "x"}},
  };
  for (const Case& c : cases) {
    auto root = qztest::makeNode("");
    std::vector<qz::qzPointer<qz::qzNode>> nodes;
    for (const std::string& name : c.names) {
      nodes.push_back(qztest::makeNode(name));
      root->attachChild(nodes.back().get());
    }
    rename(root.get());
    EXPECT_EQ(root->GetName(), "") << c.what;
    std::vector<qz::qzNode*> numbered;
    std::vector<std::string> numberedNames;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const std::string& expected = c.renamed[i];
      // Indexing an empty constant string at 0 yields the NUL character, so the rows with empty
      // names take the other branch.
      if (expected[0] == '*') {
        numbered.push_back(nodes[i].get());
        numberedNames.push_back(expected.substr(1));
      } else {
        EXPECT_EQ(nodes[i]->GetName(), expected) << c.what << " #" << i;
      }
    }
    // std::less orders pointers to unrelated objects reliably, which the plain operator does not
    // promise. After the sort, position i belongs to the i-th expected number.
    std::sort(numbered.begin(), numbered.end(), std::less<qz::qzNode*>());
    for (std::size_t i = 0; i < numbered.size(); ++i)
      EXPECT_EQ(numbered[i]->GetName(), numberedNames[i]) << c.what;
  }
}

TEST_F(VrmlRenaming, MaterialsAndSpatialsShareOneNameSpace) {
  // A geometry's material is met before the geometry, a node before its
  // children; a shared material is renamed once.
  auto steel = qztest::makeMaterial("Steel");
  auto partSteel = qztest::triangle("Steel");
  auto other = qztest::triangle("Other");
  partSteel->setMaterialState(steel.get(), true);
  other->setMaterialState(steel.get(), true);
  // The walk meets the group "Other", then the material "Steel", then the triangle "Steel", which
  // becomes Steel_|0. The second triangle brings the same material, already named, and then
  // becomes Other_|0 because the group took the bare name.
  auto group = qztest::makeNode("Other", {partSteel.get(), other.get()});
  auto root = qztest::makeNode("Root", {group.get()});
  rename(root.get());
  EXPECT_EQ(steel->GetName(), "Steel");
  EXPECT_EQ(partSteel->GetName(), "Steel_|0");
  EXPECT_EQ(group->GetName(), "Other");
  EXPECT_EQ(other->GetName(), "Other_|0");
  EXPECT_EQ(root->GetName(), "Root");
}

TEST_F(VrmlRenaming, DeepTreesAreWalkedWithoutRecursion) {
  // 5,000 levels in 256 KiB of stack leave a recursive walk 52 bytes a level.
  constexpr int kLevels = 5000;
  auto chain = qztest::makeChain(kLevels, "Level");
  qztest::runOnSmallStack(256 * 1024, [&] { rename(chain.front().get()); });
  EXPECT_EQ(chain.front()->GetName(), "Level");
  std::set<std::string> names;
  for (const auto& node : chain) names.insert(node->GetName());
  // A set drops duplicates, so equal sizes mean that no two nodes share a name.
  EXPECT_EQ(names.size(), chain.size());
  EXPECT_EQ(names.count("Level_|" + std::to_string(kLevels - 1)), 1u);
  qztest::dismantle(chain);
}

} // namespace
