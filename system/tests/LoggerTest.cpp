/*
 * Tests the process-wide logger from the inserted values to the finished lines in files, on the
 * console, in custom handlers and in the system log. A line is gathered in a temporary log object
 * and goes out when that object ends, so the checks can follow directly after the statement. The
 * file tests read the bytes back and take them apart with shared helpers, which also cover rotated
 * backups. Later tests change handlers and settings from several threads, and let several
 * processes write to one file. Since the logger outlives a test, the fixture puts its settings
 * back each time.
 */
#include "qzSystemLogSender.h"
#include "QzFullDisk.h"
#include "QzLogCapture.h"
#include "QzLogLineForm.h"
#include "QzTestChild.h"
#include "QzTestSupport.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The UTF-8 byte-order mark, three bytes long; the size sums in the rotation tests count it.
const std::string kBom = "\xEF\xBB\xBF";

// Splits a log file into its CR LF lines, checking the byte-order mark.
std::vector<std::string> fileLines(const std::string& path) {
  std::string bytes = qztest::readFile(path);
  EXPECT_EQ(bytes.substr(0, 3), kBom) << path;
  bytes.erase(0, 3);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // After the loop, start lies just behind the last CR LF. It equals the size when nothing trails,
  // so a torn last line fails the check below; a file with the mark alone gives no lines.
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  EXPECT_EQ(start, bytes.size()) << "unterminated line in " << path;
  return lines;
}

std::string messageOf(const std::string& line) {
  // A line without the expected form yields a text that contains the line, so a comparison fails
  // and shows what was read.
  return qztest::LogLineMessage(line).value_or("<malformed: " + line + ">");
}

bool hasForm(const std::string& line) { return qztest::LogLineMessage(line).has_value(); }

// "<word> <a> line <b>" with both numbers in range: the message of one whole line.
bool parseNumbered(const std::string& message, const char* word, int& a, int& b) {
  char tail = 0;
  const std::string format = std::string(word) + " %d line %d%c";
  return std::sscanf(message.c_str(), format.c_str(), &a, &b, &tail) == 2 &&
         message == std::string(word) + " " + std::to_string(a) + " line " + std::to_string(b);
}

// Leaves the process logger as the test environment made it.
class LoggerTest : public ::testing::Test {
protected:
  qz::qzLog& log() { return qz::qzLog::edit(); }
  void TearDown() override {
    // Runs before mFolder is destroyed, so the logger lets go of the file before its folder goes.
    // Custom handlers must go as well, because tests give them pointers to their own local
    // variables.
    log().removeFileHandler();
    log().installCustomHandler(nullptr, nullptr);
    log().setEchoToConsole(true);
    log().setLogTypeEnabled(qz::DEBUG, false);
    for (qz::qzLogType type : {qz::INFO, qz::WARNING, qz::CRITICAL})
      log().setLogTypeEnabled(type, true);
  }
  qztest::ScopedTempDir mFolder;
};

TEST_F(LoggerTest, FileLinesHaveTheFormAndEndInCrLf) {
  const std::string path = mFolder.file("form.log");
  log().installFileHandlerUtf8(path);
  EXPECT_EQ(log().getCurrentLogFileNameUtf8(), path);
  // Without flags the file is created on installation, before a line is logged.
  EXPECT_EQ(qztest::readFile(path), kBom) << "the file is created with its mark";
  qz::qzLogObject(qz::WARNING, "Cache", &log()) << "disk full";
  qz::qzLogObject(qz::INFO, "", &log()) << "no qualifier";
  qz::qzLogObject(qz::CRITICAL, nullptr, &log()) << "also none";

  const auto lines = fileLines(path);
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) EXPECT_TRUE(hasForm(line)) << line;
  // The name takes 7 characters, "(Cache)" 7 and " : " 3, which makes 17. An empty and a null
  // qualifier both drop the brackets, as the next two checks show.
  EXPECT_EQ(lines[0].substr(0, 17), "WARNING(Cache) : ");
  EXPECT_EQ(lines[1].substr(0, 7), "INFO : ");
  EXPECT_EQ(lines[2].substr(0, 11), "CRITICAL : ");
  EXPECT_EQ(messageOf(lines[0]), "disk full");
  EXPECT_EQ(messageOf(lines[1]), "no qualifier");
}

