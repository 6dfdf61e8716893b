#include <MigrationEngine/VersionDescriptor.h>
#include <MigrationEngine/VersionMultiContainer.h>

#include <gtest/gtest.h>

#include <climits>

namespace kv::migration {
namespace {

TEST(Version, TextIsSplitAtDotsAndReadAsWholeCIntegers) {
  const struct Case {
    const char* text;
    std::int32_t major;
    std::int32_t minor;
  } cases[] = {
      {"3.2", 3, 2},         {"3", 0, 0},          {"", 0, 0},
      {"x.2", 0, 2},         {"3.x", 3, 0},        {"0x10.1", 16, 1},
      {"010.7", 8, 7},       {"4294967296.1", 0, 1}, {"2147483647.-2147483648", INT32_MAX, INT32_MIN},
      {"3.2.9", 3, 2},       {"3..2", 3, 0},       {"3 .2", 0, 2},
      {"-4.0", -4, 0},       {".", 0, 0},          {"08.1", 0, 1},
  };
  for (const Case& c : cases) {
    const Version version("K", c.text);
    EXPECT_EQ(version.getMajor(), c.major) << c.text;
    EXPECT_EQ(version.getMinor(), c.minor) << c.text;
    EXPECT_EQ(version.getKey(), "K");
  }
}

TEST(Version, MaintenanceSignNeverTakesPartInComparisons) {
  const Version plain("KV_PROJECT_DB", 4, 0);
  const Version maintained = plain.withMaintenance();
  EXPECT_EQ(maintained.toSignedVersionString(), "-4.0");
  EXPECT_TRUE(maintained.isInMaintenance());
  EXPECT_FALSE(plain.isInMaintenance());
  EXPECT_EQ(maintained, plain);
  EXPECT_EQ(maintained.withoutMaintenance().toSignedVersionString(), "4.0");
  EXPECT_EQ(Version("K", -3, -2).withMaintenance().toSignedVersionString(), "-3.2");
  EXPECT_TRUE(Version("K", -3, -2).isEqualTo(3, 2));
  EXPECT_NE(plain, Version("KV_PROJECT_DB", 4, 1));
  EXPECT_NE(plain, Version("KV_OTHER", 4, 0));
  // The most negative number has no magnitude in 32 bits: it saturates.
  EXPECT_EQ(Version("K", INT32_MIN, 0).getMajorAbs(), INT32_MAX);
}

TEST(Version, NamelessVersionEqualsNothingAndPrintsNothing) {
  const Version nameless;
  EXPECT_EQ(nameless.toSignedVersionString(), "");
  EXPECT_FALSE(nameless.isVersionValid());
  EXPECT_TRUE(nameless.isVersionNull());
  EXPECT_NE(nameless, Version());
  EXPECT_NE(nameless, Version("", 0, 0));
  EXPECT_TRUE(Version("K", 0, 0).isVersionNull());
  EXPECT_FALSE(Version("K", 0, 1).isVersionNull());
}

TEST(VersionDescriptor, OneVersionPerKey) {
  VersionDescriptor descriptor;
  EXPECT_TRUE(descriptor.addVersion(Version("A", 1, 0)));
  EXPECT_FALSE(descriptor.addVersion(Version("A", 2, 0)));
  EXPECT_FALSE(descriptor.addVersion(Version("", 2, 0)));
  EXPECT_FALSE(descriptor.addOrReplaceVersion(Version("", 2, 0)));
  EXPECT_EQ(descriptor.size(), 1u);
  EXPECT_EQ(descriptor.getVersion("A").toSignedVersionString(), "1.0");

  EXPECT_TRUE(descriptor.addOrReplaceVersion(Version("A", 2, 0)));
  EXPECT_EQ(descriptor.getVersion("A").toSignedVersionString(), "2.0");
  const Version absent = descriptor.getVersion("B");
  EXPECT_EQ(absent.getKey(), "B");
  EXPECT_EQ(absent.toSignedVersionString(), "0.0");

  EXPECT_TRUE(descriptor.containsExactlySameVersion(Version("A", -2, 0)));
  EXPECT_FALSE(descriptor.containsExactlySameVersion(Version("A", 1, 0)));
  EXPECT_FALSE(descriptor.containsExactlySameVersion(Version("B", 0, 0)));

  const VersionDescriptor copy(descriptor);
  descriptor.clear();
  EXPECT_TRUE(descriptor.empty());
  EXPECT_EQ(copy.size(), 1u);
}

TEST(VersionMultiContainer, KeepsSeveralPerKeyInOrder) {
  VersionMultiContainer list;
  EXPECT_TRUE(list.addVersion(Version("A", 1, 0)));
  EXPECT_TRUE(list.addVersion(Version("A", 2, 0)));
  EXPECT_FALSE(list.addVersion(Version()));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.begin()->toSignedVersionString(), "1.0");
  EXPECT_TRUE(list.containsExactlySameVersion(Version("A", -2, 0)));
  EXPECT_FALSE(list.containsExactlySameVersion(Version("A", 3, 0)));
}

TEST(VersionDescriptor, CurrentVersionsAreWhatTheLastStepProduces) {
  const VersionDescriptor& current = VersionDescriptor::GetCurrentVersionDescriptor();
  EXPECT_EQ(current.size(), 13u);
  EXPECT_EQ(current.toString(),
            "OF_FILE_PACK_VERSION 3.0, OF_GEOMETRIC_DBCACHE_VERSION 5.0, "
            "OF_VISIBLERS_FILE_VERSION 3.0, OF_OFGEOM_FILE_VERSION 2.0, "
            "KV_LOCAL_BUILD_CACHE_VERSION 5.0, QZ_PG_DUMP_VERSION 2.0, KV_PROJECT_DB 8.0, "
            "KV_PROJECT_PG_GENERATION_DB 7.0, KV_DIRECTORY_DB 8.0, KV_PROXYADMINISTRATION_DB 7.0, "
            "KV_PARCELA_FILE_VERSION 2.0, KV_COUCH_DUMP_FILE_VERSION 3.0, KV_ASSET_DB 2.0");
}

} // namespace
} // namespace kv::migration
