/*
 * Checks two text routines of the local servers without starting a server: the editor that sets
 * fixed lines in a postgresql.conf, and the reader that turns a jvm.options text into Java
 * arguments. The editor changes the string it is given and reports an Outcome, while the reader
 * returns a new list. Both are run on short made-up texts with exact results, then on a full
 * configuration file and on cuts of it, where a shortened text must be refused or give a result
 * that is still consistent.
 */
#include "LocalServersTestSupport.h"

#include <LumerisHubTray/JvmOptionsReader.h>
#include <LumerisHubTray/LocalElasticNode.h>
#include <LumerisHubTray/PostgresConfEditor.h>

#include <gtest/gtest.h>

namespace {

using Outcome = kv::PostgresConfEditor::Outcome;

// Four rule lines already in their final form, so a case that appends a port line gets Changed or
// Unchanged from that line alone.
const std::string kRest = "listen_addresses = 'localhost'\nclient_min_messages = warning\n"
                          "log_line_prefix = '%t '\nunix_socket_directories = ''\n";

struct ConfCase {
  const char* name;
  std::string input;
  Outcome outcome;
  // Empty for the other outcomes, where the text is compared with the input instead.
  std::string output; // when Changed
};

TEST(PostgresConfEditorTest, Rules) {
  const std::vector<ConfCase> cases = {
      {"another port", kRest + "port = 5432 # default\n", Outcome::Changed, kRest + "port = 54321\n"},
      {"right file", kRest + "port = 54321\n", Outcome::Unchanged, ""},
      {"commented port becomes active", "#port = 5432\t\t# restart\r\n" + kRest, Outcome::Changed,
       "port = 54321\r\n" + kRest},
      {"listen_addresses twice", kRest + "port = 54321\n#listen_addresses = '*'\n", Outcome::WrongLineCount, ""},
      {"no port line", kRest, Outcome::WrongLineCount, ""},
      {"two port lines, no prefix line",
       "listen_addresses = 'localhost'\nclient_min_messages = warning\nunix_socket_directories = ''\n"
       "port = 1\n#port = 2\n",
       Outcome::WrongLineCount, ""},
      {"no socket rule line (the four-rule file)",
       "listen_addresses = 'localhost'\nclient_min_messages = warning\nlog_line_prefix = '%t '\nport = 54321\n",
       Outcome::WrongLineCount, ""},
      // Bytes that are not UTF-8 and the other lines stay as they were.
      {"other bytes kept", "# caf\xe9\n" + kRest + "port=9 \xff\n\n", Outcome::Changed,
       "# caf\xe9\n" + kRest + "port = 54321\n\n"},
      // A line that holds another rule's line is not touched by its replacement.
      {"line inside another line", "listen_addresses = '*' #port = 7\nport = 7\n" + kRest.substr(kRest.find('\n') + 1),
       Outcome::Changed, "listen_addresses = 'localhost'\nport = 54321\n" + kRest.substr(kRest.find('\n') + 1)},
  };
  const kv::PostgresConfEditor editor(54321);
  for (const ConfCase& c : cases) {
    // edit() works in place, so each case gets a copy and the input stays at hand for the
    // comparison.
    std::string text = c.input;
    EXPECT_EQ(editor.edit(text), c.outcome) << c.name;
    // A refused text must come back byte for byte, not half edited.
    EXPECT_EQ(text, c.outcome == Outcome::Changed ? c.output : c.input) << c.name;
  }
}

// PostgreSQL 15's own sample holds one line for each rule, and every cut of
// it is either refused or edited into a file that a second edit leaves
// alone.
TEST(PostgresConfEditorTest, TheServersSampleAndItsCuts) {
  const std::string sample = localserverstest::ReadFile("/usr/share/postgresql/15/postgresql.conf.sample");
  ASSERT_FALSE(sample.empty());
  const kv::PostgresConfEditor editor(6000);
  std::string whole = sample;
  ASSERT_EQ(editor.edit(whole), Outcome::Changed);
  // The newline on both sides makes this a whole-line match: a leftover trailing comment or a
  // leading # would fail it.
  for (int rule = 0; rule < kv::PostgresConfEditor::kRuleCount; ++rule)
    EXPECT_NE(whole.find("\n" + editor.replacementLine(rule) + "\n"), std::string::npos) << rule;
  // Steps of 97 bytes make the cuts fall at varying places within lines, starting with the empty
  // text.
  for (std::size_t length = 0; length < sample.size(); length += 97) {
    std::string cut = sample.substr(0, length);
    const Outcome outcome = editor.edit(cut);
    if (outcome == Outcome::WrongLineCount) continue;
    // The second edit runs on what the first one left in cut, so a rule line cut short must have
    // been completed by then.
    EXPECT_EQ(editor.edit(cut), Outcome::Unchanged) << length;
  }
}

TEST(JvmOptionsReaderTest, Lines) {
  // Mixes the line ends \r\n, \r and \n, and leaves the last line without one. Blanks around an
  // option are trimmed, and the lines with a version prefix, 8: and 9-:, give no option.
  const std::string text = "## comment\r\n-Xms1g\r-Xmx2g\n\n   -Dx=1  \t\n8:-XX:+PrintGC\n9-:-Xlog:gc\n"
                           "#-Dno\n-Djava.io.tmpdir=${ES_TMPDIR}/${ES_TMPDIR}\n  # indented comment\n-Dlast";
  // Both placeholders in the one line are replaced, hence /n/tmp//n/tmp.
  EXPECT_EQ(kv::JvmOptionsReader::Read(text, "/n/tmp"),
            (std::vector<std::string>{"-Xms1g", "-Xmx2g", "-Dx=1", "-Djava.io.tmpdir=/n/tmp//n/tmp", "-Dlast"}));
  EXPECT_TRUE(kv::JvmOptionsReader::Read("", "/t").empty());
}

// The hub's own file gives the node its eighteen options; a cut of it gives
// those options in order, the last one possibly cut short (or a cut
// version prefix such as "8").
TEST(JvmOptionsReaderTest, TheHubsFileAndItsCuts) {
  const std::string resource = kv::LocalElasticNode::Resource("jvm.options");
  const std::vector<std::string> options = kv::JvmOptionsReader::Read(resource, "/n/tmp");
  const std::vector<std::string> expected = {
      "-Xms256m", "-Xmx1g", "-XX:+UseConcMarkSweepGC", "-XX:CMSInitiatingOccupancyFraction=75",
      "-XX:+UseCMSInitiatingOccupancyOnly", "-XX:+AlwaysPreTouch", "-Xss256k", "-Djava.awt.headless=true",
      "-Dfile.encoding=UTF-8", "-Djna.nosys=true", "-XX:-OmitStackTraceInFastThrow", "-Dio.netty.noUnsafe=true",
      "-Dio.netty.noKeySetOptimization=true", "-Dio.netty.recycler.maxCapacityPerThread=0",
      "-Dlog4j.shutdownHookEnabled=false", "-Dlog4j2.disable.jmx=true", "-Djava.io.tmpdir=/n/tmp",
      "-XX:+HeapDumpOnOutOfMemoryError"};
  EXPECT_EQ(options, expected);
  for (std::size_t length = 0; length < resource.size(); ++length) {
    const std::vector<std::string> cut = kv::JvmOptionsReader::Read(resource.substr(0, length), "/n/tmp");
    // One entry more than expected is allowed for a cut version prefix. The bound also keeps
    // expected[i] below in range: 19 entries compare indexes 0 to 17.
    ASSERT_LE(cut.size(), expected.size() + 1) << length;
    // Leaves out the last entry, which may be cut short, such as -Xms25. Writing i + 1 < size()
    // also copes with an empty list, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < cut.size(); ++i) ASSERT_EQ(cut[i], expected[i]) << length;
  }
}

} // namespace