// A line the disk has no room for is not left torn: the next line that
// fits starts where the last whole one ended. A device that takes nothing
// loses the lines and stays what it was.
TEST_F(LoggerTest, ALineIsWrittenWholeOrNotAtAll) {
  const std::string path = mFolder.file("full.log");
  log().installFileHandlerUtf8(path);
  log().setEchoToConsole(false);
  qz::qzLogObject(qz::INFO, nullptr, &log()) << "first";
  const auto size = static_cast<rlim_t>(std::filesystem::file_size(path));
  {
    // Leaves room for 20 more bytes while the message alone needs 200, so the write can succeed in
    // part at most. The limit ends with the block, and "third" must then follow "first" directly.
    qztest::ScopedFileSizeLimit limit(size + 20);
    qz::qzLogObject(qz::INFO, nullptr, &log()) << std::string(200, 'x');
  }
  qz::qzLogObject(qz::INFO, nullptr, &log()) << "third";
  const auto lines = fileLines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(messageOf(lines[0]), "first");
  EXPECT_EQ(messageOf(lines[1]), "third");

  qztest::FullDevice full;
  log().installFileHandlerUtf8(full.path());
  qz::qzLogObject(qz::INFO, nullptr, &log()) << "lost";
  // The handler is removed first, so the check sees the device after the logger has finished with
  // it.
  log().removeFileHandler();
  EXPECT_TRUE(full.isIntact());
}

TEST_F(LoggerTest, ConsoleLinesEndInLf) {
  log().setEchoToConsole(true);
  ::testing::internal::CaptureStdout();
  qz::qzLogObject(qz::INFO, "Console", &log()) << "to the console";
  // A null logger still gives a console line in the same form.
  qz::qzLogObject(qz::INFO, nullptr, nullptr) << "without a logger";
  const std::string out = ::testing::internal::GetCapturedStdout();
  const auto newline = out.find('\n');
  ASSERT_NE(newline, std::string::npos);
  const std::string first = out.substr(0, newline);
  EXPECT_TRUE(hasForm(first)) << first;
  EXPECT_EQ(messageOf(first), "to the console");
  EXPECT_EQ(out.find('\r'), std::string::npos);
  // Takes the second line without its final LF: with the first LF at 10 and a size of 30, it
  // starts at 11 and is 18 characters long, which leaves out position 29.
  EXPECT_EQ(messageOf(out.substr(newline + 1, out.size() - newline - 2)), "without a logger");
}

TEST_F(LoggerTest, InsertionFollowsStreamRules) {
  qztest::LogCapture capture;
  const char* null = nullptr;
  qz::qzLogObject(qz::INFO, nullptr, &log()) << "a " << null << " b";
  // The length is given because a plain C string would end at the zero byte: 3 + 1 + 6 characters
  // make 10. The message must keep all of them.
  qz::qzLogObject(qz::INFO, nullptr, &log()) << std::string("nul\0inside", 10);
  qz::qzLogObject(qz::INFO, nullptr, &log())
      << "Error code = 0x" << std::hex << std::uint64_t{255} << " " << 16;
  // A new object starts with default formatting: 255 is decimal again although the object before
  // switched to hex, and 1.0 / 3 is cut to six digits.
  qz::qzLogObject(qz::INFO, nullptr, &log()) << 255 << " " << 3.25 << " " << 1.0 / 3;
  qz::qzLogObject(qz::INFO, nullptr, &log()); // nothing inserted: no line
  {
    qz::qzLogObject gathering(qz::INFO, nullptr, &log());
    gathering << "moved ";
    // Both objects end with this block, yet one line comes out: the text moves to the taker, and
    // the emptied source counts as having nothing inserted.
    qz::qzLogObject taker(std::move(gathering));
    taker << "once";
  }
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4].message, "moved once");
  EXPECT_EQ(lines[0].message, "a [NullPtr] b");
  EXPECT_EQ(lines[1].message, std::string("nul\0inside", 10));
  EXPECT_EQ(lines[2].message, "Error code = 0xff 10");
  EXPECT_EQ(lines[3].message, "255 3.25 0.333333");
}

