// The reader's front end: header recognition, the scanner's numbers and
// characters, messages, DEF and USE, the bounds that stop a load, cancels,
// and input cut short.

#include "VrmlLoadSupport.h"
#include "VrmlReaderHooks.h"
#include "VrmlReaderPrivate.h"
#include "tBoolElement.h"

#include <qzSceneGraph/qzNode.h>
#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using qztest::kHeader;
using qztest::Message;

// The header has to stand on the first line, plain or gzip-packed. With "ascii" in place of "utf8"
// the file still loads, but with a warning; without an encoding word it is refused.
TEST(VrmlReaderHeader, RecognisesTheHeaderPlainOrCompressed) {
  struct Case {
    const char* text;
    bool gzip;
    bool loads;
    bool warns;
  };
  const Case cases[] = {
      {"#VRML V2.0 utf8\n", false, true, false},
      {"#VRML V2.0 utf8\n", true, true, false},
      {"#VRML V2.0 ascii\nGroup { children [] }\n", false, true, true},
      {"#VRML V2.0 ascii\nGroup { children [] }\n", true, true, true},
      {"# a comment first\n#VRML V2.0 utf8\n", false, false, false},
      {"#VRML V2.0\n", false, false, false},
      {"#VRML V2.0\n", true, false, false},
      {"", false, false, false},
      {"not a scene at all", false, false, false},
      {"not a scene at all", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.gzip ? " (gzip)" : ""));
    // The format warning goes to standard output and not to the message list, so the output is
    // captured around the load and the list is expected to stay empty.
    testing::internal::CaptureStdout();
    const qztest::Loaded loaded = qztest::loadText(c.text, c.gzip);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded.ok, c.loads);
    EXPECT_EQ(printed.find("Warning, unknown format\n") != std::string::npos, c.warns) << printed;
    EXPECT_TRUE(loaded.messages.empty());
    // A successful load gives one root object even for a bare header, and a refused one gives
    // none.
    EXPECT_EQ(loaded.objects.size(), c.loads ? 1u : 0u);
  }
}

TEST(VrmlReaderHeader, AFileThatBuildsNothingLoadsAsOneEmptyNode) {
  // Comments, blank lines and commas all count as white space in VRML, so the parser sees an empty
  // scene here.
  const qztest::Loaded loaded = qztest::loadText(kHeader + "# nothing\n\n  ,,, \n");
  ASSERT_TRUE(loaded.ok);
  qz::qzSpatial* root = qztest::rootOf(loaded);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->IsDerived(qz::qzNode::TYPE));
  EXPECT_EQ(static_cast<qz::qzNode*>(root)->getNbChildren(), 0);
}

class ScannerTest : public testing::Test {
protected:
  // Declared before the reader, which is built from a reference to it. Members are destroyed in
  // reverse order, so the owner also outlives the reader.
  qztest::RecordingOwner owner;
  qz::VrmlReaderPrivate reader{owner};
};

