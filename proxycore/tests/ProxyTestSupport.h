#pragma once

// Helpers of the proxy core tests: a proxy administration database made for
// one role on the test cluster, and a ProxyDb that shows what derived
// classes see.

#include "PgTestSupport.h"

#include <DaemonRelayCore/ProxyDb.h>
#include <DaemonRelayCore/ProxyDbExtended.h>
#include <DaemonRelayCore/ServersSwissKnife.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace proxytest {

/// The flags of ServersSwissKnife::createProxyAdministrationDb per role.
struct RoleFlags {
  bool mGenerator;
  bool mStatic;
  bool mVerdance;
};
inline RoleFlags FlagsOf(kv::proxy::ProxyRole role) {
  switch (role) {
  case kv::proxy::PR_Replicating: return {false, false, false};
  case kv::proxy::PR_Static: return {false, true, false};
  case kv::proxy::PR_Generator: return {true, true, false};
  default: return {false, true, true};
  }
}

inline void DropProxyDatabase() {
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params("LumerisProxy"));
}

/// Replaces "LumerisProxy" by a new one of `role`.
inline bool MakeProxyDatabase(kv::proxy::ProxyRole role,
                              const std::map<std::string, std::string>& settings = {}) {
  DropProxyDatabase();
  kv::deployment::ServersSwissKnife knife(nullptr);
  const RoleFlags flags = FlagsOf(role);
  return knife.createProxyAdministrationDb(qzpgtest::Params(), flags.mGenerator, flags.mStatic,
                                           flags.mVerdance, settings);
}

/// A statement on "LumerisProxy" from a second session.
inline std::string ProxySql(const std::string& sql) { return qzpgtest::RawQuery(sql, "LumerisProxy"); }

/// A configuration folder of its own (XDG_CONFIG_HOME) while it lives, so
/// that the library's secret files (the cipher phrase among them) are made
/// and read there; the former setting comes back at its end.
class ScopedConfigHome {
public:
  ScopedConfigHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "proxycfg-XXXXXX").string();
    mRoot = ::mkdtemp(pattern.data()) ? pattern : std::string();
    if (const char* previous = std::getenv("XDG_CONFIG_HOME")) mPrevious = previous;
    mHadPrevious = std::getenv("XDG_CONFIG_HOME") != nullptr;
    ::setenv("XDG_CONFIG_HOME", mRoot.c_str(), 1);
  }
  ~ScopedConfigHome() {
    if (mHadPrevious)
      ::setenv("XDG_CONFIG_HOME", mPrevious.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
  }
  ScopedConfigHome(const ScopedConfigHome&) = delete;
  ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

  std::filesystem::path folder() const { return std::filesystem::path(mRoot) / "DaemonRelayCore"; }
  std::filesystem::path phraseFile() const { return folder() / "cipher.phrase"; }
  /// Replaces the cipher phrase (a 0600 file in a 0700 folder).
  void setPhrase(const std::string& phrase) const {
    std::filesystem::create_directories(folder());
    ::chmod(folder().c_str(), 0700);
    std::ofstream(phraseFile(), std::ios::binary | std::ios::trunc) << phrase;
    ::chmod(phraseFile().c_str(), 0600);
  }

private:
  std::string mRoot;
  std::string mPrevious;
  bool mHadPrevious = false;
};

/// A ProxyDb with the derived classes' view: the flags, the removed-build
/// projects and a count of onModification calls.
class TestProxyDb : public kv::proxy::ProxyDb {
public:
  explicit TestProxyDb(const std::string& database = "postgres")
      : ProxyDb(qzpgtest::Params(database), AllProxies()) {}
  using ProxyDb::clearAndUpdateNotificationFlags;
  using ProxyDb::getProjectListWhoseBuildWasRemoved;
  using ProxyDb::isNotificationFlagSet;
  using ProxyDb::PgNotifyCallback;
  using ProxyDb::registerCallbacks;
  using ProxyDb::setDbHasChangedFlag;

  /// Every flag asked and cleared: the state of a loop that has caught up.
  void settle() {
    clearAndUpdateNotificationFlags();
    isNotificationFlagSet(-1);
    clearAndUpdateNotificationFlags();
  }
  int mModifications = 0;

protected:
  void onModification() override { ++mModifications; }
};

/// Opens a private connection of a `Db` on a database of `role` made for
/// the test.
template <class Db> class BasicProxyDbTest : public ::testing::Test {
protected:
  void open(kv::proxy::ProxyRole role) {
    ASSERT_TRUE(MakeProxyDatabase(role));
    ASSERT_TRUE(mDb.openProxyConnection());
    ASSERT_EQ(mDb.getProxyRole(), role);
  }
  void TearDown() override {
    mDb.closeProxyConnection();
    DropProxyDatabase();
  }
  Db mDb;
};
class ProxyDbTest : public BasicProxyDbTest<TestProxyDb> {};

/// A ProxyDbExtended that shows the notification flags.
class TestProxyDbExtended : public kv::proxy::ProxyDbExtended {
public:
  TestProxyDbExtended() : ProxyDbExtended(qzpgtest::Params(), 0, "") {}
  using ProxyDb::clearAndUpdateNotificationFlags;
  using ProxyDb::isNotificationFlagSet;
  using ProxyDb::registerCallbacks;

  /// Whether "U_Src" arrived since the last call.
  bool takeSourcesChanged() {
    clearAndUpdateNotificationFlags();
    const bool changed = isNotificationFlagSet(NF_SourcesChanged);
    clearAndUpdateNotificationFlags();
    return changed;
  }
};

/// Opens a ProxyDbExtended on a database of `role` made for the test, that
/// listens to the change channel, with a configuration folder of its own.
class ProxyDbExtendedTest : public BasicProxyDbTest<TestProxyDbExtended> {
protected:
  void open(kv::proxy::ProxyRole role) {
    BasicProxyDbTest::open(role);
    if (HasFatalFailure()) return;
    mDb.registerCallbacks();
    mDb.takeSourcesChanged();
  }
  ScopedConfigHome mHome;
};

} // namespace proxytest