TEST_F(LoggerTest, NumbersAndDatesIgnoreTheProcessLocale) {
  const std::string path = mFolder.file("locale.log");
  log().installFileHandlerUtf8(path);
  // Copied into a string, since a later setlocale call may overwrite the text the pointer refers
  // to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  qz::qzLogObject(qz::INFO, nullptr, &log()) << 3.25;
  // Restored before the checks, so a failed assertion cannot leave the German locale to later
  // tests. Under that locale the C library would write 3,25.
  std::setlocale(LC_ALL, saved.c_str());
  const auto lines = fileLines(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(hasForm(lines[0])) << lines[0];
  EXPECT_EQ(messageOf(lines[0]), "3.25");
}

TEST_F(LoggerTest, LevelsAndDebugBlacklist) {
  // DEBUG must still be off while this capture runs, or the first check would see a line.
  qztest::LogCapture capture(qztest::LogCapture::kConfiguredLevels);
  qz::qzLogObject(qz::DEBUG, "Net", &log()) << "off by default";
  EXPECT_TRUE(capture.lines().empty());

  log().setLogTypeEnabled(qz::DEBUG, true);
  // Comma, space, semicolon and bar all separate names here; the call further down adds tab, slash
  // and backslash. Four qualifiers result, and a pair of separators gives no empty name.
  log().setDebugSubTypeEnabled("Net, Cache;Render|Pick", false);
  qz::qzLogObject(qz::DEBUG, "Other", &log()) << "written";
  qz::qzLogObject(qz::DEBUG, "Net", &log()) << "blacklisted";
  qz::qzLogObject(qz::DEBUG, "Pick", &log()) << "blacklisted";
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  // The first DEBUG object with a qualifier announces the blacklist.
  EXPECT_EQ(lines[0].message, "qzDebug qualifier(s) blacklist : 'Net' 'Cache' 'Render' 'Pick'");
  EXPECT_EQ(lines[0].type, qz::DEBUG);
  EXPECT_EQ(lines[0].qualifier, "");
  EXPECT_EQ(lines[1].message, "written");
  EXPECT_FALSE(log().isDebugSubTypeEnabled("Cache"));
  EXPECT_TRUE(log().isDebugSubTypeEnabled("cache")) << "case-sensitive";
  EXPECT_TRUE(log().isDebugSubTypeEnabled(nullptr));

  // Other levels are not filtered by qualifier; a level switched off is silent.
  capture.clear();
  qz::qzLogObject(qz::INFO, "Net", &log()) << "info passes";
  log().setLogTypeEnabled(qz::WARNING, false);
  qz::qzLogObject(qz::WARNING, nullptr, &log(), "qzSystem") << "silent";
  lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "info passes");

  // Takes all four names off the list again. This changes the list, so a new announcement is due,
  // which the query below uses up before the next DEBUG line.
  log().setDebugSubTypeEnabled("\tNet / Cache\\Render Pick", true);
  EXPECT_TRUE(log().isDebugSubTypeEnabled("Net")); // drains the (empty) announcement
  capture.clear();
  qz::qzLogObject(qz::DEBUG, "Net", &log()) << "back";
  lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "back");
}

TEST_F(LoggerTest, CustomHandlerGetsTheBareMessageAndMayLog) {
  struct Seen {
    std::vector<std::string> messages;
    int depth = 0;
  } seen;
  log().installCustomHandler(
      [](const std::string& message, qz::qzLogType type, const std::string& qualifier, void* data) {
        auto* s = static_cast<Seen*>(data);
        s->messages.push_back(message + "|" + std::to_string(type) + "|" + qualifier);
        // Logs on the first call alone. The nested call finds depth at 1 and stops there; without
        // this the handler would call itself without end.
        if (s->depth++ == 0)
          qz::qzLogObject(qz::INFO, nullptr, qz::qzLog::editPtr()) << "from the handler";
      },
      &seen);
  const std::string path = mFolder.file("handler.log");
  log().installFileHandlerUtf8(path);
  qz::qzLogObject(qz::WARNING, "Q", &log()) << "outer";
  log().installCustomHandler(nullptr, nullptr);
  qz::qzLogObject(qz::INFO, nullptr, &log()) << "after removal";
  ASSERT_EQ(seen.messages.size(), 2u);
  // The handler gets the text without level and date. WARNING is 2 and INFO is 1, and "outer"
  // comes first because it is stored before the nested line is logged.
  EXPECT_EQ(seen.messages[0], "outer|2|Q");
  EXPECT_EQ(seen.messages[1], "from the handler|1|");
  // The handler's own line reaches the file before the line that caused it.
  const auto lines = fileLines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(messageOf(lines[0]), "from the handler");
  EXPECT_EQ(messageOf(lines[1]), "outer");
  EXPECT_EQ(messageOf(lines[2]), "after removal");
}