TEST_F(ScannerTest, NumberWordsAreReadWhole) {
  struct Case {
    const char* word;
    int token;
    bool integer;
    double value;
  };
  // Integers follow the C prefixes: 010 is 8 and 0x1F is 31. 08 is no valid octal number, so it is
  // read as the float 8. 0xFFFFFFFF has to come out as 4294967295 and not as -1, which takes more
  // than 32 signed bits. A word that is no number as a whole, such as 1.2.3, becomes an
  // identifier.
  const Case cases[] = {
      {"0x10", qz::kTokenNumber, true, 16},     {"010", qz::kTokenNumber, true, 8},
      {"08", qz::kTokenNumber, false, 8.0},     {"0x1F", qz::kTokenNumber, true, 31},
      {"0xFFFFFFFF", qz::kTokenNumber, true, 4294967295.0},
      {"-0x10", qz::kTokenNumber, true, -16},   {"1e+05", qz::kTokenNumber, false, 1e5},
      {"1e-5", qz::kTokenNumber, false, 1e-5},  {"2.", qz::kTokenNumber, false, 2.0},
      {"-3", qz::kTokenNumber, true, -3},       {"1.2.3", qz::kTokenIdentifier, false, 0},
      {"..", qz::kTokenIdentifier, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    qz::tVrmlValue number{};
    // The returned token decides how the value is to be read: as an index into the string table
    // for an identifier, otherwise as a number.
    ASSERT_EQ(qz::vrmlScanNumber(reader, c.word, number), c.token);
    if (c.token == qz::kTokenIdentifier) {
      EXPECT_EQ(reader.stringAt(number.value), c.word);
      continue;
    }
    EXPECT_EQ(number.integer != 0, c.integer);
    if (c.integer) {
      EXPECT_EQ(number.value, std::int64_t(c.value));
    } else {
      float single = 0.0f;
      // For a non-integer the value field carries the bits of a float in its first four bytes, so
      // they are copied out and not converted.
      std::memcpy(&single, &number.value, sizeof(single));
      // The expected value is narrowed to float first: 1e-5 has no exact form, and the double
      // would differ from the scanned float.
      EXPECT_EQ(single, float(c.value));
    }
  }
}

TEST_F(ScannerTest, CharactersAreCountedUpToTheEndOfTheText) {
  struct Case {
    const char* text;
    int characters;
  };
  // The last ones end inside a character: counting stops at the zero.
  const Case cases[] = {{"abc", 3},           {"\xC3\xA9t\xC3\xA9", 3}, {"\xE2\x82\xAC", 1},
                        {"\xF0\x9F\x98\x80x", 2}, {"a\xE2\x82", 2},      {"\xF0", 1}};
  for (const Case& c : cases) {
    // A buffer exactly as long as the text, so that a step past the zero
    // is seen by the address checker.
    std::vector<char> exact(c.text, c.text + std::strlen(c.text) + 1);
    // A character that is cut off still counts as one: "a" followed by two bytes of a three-byte
    // character gives 2.
    EXPECT_EQ(qz::vrmlScanCharCount(exact.data()), c.characters) << c.text;
  }
}

TEST_F(ScannerTest, TablesReuseTheLastFreedIndexAndKeepEntryZeroEmpty) {
  // Indices start at 1, because entry 0 stands for "nothing" and reads as an empty string or a
  // null element.
  const std::int64_t a = reader.storeString("a");
  const std::int64_t b = reader.storeString("b");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  reader.freeString(a);
  reader.freeString(b);
  // Freeing an index twice, freeing 0 and freeing one that was never handed out must all do
  // nothing. Were b entered twice among the free indices, "c" and "d" would both be stored at 2
  // and the second would overwrite the first.
  reader.freeString(b);
  reader.freeString(0);
  reader.freeString(99);
  // The index freed last is given out first: 2 for "c", then 1 for "d".
  EXPECT_EQ(reader.storeString("c"), b);
  EXPECT_EQ(reader.storeString("d"), a);
  EXPECT_EQ(reader.stringAt(0), "");
  EXPECT_EQ(reader.elementAt(0), nullptr);
  // Elements are numbered separately from strings, so the first one gets 1 although strings
  // already use that index.
  EXPECT_EQ(reader.storeElement(std::make_unique<qz::tBoolElement>(true)), 1);
}

TEST(VrmlReaderValues, NumbersBoolsAndStringsReachTheirElements) {
  // Coordinate points read any numbers; index lists only all-integer ones.
  const qztest::ReaderRun run = qztest::readText(kHeader + R"(
    Coordinate { point [ 0x10 010 08, 1e+05 -2 1e-5 ] }
    Shape { geometry IndexedFaceSet {
      coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2 -1] } }
    Shape { geometry IndexedFaceSet {
      coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2.0 -1] } }
  )");
  ASSERT_TRUE(run.ok);
  // Three statements leave two objects. The 2.0 in the last index list makes it a list of floats,
  // which is not taken as indices, so that shape yields nothing.
  ASSERT_EQ(run.objects.size(), 2u);
  ASSERT_TRUE(run.objects[0]->IsDerived(qz::qzVector3fArray::TYPE));
  const auto& points = static_cast<const qz::qzVector3fArray&>(*run.objects[0]);
  // The six numbers make two points; the comma between them is only white space.
  ASSERT_EQ(points.GetQuantity(), 2);
  EXPECT_EQ(points.GetData()[0], Wm4::Vector3<float>(16.0f, 8.0f, 8.0f));
  EXPECT_EQ(points.GetData()[1], Wm4::Vector3<float>(1e5f, -2.0f, 1e-5f));
  EXPECT_TRUE(run.objects[1]->IsDerived(qz::qzGeometry::TYPE));
}

