// The shader source preprocessor on real include files read through the
// scene graph's text files; no OpenGL.

#include "RenderingTestSupport.h"

#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using qztest::TempFolder;
using qztest::writeFileIn;

// Gives each test its own folder of include files, from plain bodies to files that include
// themselves without end. The tests pass that folder to the preprocessor and compare the rewritten
// source, the recorded include names or the printed message.
class PreprocessorTest : public ::testing::Test {
protected:
  void SetUp() override {
    writeFileIn(folder.file("a.inc"), "A_BODY\n");
    // This file sits in sub/ but names a.inc without a path. Its expansion therefore relies on
    // names being resolved from the include root handed to the preprocessor, not from the
    // including file's own folder.
    writeFileIn(folder.file("sub/nested.inc"), "#include \"a.inc\"\nNESTED\n");
    writeFileIn(folder.file("tpl.inc"), "value TEMPLATE here\n");
    writeFileIn(folder.file("default.inc"), "DEFAULT_BODY\n");
    writeFileIn(folder.file("self.inc"), "#include \"self.inc\"\n");
    writeFileIn(folder.file("round1.inc"), "#include \"round2.inc\"\n");
    writeFileIn(folder.file("round2.inc"), "#include \"round1.inc\"\n");
    // Every expansion leaves two more directives, so the text doubles instead of merely repeating.
    // The indentation makes the two lines differ as text; identical lines would share one
    // expansion.
    writeFileIn(folder.file("twice.inc"), "#include \"twice.inc\"\n  #include \"twice.inc\"\n");
    std::string big;
    // Each row is 999 characters and a newline, so the file holds 20 x 1000 = 20,000 bytes. The
    // size cap cases further down depend on this figure.
    for (int row = 0; row < 20; ++row) big += std::string(999, 'x') + "\n";
    writeFileIn(folder.file("big.inc"), big);
  }
  // The trailing slash closes the folder part, so an include name can follow it directly.
  std::string includes() const { return folder.path + "/"; }

  TempFolder folder;
};

TEST_F(PreprocessorTest, DirectivesExpandAndTheVersionLineGoesFirst) {
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> defines;
    std::string expected;
    // Holds the names as the directives wrote them, with slashes, not the files that were read.
    // With DEFAULTSHADER that is missing.inc although default.inc supplied the text, and a name
    // used twice appears once.
    std::set<std::string> includes;
  };
  // The blank lines in the expected texts come from two rules. The version line is lifted to the
  // top but its newline stays behind, and without a version line an empty one is put first. An
  // include replaces its directive but not the newline after it, so "A_BODY\n" is followed by an
  // empty line. Defines go in one by one directly under the version, which is why B ends up above
  // A.
  const Case cases[] = {
      {"no version line: a leading empty line", "void main(){}", {}, "\nvoid main(){}", {}},
      {"defines in front, the last one first, under the version",
       "#version 330\nX\n",
       {"A", "B 1"},
       "#version 330\n#define B 1\n#define A\n\nX\n",
       {}},
      {"an include line becomes the file", "#include \"a.inc\"\nmain\n", {}, "\nA_BODY\n\nmain\n", {"a.inc"}},
      {"an indented include is one, replaced with its indentation", "  #include \"a.inc\"\n", {}, "\nA_BODY\n\n",
       {"a.inc"}},
      {"a commented include is plain text", "// #include \"a.inc\"\n", {}, "\n// #include \"a.inc\"\n", {}},
      {"backslashes of a name become slashes; includes nest", "#include \"sub\\nested.inc\"\n", {},
       "\nA_BODY\n\nNESTED\n\n", {"sub/nested.inc", "a.inc"}},
      {"two identical lines take the first expansion", "#include \"a.inc\"\n#include \"a.inc\"\n", {},
       "\nA_BODY\n\nA_BODY\n\n", {"a.inc"}},
      {"DEFAULTSHADER reads the default file, records the include name",
       "#include \"missing.inc\" DEFAULTSHADER(\"default.inc\")\n", {}, "\nDEFAULT_BODY\n\n", {"missing.inc"}},
      {"REPLACE turns A into B in the included text", "#include \"tpl.inc\" REPLACE(TEMPLATE,OPACITY)\n", {},
       "\nvalue OPACITY here\n\n", {"tpl.inc"}},
      {"quoted REPLACE arguments, clauses in the order written",
       "#include \"tpl.inc\" REPLACE(\"TEMPLATE\", \"X\") REPLACE(X,Y)\n", {}, "\nvalue Y here\n\n", {"tpl.inc"}},
      {"#replace with blanks: trimmed A by trimmed B, the line gone", "#replace( FOO , BAR )\nFOO FOO\n", {},
       "\n\nBAR BAR\n", {}},
      {"a replace that makes an include line, expanded by the next pass",
       "#replace(PLACE,#include \"a.inc\")\nPLACE\n", {}, "\n\nA_BODY\n\n", {"a.inc"}},
      {"only the first version line moves", "A\n#version 450\nB\n#version 330\n", {},
       "#version 450\nA\n\nB\n#version 330\n", {}},
  };
  for (const Case& c : cases) {
    // A new shader for each case starts with an empty include set, so names recorded by one case
    // cannot satisfy the next.
    qz::qzShader shader("test");
    // preprocess rewrites its argument in place, so it works on a copy and the table stays
    // constant.
    std::string source = c.source;
    EXPECT_TRUE(shader.preprocess(source, &c.defines, includes(), nullptr)) << c.what;
    EXPECT_EQ(source, c.expected) << c.what;
    EXPECT_EQ(shader.getIncludeFiles(), c.includes) << c.what;
  }
}