// A handler that passes every line on to the one it replaced, as the
// status button and the tests' log capture do.
struct ChainedHandler {
  ChainedHandler() {
    // Installs this object and receives the replaced handler in previous. The logger now holds the
    // address of this object, so it must stay in place until end() has run.
    qz::qzLog::edit().exchangeCustomHandler(mine(), previous);
  }
  // True means that this was the installed handler and the one below it is back. False does not
  // mean that nothing happened: a handler further down the chain is taken out of it and still gets
  // false.
  bool end() { return qz::qzLog::edit().restoreCustomHandler(mine(), previous); }
  qz::qzLog::CustomHandler mine() { return {&ChainedHandler::Handle, this}; }
  static void Handle(const std::string& message, qz::qzLogType type, const std::string& qualifier,
                     void* self) {
    auto* handler = static_cast<ChainedHandler*>(self);
    handler->lines.push_back(message);
    // The lowest handler in the chain may have nothing below it, in which case the function is
    // null.
    if (handler->previous.function)
      handler->previous.function(message, type, qualifier, handler->previous.userData);
  }
  qz::qzLog::CustomHandler previous;
  std::vector<std::string> lines;
};

TEST_F(LoggerTest, ChainedHandlersPassLinesOnAndMayEndInAnyOrder) {
  log().setEchoToConsole(false);
  std::vector<std::string> bottom;
  log().installCustomHandler(
      [](const std::string& message, qz::qzLogType, const std::string&, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(message);
      },
      &bottom);
  // Each handler is on the heap: once ended, the sanitizers see any call.
  auto first = std::make_unique<ChainedHandler>();
  auto second = std::make_unique<ChainedHandler>();
  auto third = std::make_unique<ChainedHandler>();
  log().Write("all", qz::INFO, "");
  // Neither the installed one nor chained to by anyone: nothing changes.
  int other = 0;
  // Same function but other user data: a handler is identified by the pair, so this one is unknown
  // to the logger and the chain stays as it is.
  EXPECT_FALSE(log().restoreCustomHandler({&ChainedHandler::Handle, &other}, {}));
  log().Write("still all", qz::INFO, "");
  // The middle ends first, then the bottom-most, then the installed one.
  EXPECT_FALSE(second->end());
  // The third handler had the second as its previous one. Ending the second must link the third to
  // the first, or the next line would call a freed object.
  second.reset();
  log().Write("without second", qz::INFO, "");
  EXPECT_FALSE(first->end());
  first.reset();
  log().Write("third only", qz::INFO, "");
  // The third handler stayed on top throughout, so it has seen the four lines up to its own end.
  // The bottom one gets these four through the chain and then a fifth directly.
  EXPECT_EQ(third->lines, (std::vector<std::string>{"all", "still all", "without second", "third only"}));
  EXPECT_TRUE(third->end());
  third.reset();
  log().Write("bottom again", qz::INFO, "");
  EXPECT_EQ(bottom, (std::vector<std::string>{"all", "still all", "without second", "third only",
                                              "bottom again"}));

  // The installed one ends before the one it replaced, in reverse: the usual nesting.
  auto outer = std::make_unique<ChainedHandler>();
  auto inner = std::make_unique<ChainedHandler>();
  EXPECT_TRUE(inner->end());
  inner.reset();
  log().Write("outer", qz::INFO, "");
  // One line only: inner was on top just briefly and ended before anything was logged.
  EXPECT_EQ(outer->lines, std::vector<std::string>{"outer"});
  EXPECT_TRUE(outer->end());
  // Given back twice: the second is a no-op that installs nothing stale.
  EXPECT_FALSE(outer->end());
  outer.reset();
  log().Write("bottom last", qz::INFO, "");
  EXPECT_EQ(bottom.back(), "bottom last");
}