TEST(VrmlReaderMessages, ReportKindLineAndText) {
  struct Case {
    const char* name;
    std::string body;
    bool loads;
    std::vector<Message> messages;
  };
  const std::string quad = "coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1] }\n";
  const Case cases[] = {
      {"unknown type with a field", "\nFancy {\n  size 1\n}\n", true, {{0, 3, "Fancy"}}},
      {"unknown type, empty body", "Fancy { }\n", true, {}},
      {"face of five coincident corners",
       "\nShape { geometry IndexedFaceSet {\n" + quad + "coordIndex [2 2 2 2 2 -1]\n\n\n\n}\n}\n",
       true, {{1, 3, "Face discarded  between lines 3 and 9 (5 corners)"}}},
      {"face of six corners on one line",
       "Shape { geometry IndexedFaceSet {\n" + quad + "coordIndex [0 1 0 1 0 1 -1] } }\n", true,
       {{1, 2, "Face discarded  between lines 2 and 4 (6 corners)"}}},
      {"USE before DEF", "\nGroup { children [ USE Later ] }\nDEF Later Group { children [] }\n",
       true, {{2, 3, "Later"}}},
      {"missing image",
       "Shape { appearance Appearance { texture ImageTexture {\n url \"no such.png\" } }\n"
       " geometry Box {} }\n",
       true, {{3, 2, "no such.png"}}},
      {"syntax error", "Group {\n children [ ] ]\n", false, {{4, 3, "syntax error"}}},
      {"number for a field name", "Box {\n 0x10 }\n", false, {{4, 3, "syntax error"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qztest::Loaded loaded = qztest::loadText(kHeader + c.body);
    EXPECT_EQ(loaded.ok, c.loads);
    EXPECT_EQ(loaded.messages, c.messages);
    // A syntax error discards what was built before it, so the caller never receives half a scene.
    if (!c.loads) {
      EXPECT_TRUE(loaded.objects.empty());
    }
  }
}

TEST(VrmlReaderDefUse, UseSharesOrCopiesWhatDefNamed) {
  const qztest::ReaderRun run = qztest::readText(kHeader + R"(
    DEF Part Transform { children [ Shape { geometry Box { size 1 1 1 } } ] }
    USE Part
    Group { children [ DEF Inner Transform { children [ Shape { geometry Sphere { radius 1 } } ] } ] }
    USE Inner
    DEF Part Group { children [] }
    USE Part
  )");
  ASSERT_TRUE(run.ok);
  // One object per top-level statement, in file order, which is what the indices below rely on.
  ASSERT_EQ(run.objects.size(), 6u);
  // A top-level DEF has no parent: its USE is the same node.
  EXPECT_EQ(run.objects[0].get(), run.objects[1].get());
  EXPECT_EQ(run.objects[0]->GetName(), "Part");
  // One with a parent is copied, sharing its geometry's buffers.
  qz::qzSpatial* inner = qztest::childOf(static_cast<qz::qzSpatial*>(run.objects[2].get()), 0);
  auto* copy = static_cast<qz::qzSpatial*>(run.objects[3].get());
  ASSERT_NE(inner, nullptr);
  // Inner already hangs below a group, and a node can have one parent only, so USE has to hand out
  // a copy.
  EXPECT_NE(copy, inner);
  EXPECT_EQ(copy->GetName(), "Inner");
  EXPECT_EQ(qztest::firstGeometry(copy)->getVertexBuffer().get(),
            qztest::firstGeometry(inner)->getVertexBuffer().get());
  // The first definition of a name holds; the later one is still named.
  EXPECT_EQ(run.objects[4]->GetName(), "Part");
  EXPECT_EQ(run.objects[5].get(), run.objects[0].get());
}

// Prototype and script declarations are parsed and dropped, and routes are skipped both at the top
// and inside a children list.
TEST(VrmlReaderDefUse, PrototypesRoutesAndScriptsLeaveNothing) {
  const qztest::ReaderRun run = qztest::readText(kHeader + R"(
    PROTO Thing [ field SFFloat size 1 exposedField MFNode kids [] eventIn SFBool on ]
      { DEF InProto Group { children [] } }
    EXTERNPROTO Far [ field SFFloat size ] [ "far.wrl#Far" "other.wrl" ]
    Thing { size 2 }
    Script { field SFBool on TRUE eventOut SFTime t url "x.js" }
    DEF A Group { children [ Shape { geometry Box { size 1 1 1 } } ] ROUTE A.x TO A.y }
    ROUTE A.out TO A.in
    USE InProto
  )");
  ASSERT_TRUE(run.ok);
  // What remains is A and the group named InProto. The second shows that a DEF inside a prototype
  // body can still be reached by a USE after it.
  ASSERT_EQ(run.objects.size(), 2u);
  EXPECT_EQ(run.objects[0]->GetName(), "A");
  EXPECT_EQ(run.objects[1]->GetName(), "InProto");
  EXPECT_EQ(run.messages, (std::vector<Message>{{0, 6, "Thing"}}));
}

TEST(VrmlReaderBounds, DeepNestingStopsWithMemoryExhausted) {
  std::string text = kHeader;
  // The brackets are never closed. A reader that got to the end of the text would report a syntax
  // error there, so the message expected below proves that the depth limit stopped it first.
  for (int i = 0; i < 5000; ++i) text += "Group { children [\n";
  const qztest::Loaded loaded = qztest::loadText(text);
  EXPECT_FALSE(loaded.ok);
  ASSERT_EQ(loaded.messages.size(), 1u);
  EXPECT_EQ(loaded.messages[0].kind, 4);
  EXPECT_EQ(loaded.messages[0].text, "memory exhausted");
}

TEST(VrmlReaderScanner, LongRunsOfBlanksLinesCommentsAndStringsScanWhole) {
  // Runs far longer than the scanner's pieces and its buffer: what follows
  // them is read at the right line, and a string keeps every byte, also
  // where a piece ends inside a character of several bytes.
  const std::string url = std::string(3, 'u') + [] {
    std::string text;
    // Each round adds three bytes, a two-byte letter and an x, which makes 60,003 bytes with the
    // three in front. One cut in three falls inside the letter.
    for (int i = 0; i < 20000; ++i) text += "\xC3\xA9x";
    return text;
  }();
  // The missing picture serves as a probe: its message carries both the line at which the tail was
  // read and the url as the scanner kept it.
  const std::string tail = "Shape { appearance Appearance { texture ImageTexture { url \"" + url + "\" } } geometry Box {} }\n";
  struct Case {
    const char* what;
    std::string run;
    int lines;
  };
  const Case cases[] = {
      {"blanks", std::string(300000, ' ') + "\n", 1},
      {"commas and tabs", std::string(100000, ',') + std::string(100000, '\t') + "\n", 1},
      {"line ends", std::string(200000, '\n'), 200000},
      {"carriage returns", std::string(100000, '\r') + "\n", 1},
      {"a comment", "#" + std::string(300000, 'c') + "\n", 1},
      {"a string", "Anchor { description \"" + std::string(300000, 's') + "\" }\n", 1},
      {"a string of lines", "Anchor { description \"" + std::string(100000, '\n') + "\" }\n", 100001},
  };
  for (const Case& c : cases) {
    const qztest::Loaded loaded = qztest::loadText(kHeader + c.run + tail);
    EXPECT_TRUE(loaded.ok) << c.what;
    EXPECT_EQ(loaded.messages, (std::vector<Message>{{3, 2 + c.lines, url}})) << c.what;
  }
}

/// A copy budget of some thousands of spatials.
constexpr std::uint64_t kSmallCopyBudget = std::uint64_t(2) << 20;

/// Nested definitions, each using the previous one ten times, from a few
/// hundred bytes.
std::string useBomb(int levels) {
  // Each definition sits inside an outer group. It therefore has a parent, and USE must copy it
  // instead of sharing it.
  std::string text = kHeader + "Group { children [ DEF L0 Group { children [ Shape { geometry Box { size 1 1 1 } } ] } ] }\n";
  for (int level = 1; level <= levels; ++level) {
    text += "Group { children [ DEF L" + std::to_string(level) + " Group { children [";
    // Ten uses of the level before multiply the size by ten: a use of L0 copies 2 spatials, of L1
    // 21, of L2 211 and of L3 2,111.
    for (int i = 0; i < 10; ++i) text += " USE L" + std::to_string(level - 1);
    text += " ] } ] }\n";
  }
  return text;
}

TEST(VrmlReaderBounds, UseCopiesStopPastTheirBudget) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("bomb.wrl");
  qz::qzVrmlMeshDriver driver;
  // Names a single setting and leaves the others at their defaults.
  driver.setReaderSettings({.maxCopyBytes = kSmallCopyBudget});

  qztest::writeFile(path, useBomb(8));
  const qztest::Loaded bomb = qztest::loadPath(driver, path);
  EXPECT_FALSE(bomb.ok);
  EXPECT_TRUE(bomb.objects.empty());
  ASSERT_FALSE(bomb.messages.empty());
  EXPECT_EQ(bomb.messages.back(), (Message{4, 6, "memory exhausted"}));

  // Within the budget the same nesting loads (2,340 spatials copied).
  qztest::writeFile(path, useBomb(3));
  // Three levels copy 10 x 2 + 10 x 21 + 10 x 211 = 2,340 spatials.
  const qztest::Loaded small = qztest::loadPath(driver, path);
  EXPECT_TRUE(small.ok);
  EXPECT_TRUE(small.messages.empty());
}

/// The peak resident memory of this process since the last reset, in bytes.
std::uint64_t peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  // Linux reports the figure in kB after the six characters "VmHWM:". The conversion skips the
  // blanks before the number and stops at the unit. Without such a line the function returns 0.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

TEST(VrmlReaderBounds, TheDefaultBudgetKeepsANestedUseFileToAFewHundredMegabytes) {
  // Twelve levels in 1.6 KB ask for 10^12 spatials; the default budget stops
  // the load after some hundred megabytes of copies.
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("bomb.wrl");
  qztest::writeFile(path, useBomb(12));
  qz::qzVrmlMeshDriver driver;
  {
    // Writing 5 sets the peak back to the present resident size, so memory used by earlier tests
    // does not count. The inner block closes the stream, which sends the write off before the
    // first reading.
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
  }
  const std::uint64_t before = peakResidentBytes();
  const qztest::Loaded bomb = qztest::loadPath(driver, path);
  // The loaded result is still alive here, but the peak would also show memory that was taken and
  // given back during the load.
  const std::uint64_t grown = peakResidentBytes() - before;
  EXPECT_FALSE(bomb.ok);
  ASSERT_FALSE(bomb.messages.empty());
  EXPECT_EQ(bomb.messages.back().text, "memory exhausted");
  // The limit is 1 GiB, well above the copies the budget allows, so that the allocator and the
  // reader's own tables have room.
  EXPECT_LT(grown, std::uint64_t(1) << 30);
}

TEST(VrmlReaderBounds, TopLevelCopiesCountAgainstTheBudget) {
  // Each group takes the previous one, which stays listed at the top too: the
  // scene shows every group with its whole chain below, n^2 / 2 spatials.
  const auto chain = [](int groups) {
    std::string text = kHeader + "DEF N0 Group { children [] }\n";
    for (int i = 1; i < groups; ++i)
      text += "DEF N" + std::to_string(i) + " Group { children USE N" + std::to_string(i - 1) +
              " }\n";
    return text;
  };
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("chain.wrl");
  qz::qzVrmlMeshDriver driver;
  // With the small budget, 200 groups are enough: they would need 199 x 200 / 2 = 19,900 copies.
  driver.setReaderSettings({.maxCopyBytes = kSmallCopyBudget});

  qztest::writeFile(path, chain(200));
  const qztest::Loaded chained = qztest::loadPath(driver, path);
  EXPECT_FALSE(chained.ok);
  EXPECT_TRUE(chained.objects.empty());
  ASSERT_FALSE(chained.messages.empty());
  EXPECT_EQ(chained.messages.back().kind, 4);
  EXPECT_EQ(chained.messages.back().text, "memory exhausted");

  // 20 groups: 190 copied spatials below the 20 shown at the top.
  qztest::writeFile(path, chain(20));
  const qztest::Loaded small = qztest::loadPath(driver, path);
  ASSERT_TRUE(small.ok);
  EXPECT_TRUE(small.messages.empty());
  std::size_t spatials = 0;
  // Walks the tree with its own stack. The order of visits does not matter, since the spatials are
  // only counted.
  std::vector<const qz::qzSpatial*> pending{qztest::rootOf(small)};
  while (!pending.empty()) {
    const qz::qzSpatial* spatial = pending.back();
    pending.pop_back();
    ++spatials;
    if (!spatial->IsDerived(qz::qzNode::TYPE)) continue;
    const auto* node = static_cast<const qz::qzNode*>(spatial);
    for (int i = 0; i < node->getNbChildren(); ++i) pending.push_back(node->getChild(i));
  }
  // The root plus 1 + 2 + ... + 20 = 210 spatials, because group i is shown with the i groups
  // below it. Of these, 20 are the groups themselves and 190 are copies.
  EXPECT_EQ(spatials, 1u + 20u * 21u / 2u);

  // One shape listed at the top many times is copied once per listing.
  std::string wide = kHeader + "DEF A Shape { geometry Box { size 1 1 1 } }\n";
  // A definition at the top has no parent, so USE hands back the same node. The copies arise when
  // that node is listed under the scene's root again and again, and they have to be charged to the
  // budget as well.
  for (int i = 0; i < 6000; ++i) wide += "USE A\n";
  qztest::writeFile(path, wide);
  const qztest::Loaded listed = qztest::loadPath(driver, path);
  EXPECT_FALSE(listed.ok);
  ASSERT_FALSE(listed.messages.empty());
  EXPECT_EQ(listed.messages.back().text, "memory exhausted");
}

TEST(VrmlReaderProgress, ACancelledLoadFails) {
  std::string text = kHeader;
  while (text.size() < 400000) text += "Coordinate { point [ 0 0 0, 1 1 1, 2 2 2 ] }\n";
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("big.wrl");
  qztest::writeFile(path, text);
  qz::qzVrmlMeshDriver driver;
  // The notifier holds the address of this flag, so setting it later reaches the load through the
  // same notifier. The flag has to outlive the notifier.
  bool cancel = false;
  qz::qzProgressNotifier notifier(&cancel, nullptr);
  // The uncancelled run comes first and shows that the file and the notifier are fine, so the
  // failure below can only be due to the flag.
  EXPECT_TRUE(qztest::loadPath(driver, path, &notifier).ok);
  cancel = true;
  const qztest::Loaded cancelled = qztest::loadPath(driver, path, &notifier);
  EXPECT_FALSE(cancelled.ok);
  EXPECT_TRUE(cancelled.objects.empty());
}

TEST(VrmlReaderTruncation, EveryPrefixLoadsOrFailsCleanly) {
  for (const char* name : {"golden.wrl", "polygons.wrl"}) {
    SCOPED_TRACE(name);
    const std::string whole = qztest::readFile(std::string(QZ_VRML_FIXTURES "/") + name);
    ASSERT_FALSE(whole.empty());
    qztest::ScopedTempDir dir;
    const std::string plain = dir.file("cut.wrl");
    const std::string packed = dir.file("cut.wrz");
    qztest::writeGzipFile(packed, whole);
    const std::string compressed = qztest::readFile(packed);
    // One driver serves all the loads, so anything a failed load left behind in it would disturb
    // the next one.
    qz::qzVrmlMeshDriver driver;
    int loadedPrefixes = 0;
    // The upper bound is inclusive. The last round writes the whole text, and the check after the
    // loop loads that file again.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
      qztest::writeFile(plain, whole.substr(0, length));
      const qztest::Loaded loaded = qztest::loadPath(driver, plain);
      if (loaded.ok) {
        ++loadedPrefixes;
        // A cut that falls between two nodes, or right after the header, is a valid shorter scene.
        // It then gives one root, never zero objects or several.
        EXPECT_EQ(loaded.objects.size(), 1u) << length;
      } else {
        EXPECT_TRUE(loaded.objects.empty()) << length;
      }
    }
    EXPECT_GT(loadedPrefixes, 0);
    EXPECT_TRUE(qztest::loadPath(driver, plain).ok);
    // Now the compressed bytes are cut, so the break can fall in the gzip header, the packed data
    // or the closing checksum. Either outcome is accepted, but a failure must hand out no objects.
    for (std::size_t length = 0; length <= compressed.size(); ++length) {
      qztest::writeFile(packed, compressed.substr(0, length));
      const qztest::Loaded loaded = qztest::loadPath(driver, packed);
      if (!loaded.ok) {
        EXPECT_TRUE(loaded.objects.empty()) << length;
      }
    }
    EXPECT_TRUE(qztest::loadPath(driver, packed).ok);
  }
}

} // namespace