// The child's run also fills the parent's include set, both with the file named in the source and
// with the one that file includes in turn.
TEST_F(PreprocessorTest, IncludeNamesReachTheParent) {
  qz::qzShader parent("parent"), child("child");
  std::string source = "#include \"sub/nested.inc\"\n";
  ASSERT_TRUE(child.preprocess(source, nullptr, includes(), &parent));
  EXPECT_EQ(parent.getIncludeFiles(), (std::set<std::string>{"sub/nested.inc", "a.inc"}));
}

// An empty source is a success that changes nothing: it does not even get the leading empty line
// that other sources without a version receive, and names inserted earlier stay.
TEST_F(PreprocessorTest, AnEmptySourceKeepsTheIncludeSet) {
  qz::qzShader shader("test");
  shader.insertInclude("kept.inc");
  std::string source;
  EXPECT_TRUE(shader.preprocess(source, nullptr, includes(), nullptr));
  EXPECT_EQ(source, "");
  EXPECT_EQ(shader.getIncludeFiles(), std::set<std::string>{"kept.inc"});
}

// Every way of never reaching a pass without directives stops with the
// source as it was and a line naming the shader and the directive, as does
// an include that cannot be read.
TEST_F(PreprocessorTest, ReadFailuresAndEndlessDirectivesLeaveTheSourceUntouched) {
  struct Case {
    const char* what;
    std::string source;
    std::string message;
  };
  // Each message is only a part of the expected output. For the ring it stops at "round", because
  // either of the two files may be the one left over when the run gives up.
  const Case cases[] = {
      {"missing include", "#version 330\n#include \"nope.inc\"\nmain\n", "could not open nope.inc\n"},
      {"missing default file, told by the include name",
       "#include \"a.inc\" DEFAULTSHADER(\"gone.inc\")\n", "could not open a.inc\n"},
      {"self-inclusion", "#include \"self.inc\"\n", "shader 'test'"},
      {"inclusion in a ring", "#include \"round1.inc\"\n", "#include \"round"},
      {"a file that includes itself twice (doubling)", "#include \"twice.inc\"\n", "bytes (an include of itself?)"},
      {"an include without a quoted name", "#include\nmain\n", "include without a quoted name : #include"},
      {"an include with an unclosed name", "#include \"a.inc\n", "include without a quoted name"},
      {"an include with an empty name", "#include \"\"\n", "include without a quoted name"},
      {"a replace without parentheses", "#replace FOO BAR\n", "without parentheses : #replace FOO BAR"},
      {"a replace without a comma", "#replace(FOO BAR)\n", "without a comma"},
      {"a replace with an empty A", "#replace( , X)\n", "empty first argument"},
      {"a REPLACE clause with one argument", "#include \"tpl.inc\" REPLACE(TEMPLATE)\n", "fewer than two arguments"},
      {"a REPLACE clause with an empty A", "#include \"tpl.inc\" REPLACE(,X)\n", "empty first argument"},
      {"a DEFAULTSHADER clause without its name", "#include \"a.inc\" DEFAULTSHADER(\n", "DEFAULTSHADER clause"},
  };
  // One replacement past the size cap stops at once, before the text is
  // made and before a later directive of the same pass is met.
  std::string copies;
  // The identical lines are replaced in one step, so 900 copies of a 20,000 byte file would make
  // 18 million bytes from a source of about 17,000. The REPLACE case reaches 19,980 x 1000 bytes
  // and the #replace case 1100 x 16,000, or 17.6 million. A cap raised above the smallest of these
  // would break the cases.
  for (int i = 0; i < 900; ++i) copies += "#include \"big.inc\"\n";
  // This file does not exist. If the run got to this line before stopping at the cap, it would
  // report a file it could not open and the expected "grew beyond" would be missing.
  const std::string later = "#include \"nope.inc\"\n";
  const Case growing[] = {
      {"many copies of one include line", copies + later, "grew beyond"},
      {"a REPLACE clause with a long B", "#include \"big.inc\" REPLACE(x," + std::string(1000, 'y') + ")\n" + later,
       "grew beyond"},
      {"a replace of a short A with a long B",
       "#replace(Q," + std::string(16000, 'B') + ")\n" + std::string(1100, 'Q') + "\n" + later, "grew beyond"},
  };
  qztest::LogCapture quiet;
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(growing), std::end(growing));
  for (const Case& c : all) {
    qz::qzShader shader("test");
    std::string source = c.source;
    // googletest allows one stdout capture at a time, so it is opened and closed within each
    // round. A failure of the next expectation is printed into the captured text as well.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(shader.preprocess(source, nullptr, includes(), nullptr)) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(source, c.source) << c.what;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
  }
}

// The two functions treat a version line that is not first differently. checkVersionString moves
// it to the top from wherever it stands, while manageVersion splits it off only when the source
// starts with it, and otherwise returns an empty header and leaves the source alone.
TEST(VersionLine, CheckAndManage) {
  struct Case {
    std::string source, checked, managedSource, header;
  };
  // In the last case the version line has no newline of its own. Both functions add one, so a
  // header can be followed directly by more text.
  const Case cases[] = {
      {"#version 330\nmain\n", "#version 330\n\nmain\n", "main\n", "#version 330\n"},
      {"#define X\n#version 330\nmain", "#version 330\n#define X\n\nmain", "#define X\n#version 330\nmain", ""},
      {"main\n", "\nmain\n", "main\n", ""},
      {"#version 450", "#version 450\n", "", "#version 450\n"},
  };
  for (const Case& c : cases) {
    std::string checked = c.source;
    qz::qzShader::checkVersionString(checked);
    EXPECT_EQ(checked, c.checked) << c.source;
    std::string managed = c.source;
    EXPECT_EQ(qz::qzShaderMgr::manageVersion(managed), c.header) << c.source;
    EXPECT_EQ(managed, c.managedSource) << c.source;
  }
}

} // namespace