// Handlers start and end on one thread while others log: each line reaches
// the handlers alive at that moment (the thread sanitizer sees any race).
TEST_F(LoggerTest, HandlersComeAndGoWhileOtherThreadsLog) {
  log().setEchoToConsole(false);
  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([this, &done] {
      while (!done.load()) log().Write("line", qz::INFO, "");
    });
  for (int i = 0; i < 300; ++i) {
    auto a = std::make_unique<ChainedHandler>();
    auto b = std::make_unique<ChainedHandler>();
    // In even rounds a is the lower handler and ends first; in odd rounds the swap makes it the
    // installed one. The swap exchanges the pointers, so the objects keep the addresses the logger
    // knows.
    if (i % 2) a.swap(b); // the installed one or the one below it ends first
    a->end();
    // Freed right after end() while the writers keep logging, so end() may not return while
    // another thread is still inside this handler.
    a.reset();
    b->end();
  }
  done = true;
  for (std::thread& writer : writers) writer.join();
  // Starts with a function set, so the null expected below proves that the exchange wrote the
  // result: no handler of the 300 rounds is left installed.
  qz::qzLog::CustomHandler left{&ChainedHandler::Handle, nullptr};
  log().exchangeCustomHandler({}, left);
  EXPECT_EQ(left.function, nullptr);
}

// Kept at file level because the sender is a plain function without a user data argument. The test
// clears it before use.
std::vector<std::pair<int, std::string>> sSent;
void captureSystemLog(qz::qzLogType type, const std::string& source, const std::string& message) {
  sSent.emplace_back(type, source + ":" + message);
}

TEST_F(LoggerTest, EventSourceReachesTheSystemLog) {
  sSent.clear();
  qz::impl::SetSystemLogSender(&captureSystemLog);
  qz::qzLogObject(qz::CRITICAL, nullptr, &log(), "qzSystem") << "both";
  // The next lines have no logger at all, so the event source alone decides whether they go to the
  // system log. DEBUG is left out even then.
  qz::qzLogObject(qz::DEBUG, nullptr, nullptr, "qzSystem") << "never sent";
  qz::qzLogObject(qz::INFO, nullptr, nullptr, "") << "default source";
  qz::qzLogObject(qz::WARNING, nullptr, nullptr, "App") << std::string(20000, 'x');
  // Taken out before the first ASSERT, which could leave the test early with the capture still in
  // place.
  qz::impl::SetSystemLogSender(nullptr);
  ASSERT_EQ(sSent.size(), 3u);
  EXPECT_EQ(sSent[0], std::make_pair(int(qz::CRITICAL), std::string("qzSystem:both")));
  EXPECT_EQ(sSent[1], std::make_pair(int(qz::INFO), std::string("qzLog:default source")));
  // An overlong message is cut to 16384 characters, not counting the source; the rest of the 20000
  // is dropped.
  EXPECT_EQ(sSent[2].second, "App:" + std::string(16384, 'x'));
}

