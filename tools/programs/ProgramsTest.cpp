// The programs of the build started as a user starts them: each by its path
// as its own process, with a home folder of its own, on the X server of the
// run, as the user the tests run as (never root: the CI's root run drops
// to the test clusters' user first). Each must reach its first window
// without a word from Qt or the loader; the hub's stand-alone tile then
// leads to the local servers and back.
#include "HubSession.h"
#include "ProgramRun.h"
#include "ServerProbe.h"
#include "UserFolders.h"
#include "XScreen.h"

#include "QzNamedPictures.h"

#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace programstest;

const std::string kBuild = QZ_BUILD_ROOT;

// --- Libraries that a program loads after its start.

// True when the ELF file carries DF_STATIC_TLS: its thread-local storage must
// then come from the little that the loader keeps for late libraries.
bool takesStaticTls(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64) {
    error = "not a 64-bit ELF file";
    return false;
  }
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    in.seekg(static_cast<std::streamoff>(header.e_phoff + static_cast<std::uint64_t>(i) * header.e_phentsize));
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) break;
    if (segment.p_type != PT_DYNAMIC) continue;
    for (std::uint64_t offset = 0; offset + sizeof(Elf64_Dyn) <= segment.p_filesz; offset += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry{};
      in.seekg(static_cast<std::streamoff>(segment.p_offset + offset));
      if (!in.read(reinterpret_cast<char*>(&entry), sizeof entry) || entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_STATIC_TLS)) return true;
    }
  }
  return false;
}

TEST(Programs, EveryLibraryAndPlugInLoadsAfterStartUp) {
  int libraries = 0;
  for (const char* folder : {"/bin", "/bin/plugins"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(kBuild + folder)) {
      const std::string name = entry.path().filename().string();
      const bool library = name.size() > 3 && (name.ends_with(".so") || name.ends_with(".gui") ||
                                                name.ends_with(".mmp"));
      if (!library || !entry.is_regular_file()) continue;
      ++libraries;
      std::string error;
      EXPECT_FALSE(takesStaticTls(entry.path().string(), error)) << name << " uses initial-exec thread-local storage";
      EXPECT_EQ(error, "") << name;
    }
  }
  EXPECT_GT(libraries, 20);
}

// --- Every picture that the viewer's windows name, in its process.

TEST(Programs, EveryPictureTheViewerAndItsPlugInNameIsInTheirProcess) {
  const std::set<std::string> named = qztest::NamedPicturesBelow(
      QZ_SOURCE_ROOT, {"viewer/app", "plugin", "tasks", "taskwidgets", "documents/actions", "glview/src/widgets",
                       "widgets/appwidgets"});
  // A "%1" is filled in at run time: the slide card's qualifiers take ""
  // (filled) or "_disabled", its legend "_enabled" or "_disabled".
  const std::map<std::string, std::vector<std::string>> forms = {
      {":/icons/icons/legend%1.png", {"_enabled", "_disabled"}}};
  std::string names;
  for (const std::string& name : named) {
    const std::size_t hole = name.find("%1");
    if (hole == std::string::npos) {
      names += name + "\n";
      continue;
    }
    const auto known = forms.find(name);
    for (const std::string& form : known != forms.end() ? known->second : std::vector<std::string>{"", "_disabled"})
      names += std::string(name).replace(hole, 2, form) + "\n";
  }
  // The plug-in and the task library name well over a hundred.
  EXPECT_GT(named.size(), 120u);
  UserFolders folders;
  std::ofstream(folders.file("names.txt")) << names;
  ProgramRun lookUp(QZ_PICTURES_OF_LIBRARY, {kBuild + "/bin/plugins/LumerisPlugin.gui", folders.file("names.txt")},
                    folders.home(), folders.runtime(), folders.file("missing.txt"));
  std::string error;
  ASSERT_TRUE(lookUp.start(error)) << error;
  ASSERT_TRUE(lookUp.waitForExit(120s));
  EXPECT_EQ(lookUp.exitCode(), 0) << "not in the viewer's process:\n" << lookUp.output();
  EXPECT_EQ(lookUp.output(), "");
}

// --- Each program to its first window.

struct StartCase {
  const char* name;
  const char* program;  // below the build folder
};

