// The library's pair, its version record and its embedded scripts.

#include <DaemonRelayCore/DaemonRelayCoreInit.h>
#include <DaemonRelayCore/DaemonRelayCoreVersion.h>

#include <qzSystem/qzResourceRegistry.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr const char* kVersionScript = "#/server/pg_proxy_version_init.sql";

// A resource that exists but is empty counts as missing, so a script embedded without content
// fails the test as well.
bool Resolvable(const char* path) {
  std::string text;
  return qz::rc::GetResource(path, text) && !text.empty();
}

TEST(DaemonRelayCoreLibrary, ResourcesLiveUntilTheLastTermination) {
  // The test program holds one initialisation already.
  ASSERT_TRUE(Resolvable(kVersionScript));
  // Initialisations are counted: this pair goes from one to two and back to one, so the resources
  // must stay.
  kv::proxy::initializeDaemonRelayCoreLibrary();
  kv::proxy::terminateDaemonRelayCoreLibrary();
  EXPECT_TRUE(Resolvable(kVersionScript));
  EXPECT_TRUE(Resolvable("#/server/pg_proxy_administration_init.sql"));
  // The document-store scripts come with it.
  EXPECT_TRUE(Resolvable("#/server/pg_proxy_docstore_init.sql"));
  // This gives up the program's own initialisation, the count reaches zero and the scripts
  // disappear.
  kv::proxy::terminateDaemonRelayCoreLibrary();
  EXPECT_FALSE(Resolvable(kVersionScript));
  EXPECT_FALSE(Resolvable("#/server/pg_proxy_docstore_init.sql"));
  // Restores the count of one. Without it, later tests that load scripts would fail, and a
  // termination at the end of the program would have no partner.
  kv::proxy::initializeDaemonRelayCoreLibrary();
  EXPECT_TRUE(Resolvable(kVersionScript));
}

TEST(DaemonRelayCoreLibrary, VersionScriptHoldsSevenZero) {
  std::string text;
  ASSERT_TRUE(qz::rc::GetResource(kVersionScript, text));
  EXPECT_NE(text.find("\"ProxyAdministration\".\"Version\""), std::string::npos);
  // This is the version of the database layout, 7.0, which is separate from the library version
  // 3.2.18 tested below.
  EXPECT_NE(text.find("VALUES (1, 7, 0)"), std::string::npos);
}

TEST(DaemonRelayCoreLibrary, VersionTexts) {
  using DaemonRelayCore::Version;
  EXPECT_EQ(Version::GetMajor(), 3u);
  EXPECT_EQ(Version::GetMinor(), 2u);
  EXPECT_EQ(Version::GetRelease(), 18u);
  EXPECT_EQ(Version::GetRevision(), 237u);
  EXPECT_EQ(Version::GetYear(), std::uint16_t{2026});
  EXPECT_EQ(int{Version::GetMonth()}, 6);
  // The flag must make no difference to these texts, so both values are compared with the same
  // strings.
  for (bool flag : {false, true}) {
    EXPECT_STREQ(Version::GetDescStringMajorMinor(flag), "3.2");
    EXPECT_STREQ(Version::GetDescStringMajorMinorRelease(flag), "3.2.18");
    EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevision(flag), "3.2.18.237");
  }
  // The month is written without a leading zero.
  EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.2.18.237 2026-6");
}

} // namespace