TEST_F(LoggerTest, RotationAtTheLimitKeepsNumberedBackups) {
  const std::string path = mFolder.file("rotate.log");
  // A limit of 100 bytes with two backups, numbered 0 and 1, where 0 is the newest.
  log().installFileHandlerExUtf8(path, 0, 100, 2);
  const auto backup = [&](int i) { return path + "_" + std::to_string(i) + ".back"; };

  // A file of exactly the limit is appended to; one past it is rotated.
  qztest::writeFile(path, kBom + std::string(97, 'a'));
  qz::qzLogObject(qz::INFO, nullptr, &log()) << "appended";
  EXPECT_FALSE(std::filesystem::exists(backup(0)));
  qztest::writeFile(backup(0), "old zero");
  qztest::writeFile(backup(1), "old one");
  // The file is now over 100 bytes, so it moves to backup 0 before this line is written. "old
  // zero" moves on to backup 1, and "old one" is lost.
  qz::qzLogObject(qz::INFO, nullptr, &log()) << "rotated";

  EXPECT_EQ(qztest::readFile(backup(1)), "old zero") << "the oldest backup is dropped";
  const std::string previous = qztest::readFile(backup(0));
  EXPECT_EQ(previous.substr(0, 100), kBom + std::string(97, 'a'));
  EXPECT_NE(previous.find("appended\r\n"), std::string::npos);
  const auto lines = fileLines(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(messageOf(lines[0]), "rotated");
  EXPECT_FALSE(std::filesystem::exists(backup(2)));
}

TEST_F(LoggerTest, WithoutBackupsTheFileRestarts) {
  const std::string path = mFolder.file("truncate.log");
  log().installFileHandlerExUtf8(path, 0, 64, 0);
  for (int i = 0; i < 20; ++i) qz::qzLogObject(qz::INFO, nullptr, &log()) << "line " << i;
  const auto lines = fileLines(path);
  ASSERT_FALSE(lines.empty());
  EXPECT_LE(lines.size(), 2u);
  EXPECT_EQ(messageOf(lines.back()), "line 19");
  EXPECT_FALSE(std::filesystem::exists(path + "_0.back"));
}

TEST_F(LoggerTest, BackupCountIsCappedAt128) {
  const std::string path = mFolder.file("many.log");
  log().installFileHandlerExUtf8(path, 0, 1, 500);
  log().setEchoToConsole(false);
  for (int i = 0; i < 131; ++i) qz::qzLogObject(qz::INFO, nullptr, &log()) << i;
  EXPECT_TRUE(std::filesystem::exists(path + "_127.back"));
  EXPECT_FALSE(std::filesystem::exists(path + "_128.back"));
  EXPECT_EQ(messageOf(fileLines(path + "_0.back").at(0)), "129");
  EXPECT_EQ(messageOf(fileLines(path + "_127.back").at(0)), "2");
}

TEST_F(LoggerTest, InstallationFlags) {
  const std::string path = mFolder.file("flags.log");
  const std::string existing = kBom + "INFO : Mon Jan 01 00:00:00 2024 kept\r\n";

  qztest::writeFile(path, existing);
  log().installFileHandlerExUtf8(path, 0, 0, 0);
  EXPECT_EQ(qztest::readFile(path), existing) << "an existing file is kept";

  log().installFileHandlerExUtf8(path, qz::qzLog::FILE_DELETE_EXISTING, 0, 0);
  EXPECT_EQ(qztest::readFile(path), kBom);

  qztest::writeFile(path, existing);
  // With both flags the old content moves to backup 0 and is not deleted, and a fresh file with
  // just the mark takes its place.
  log().installFileHandlerExUtf8(
      path, qz::qzLog::FILE_DELETE_EXISTING | qz::qzLog::FILE_BACKUP_EXISTING, 0, 1);
  EXPECT_EQ(qztest::readFile(path + "_0.back"), existing);
  EXPECT_EQ(qztest::readFile(path), kBom);

  // Removed first, so that its absence after the installation shows that creation waits for the
  // first line.
  std::filesystem::remove(path);
  log().installFileHandlerExUtf8(path, qz::qzLog::FILE_CREATE_WITH_FIRST_LINE, 0, 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  qz::qzLogObject(qz::INFO, nullptr, &log()) << "first";
  const auto lines = fileLines(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(messageOf(lines[0]), "first");

  ::testing::internal::CaptureStdout();
  log().installFileHandlerExUtf8(path, qz::qzLog::FILE_ECHO_TO_CONSOLE, 0, 0);
  qz::qzLogObject(qz::INFO, nullptr, &log()) << "echoed";
  // Installing without the echo flag switches the echo off again; the setting does not carry over
  // from the call before.
  log().installFileHandlerExUtf8(path, 0, 0, 0);
  qz::qzLogObject(qz::INFO, nullptr, &log()) << "not echoed";
  const std::string out = ::testing::internal::GetCapturedStdout();
  // This text would also match inside "not echoed", so it proves the first line only together with
  // the check below.
  EXPECT_NE(out.find("echoed\n"), std::string::npos);
  EXPECT_EQ(out.find("not echoed"), std::string::npos);
}

TEST_F(LoggerTest, UncreatableFileRemovesTheHandler) {
  qztest::LogCapture capture;
  const std::string path = mFolder.file("missing/folder/x.log");
  log().installFileHandlerUtf8(path);
  // Missing folders are not created. A failed installation leaves no file handler behind, not even
  // under the requested name, and reports itself with one CRITICAL line.
  EXPECT_EQ(log().getCurrentLogFileNameUtf8(), "");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].message, "Fail to install log file handler to " + path);
  EXPECT_EQ(capture.lines()[0].type, qz::CRITICAL);
}

TEST_F(LoggerTest, ThreadsNeverMixTheirLines) {
  const std::string path = mFolder.file("threads.log");
  // The limit is small enough to rotate during the run, and 128 backups are enough to lose
  // nothing: 2400 lines of at most 54 bytes are about 130 KB, or some 8 files.
  log().installFileHandlerExUtf8(path, 0, 16 * 1024, 128);
  log().setEchoToConsole(false);
  constexpr int kThreads = 8, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < kLines; ++i)
        qz::qzLogObject(qz::INFO, "T", &log()) << "thread " << t << " line " << i;
    });
  for (auto& thread : threads) thread.join();

  int total = 0;
  // Walks through the backups too; their order does not matter, since the lines are checked one by
  // one and counted.
  for (const auto& entry : std::filesystem::directory_iterator(mFolder.path()))
    for (const auto& line : fileLines(entry.path())) {
      ++total;
      int t = -1, i = -1;
      EXPECT_TRUE(parseNumbered(messageOf(line), "thread", t, i) && t < kThreads && i < kLines)
          << line;
    }
  EXPECT_EQ(total, kThreads * kLines);
}