// The case's name in test listings, which would show its bytes otherwise.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class ProgramStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ProgramStart, ReachesItsFirstWindowWithoutAWarning) {
  const StartCase& c = GetParam();
  XScreen screen;
  std::string error;
  ASSERT_TRUE(screen.open(error)) << error;
  UserFolders folders;
  ProgramRun run(kBuild + "/" + c.program, {}, folders.home(), folders.runtime(), folders.file("output.txt"));
  ASSERT_TRUE(run.start(error)) << error;
  const bool shown = WaitFor(60s, [&] { return !run.running() || !screen.windowsOf(run.pid()).empty(); });
  ASSERT_TRUE(shown && run.running()) << c.program << " ended (code " << run.exitCode() << ", signal "
                                      << run.termSignal() << ") or showed no window:\n"
                                      << run.output();
  // What a window asks for as it is first drawn comes within a moment.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(run.running()) << run.output();
  EXPECT_EQ(Joined(Complaints(run.output())), "") << "all output:\n" << run.output();
  // Ended from outside, it takes along what it started (the hub's viewer
  // notices that its hub is gone).
  run.sendSignal(SIGKILL);
  ASSERT_TRUE(run.waitForExit(10s));
  std::vector<std::string> left;
  EXPECT_TRUE(WaitFor(30s, [&] { return (left = ProcessesNaming(folders.root())).empty(); })) << Joined(left);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramStart,
                         ::testing::Values(StartCase{"Hub", "3dAvaviLumerisHub"},
                                           StartCase{"Screenshot", "bin/3DAvaviLumerisScreenshot"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The hub's stand-alone mode, end to end.

// How the hub is ended once the servers run: as a user quits it, or from
// outside, as the session's end or `kill` does.
// Killed, it cannot; the next start must then end what it left.
enum class HubEnd { ThroughItsCloseButton, BySigterm, BySigkillThenAgain };

const char* nameOf(HubEnd end) {
  switch (end) {
  case HubEnd::BySigterm: return "BySigterm";
  case HubEnd::BySigkillThenAgain: return "BySigkillThenAgain";
  default: return "ThroughItsCloseButton";
  }
}
void PrintTo(HubEnd end, std::ostream* out) { *out << nameOf(end); }

class LocalTile : public ::testing::TestWithParam<HubEnd> {};

TEST_P(LocalTile, StartsTheServersAndTheHubsEndStopsThem) {
  // What the local VAZ manager's installer leaves, made by the project's
  // step, then the hub's "Local" tile clicked.
  LocalHubRun run;
  run.start();
  if (HasFatalFailure()) return;
  XScreen& screen = run.mScreen;
  const UserFolders& folders = run.mFolders;
  ProgramRun& hub = run.mHub;
  HubWindow& window = run.mWindow;
  LocalSettings& settings = run.mSettings;
  const QImage local = LocalTilePicture();
  EXPECT_TRUE(LoopbackOnly(ListeningAddresses(settings.pgPort))) << Joined(ListeningAddresses(settings.pgPort));
  EXPECT_TRUE(LoopbackOnly(ListeningAddresses(settings.elasticPort)))
      << Joined(ListeningAddresses(settings.elasticPort));
  const QImage account = LocalAccountPicture();
  std::optional<QPoint> accountButton;
  EXPECT_TRUE(WaitFor(120s, [&] { return (accountButton = window.find(account)) && !window.find(local); }))
      << "the project page did not show (" << window.saveFailure(folders) << "):\n" << hub.output();
  window.save(folders.file("project.png"));
  EXPECT_FALSE(ProcessesNaming(folders.home() + "/.config/3DAvaviLocalDMUManagerX64/databases/postgres").empty());
  // The hub keeps its viewer started, waiting for a build to open: the
  // host program of the build tree, with the review plug-in loaded.
  std::vector<int> viewers;
  EXPECT_TRUE(WaitFor(60s, [&] {
    viewers = ProcessesOf(kBuild + "/bin/3DAvaviLumeris.x64", "HOME=" + folders.home());
    return viewers.size() == 1 && HasMapped(viewers.front(), kBuild + "/bin/plugins/LumerisPlugin.gui");
  })) << viewers.size() << " viewers\n" << hub.output();

  if (GetParam() == HubEnd::BySigterm) {
    hub.sendSignal(SIGTERM);
  } else if (GetParam() == HubEnd::BySigkillThenAgain) {
    // Killed, the hub cannot stop its servers; the next hub ends what is
    // left and starts its own, and that hub's end leaves nothing.
    hub.sendSignal(SIGKILL);
    ASSERT_TRUE(hub.waitForExit(30s));
    ProgramRun again(kBuild + "/3dAvaviLumerisHub", {}, folders.home(), folders.runtime(),
                     folders.file("hub-again.txt"));
    HubWindow againWindow(screen, again);
    StartTheLocalServers(screen, again, againWindow, folders, settings);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(WaitFor(120s, [&] { return againWindow.find(account) && !againWindow.find(local); }))
        << "the project page did not show again:\n" << again.output();
    again.sendSignal(SIGTERM);
    ASSERT_TRUE(again.waitForExit(120s)) << "the hub did not end:\n" << again.output();
    EXPECT_EQ(again.exitCode(), 0) << again.output();
    EXPECT_EQ(Joined(Complaints(again.output())), "") << "all output:\n" << again.output();
  } else {
    // Quit as a user does: log out through the account menu, then close the
    // login page.
    QuitThroughTheCloseButton(screen, window, hub, accountButton, folders);
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(hub.waitForExit(120s)) << "the hub did not end:\n" << hub.output();
  if (GetParam() != HubEnd::BySigkillThenAgain) {
    EXPECT_EQ(hub.exitCode(), 0) << hub.output();
  }

  // Nothing of the hub's is left: no server, no node, no viewer.
  std::vector<std::string> left;
  EXPECT_TRUE(WaitFor(30s, [&] { return (left = ProcessesNaming(folders.root())).empty(); })) << Joined(left);
  EXPECT_TRUE(ListeningAddresses(settings.pgPort).empty());
  EXPECT_TRUE(ListeningAddresses(settings.elasticPort).empty());
  EXPECT_EQ(Joined(Complaints(hub.output())), "") << "all output:\n" << hub.output();
}

INSTANTIATE_TEST_SUITE_P(Programs, LocalTile, ::testing::Values(HubEnd::ThroughItsCloseButton, HubEnd::BySigterm,
                                                                  HubEnd::BySigkillThenAgain),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
