// The graph writers' files, checked by xmllint and read back by networkx.

#include <qzPgDatabase/DirectedGraphStreamer.h>
#include <qzPgDatabase/DirectedGraphStreamerDGML.h>
#include <qzPgDatabase/DirectedGraphStreamerGraphML.h>

#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace qz::pg;

// Standard error is folded into the output, so comparing with "" demands both an exit status of 0
// and complete silence. A nonzero status, or a pipe that never opened (status -1), puts "FAILED "
// in front of whatever was printed, so no expected text can match by accident.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[1024];
  std::size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pipe ? pclose(pipe) : -1;
  return status == 0 ? out : "FAILED " + out;
}

// A failed ASSERT_TRUE here leaves only this function; the calling test goes on to its own checks.
void WriteGraph(DirectedGraphStreamerInterface& writer, const std::string& path) {
  ASSERT_TRUE(writer.openGraphFile(path));
  EXPECT_TRUE(writer.addNode(1, "<&\"'>", "FF8800", "info\x01 line"));
  // The escapes spell U+FFFE and U+FFFF in UTF-8. XML 1.0 allows neither, nor the 0x01 of node 1,
  // so a writer that passed them through would fail xmllint.
  EXPECT_TRUE(writer.addNode(2, "t\xEF\xBF\xBEw\xEF\xBF\xBFo", "zz0000", ""));
  EXPECT_TRUE(writer.addNode(3, "", "", ""));
  EXPECT_TRUE(writer.addEdge(1, 2));
  EXPECT_TRUE(writer.addEdge(2, 3));
  EXPECT_FALSE(writer.addNode(4, "late", "", "")) << "nodes come before links";
  EXPECT_TRUE(writer.closeGraphFile());
}

TEST(Graph, BothFormatsAreWellFormedAndReadBack) {
  qztest::ScopedTempDir folder;
  const std::string base = folder.file("graph");
  DirectedGraphStreamerDGML dgml;
  WriteGraph(dgml, base + ".dgml");
  DirectedGraphStreamerGraphML graphml;
  WriteGraph(graphml, base + ".graphml");
  for (const char* extension : {".dgml", ".graphml"})
    EXPECT_EQ(Shell("xmllint --noout " + base + extension), "") << extension;

  std::ifstream in(base + ".dgml");
  std::stringstream dgmlText;
  dgmlText << in.rdbuf();
  // The node's colour FF8800 comes out with an opaque alpha pair in front: FF + FF8800.
  EXPECT_NE(dgmlText.str().find("Background=\"#FFFF8800\""), std::string::npos);
  EXPECT_EQ(dgmlText.str().find("zz0000"), std::string::npos) << "a bad colour is left out";
  EXPECT_EQ(dgmlText.str().find('\x01'), std::string::npos);

  const std::string script =
      "import networkx as nx; g = nx.read_graphml('" + base + ".graphml'); "
      "print(sorted(g.nodes())); print(g.nodes['n1']['label']); print(sorted(g.edges())); "
      "print(g.is_directed())";
  // The shell gets the script in double quotes, so the Python code uses only single quotes. The
  // label must come back unescaped, as it was given to addNode.
  EXPECT_EQ(Shell("python3 -c \"" + script + "\""),
            "['n1', 'n2', 'n3']\n<&\"'>\n[('n1', 'n2'), ('n2', 'n3')]\nTrue\n");
}

TEST(Graph, FailuresStick) {
  DirectedGraphStreamerGraphML writer;
  EXPECT_FALSE(writer.addNode(1, "x", "", "")) << "not open";
  // A folder missing inside the test's own folder, whatever the machine holds.
  qztest::ScopedTempDir folder;
  EXPECT_FALSE(writer.openGraphFile(folder.file("missing-folder/graph.graphml")));
  // The failed open leaves the writer refusing nodes, edges and even the close.
  EXPECT_FALSE(writer.addNode(1, "x", "", ""));
  EXPECT_FALSE(writer.addEdge(1, 2));
  EXPECT_FALSE(writer.closeGraphFile());
}

} // namespace