// What the crash handler reads is republished by every change of the
// outputs; changes from several threads must not interleave (the thread
// sanitizer sees it when they do).
TEST_F(LoggerTest, OutputsChangedFromSeveralThreadsStayConsistent) {
  const std::string path = mFolder.file("settings.log");
  std::vector<std::thread> threads;
  threads.emplace_back([this, &path] {
    for (int i = 0; i < 200; ++i) log().installFileHandlerExUtf8(path, 0, -1, 0);
  });
  threads.emplace_back([this] {
    for (int i = 0; i < 200; ++i) log().setEchoToConsole((i & 1) != 0);
  });
  threads.emplace_back([this] {
    for (int i = 0; i < 200; ++i) log().setLogTypeEnabled(qz::CRITICAL, (i & 1) == 0);
  });
  for (auto& thread : threads) thread.join();
  // The last round, 199, is odd and may have left CRITICAL off and the echo on, so both are set to
  // known values before the final line.
  log().setLogTypeEnabled(qz::CRITICAL, true);
  log().setEchoToConsole(false);
  qz::qzLogObject(qz::INFO, nullptr, &log()) << "after the changes";
  const std::vector<std::string> lines = fileLines(path);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(messageOf(lines.back()), "after the changes");
}

// Writes numbered lines into the shared, size-limited log of the parent.
QZTEST_CHILD_ROLE(WriteLogLines) {
  qz::qzLog& log = qz::qzLog::edit();
  // Flags of 0 keep an existing file, so a child that starts late does not wipe the lines of the
  // others. The processes use the same limit and backup count, as they rotate the same files.
  log.installFileHandlerExUtf8(qztest::ChildArgument("LOG"), 0, 64 * 1024, 128);
  log.setEchoToConsole(false);
  const std::string who = qztest::ChildArgument("WHO");
  const int count = std::stoi(qztest::ChildArgument("COUNT"));
  for (int i = 0; i < count; ++i)
    qz::qzLogObject(qz::INFO, "P", &log) << "process " << who << " line " << i;
  return 0;
}

TEST_F(LoggerTest, ProcessesSharingALogNeverMixTheirLines) {
  constexpr int kProcesses = 4, kLines = 5000;
  const std::string path = mFolder.file("shared.log");
  std::vector<int> children;
  for (int p = 0; p < kProcesses; ++p)
    children.push_back(qztest::StartChild(
        "WriteLogLines",
        {{"LOG", path}, {"WHO", std::to_string(p)}, {"COUNT", std::to_string(kLines)}}));
  for (int child : children) {
    ASSERT_GT(child, 0);
    const auto outcome = qztest::WaitChild(child, 120000);
    // Each child must have ended by itself with 0, so a child that crashed is caught here and not
    // just by missing lines.
    EXPECT_TRUE(outcome.finished && WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0);
  }

  std::vector<std::vector<bool>> seen(kProcesses, std::vector<bool>(kLines, false));
  int total = 0, files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(mFolder.path())) {
    ++files;
    for (const auto& line : fileLines(entry.path())) {
      int p = -1, i = -1;
      // An ASSERT, because p and i index the table below and must be inside it. They start at -1,
      // so a line that does not parse is not taken for a valid pair.
      ASSERT_TRUE(parseNumbered(messageOf(line), "process", p, i) && p < kProcesses && i < kLines)
          << line;
      ++total;
      seen[p][i] = true;
    }
  }
  // Together with the table this rules out both loss and repeats: 20000 lines in total, and each
  // of the 20000 places filled. At up to 56 bytes a line that is about 1.1 MB, or some 17 files of
  // 64 KB, well within the 128 backups.
  EXPECT_EQ(total, kProcesses * kLines);
  for (int p = 0; p < kProcesses; ++p)
    EXPECT_EQ(std::count(seen[p].begin(), seen[p].end(), true), kLines) << "process " << p;
  EXPECT_GT(files, 1) << "the limit must have rotated the file";
}

} // namespace
