// Replacing a file beside it: each step that fails is named, leaves the
// target as it was and takes the fresh file away; the fill gets the private
// fresh file the interface promises.

#include <qzSystem/qzFileReplace.h>

#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <set>
#include <stdexcept>

namespace {

using qz::qzFileReplace;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

bool WriteNew(int fd) { return ::write(fd, "new", 3) == 3; }

TEST(FileReplace, EveryStepThatFailsIsNamedAndLeavesTheTarget) {
  struct Case {
    const char* what;
    std::string name; // in the test's folder, which holds "target" with "old" and a folder "taken/sub"
    qzFileReplace::tFill fill;
    qzFileReplace::tStep step;
    int error;
    std::string contents; // of the name afterwards ("" for no file)
  };
  const std::string longest(NAME_MAX, 'n');
  // The cut falls after an odd count of bytes, inside a letter.
  static_assert((NAME_MAX - sizeof(".XXXXXX")) % 2 == 1);
  std::string twoByteLetters;
  while (twoByteLetters.size() + 2 <= NAME_MAX) twoByteLetters += "\xC3\xA9";
  const Case cases[] = {
      {"replaced", "target", WriteNew, qzFileReplace::StepNone, 0, "new"},
      {"made", "fresh", WriteNew, qzFileReplace::StepNone, 0, "new"},
      {"a name of the longest length", longest, WriteNew, qzFileReplace::StepNone, 0, "new"},
      {"the longest name in two-byte letters, cut between letters", twoByteLetters,
       [&twoByteLetters](int fd) {
         const std::string fresh =
             std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename().string();
         const std::string kept = fresh.substr(1, fresh.size() - sizeof(".XXXXXX"));
         EXPECT_EQ(kept.size() % 2, 0u) << fresh;
         EXPECT_EQ(kept, twoByteLetters.substr(0, kept.size()));
         return WriteNew(fd);
       },
       qzFileReplace::StepNone, 0, "new"},
      {"the fill refuses", "target",
       [](int fd) {
         errno = ENOSPC;
         return WriteNew(fd) && false;
       },
       qzFileReplace::StepFill, ENOSPC, "old"},
      {"no folder", "missing/target", WriteNew, qzFileReplace::StepCreate, ENOENT, ""},
      {"a name past the longest length, refused before the fill", longest + "n",
       [](int) {
         ADD_FAILURE() << "the fill ran";
         return false;
       },
       qzFileReplace::StepCreate, ENAMETOOLONG, ""},
      {"a folder at the name", "taken", WriteNew, qzFileReplace::StepRename, EISDIR, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qztest::ScopedTempDir dir;
    qztest::writeFile(dir.file("target"), "old");
    std::filesystem::create_directories(dir.file("taken/sub"));
    const std::set<std::string> before = Names(dir.path());
    qzFileReplace::tStep step = qzFileReplace::StepCreate;
    errno = 0;
    const bool replaced = qzFileReplace::ReplaceBesideUtf8(dir.file(c.name), c.fill, &step);
    const int error = errno;
    EXPECT_EQ(replaced, c.step == qzFileReplace::StepNone);
    if (c.error != 0) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(step, c.step);
    std::set<std::string> after = before;
    if (c.step == qzFileReplace::StepNone) after.insert(c.name);
    EXPECT_EQ(Names(dir.path()), after) << "no fresh file is left";
    if (!c.contents.empty()) {
      EXPECT_EQ(qztest::readFile(dir.file(c.name)), c.contents);
    }
  }
  EXPECT_FALSE(qzFileReplace::ReplaceBesideUtf8("", WriteNew));
  EXPECT_EQ(errno, ENOENT);
}

// A fill that throws: the exception comes out, and neither the fresh file
// nor its descriptor stays behind.
TEST(FileReplace, AFillThatThrowsLeavesNothingOpenNorWritten) {
  const auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("target"), "old");
  const auto descriptors = openDescriptors();
  EXPECT_THROW(qzFileReplace::ReplaceBesideUtf8(dir.file("target"),
                                                [](int fd) -> bool {
                                                  (void)WriteNew(fd);
                                                  throw std::runtime_error("the source went away");
                                                }),
               std::runtime_error);
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"target"});
  EXPECT_EQ(qztest::readFile(dir.file("target")), "old");
}

// The rename replaces a link or a pipe at the name itself: the link's
// target and the pipe's readers never see the new bytes.
TEST(FileReplace, ALinkOrAPipeAtTheNameIsReplacedItself) {
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "pipe");
    qztest::ScopedTempDir dir;
    qztest::writeFile(dir.file("target"), "old");
    const std::string name = dir.file("name");
    if (link)
      std::filesystem::create_symlink("target", name);
    else
      ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    ASSERT_TRUE(qzFileReplace::ReplaceBesideUtf8(name, WriteNew));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name)));
    EXPECT_EQ(qztest::readFile(name), "new");
    EXPECT_EQ(qztest::readFile(dir.file("target")), "old");
  }
}

// The fill gets a private, empty, close-on-exec file at offset 0, and the
// target gets the attributes the fill gave it.
TEST(FileReplace, TheFillGetsAPrivateFreshFile) {
  qztest::ScopedTempDir dir;
  const std::string target = dir.file("target");
  const bool replaced = qzFileReplace::ReplaceBesideUtf8(target, [](int fd) {
    struct stat info {};
    EXPECT_EQ(::fstat(fd, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDWR);
    return ::fchmod(fd, 0640) == 0 && WriteNew(fd);
  });
  ASSERT_TRUE(replaced);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The mode of a new file follows the umask, which reading it leaves alone.
TEST(FileReplace, NewFileModeFollowsTheUmask) {
  for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(027), mode_t(077), mode_t(0777)}) {
    SCOPED_TRACE(mask);
    const mode_t old = ::umask(mask);
    const mode_t mode = qzFileReplace::NewFileMode();
    const mode_t kept = ::umask(old);
    EXPECT_EQ(mode, 0666 & ~mask);
    EXPECT_EQ(kept, mask);
  }
}

} // namespace
