/*
 * Tests the settings registry and the check functions that repair single values. The fixture tests
 * register settings, run EnsureSettings on an ini file and compare what ends up stored. The other
 * tests call the checks directly: each takes a key, a default, a value it may rewrite in place and
 * an error text, and returns false when it cannot go on. The registry is static, so state passes
 * from test to test unless it is cleared. The expected log and cache paths depend on
 * XDG_CONFIG_HOME and XDG_CACHE_HOME being set before the tests run.
 */
#include <KalControlCenter/KalControlCenter.h>
#include <KalControlCenter/KalControlCenterVersion.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using CC = kal::KalControlCenter;

namespace {

// Registered settings outlive a test, so they are emptied on both sides: before, against
// leftovers, and after, so that nothing reaches the next test.
struct RegistryFixture : ::testing::Test {
  RegistryFixture() { CC::ClearSettingsValues(); }
  ~RegistryFixture() override { CC::ClearSettingsValues(); }
};

TEST_F(RegistryFixture, AnEmptyFileGetsTheSevenKeysAndTheFolders) {
  QTemporaryDir folder;
  CC::InitDefaultSettingsValues(QStringLiteral("3DAvaviTest"));
  ASSERT_EQ(CC::GetDefaultSettingsValues().size(), 7u);
  const QString ini = folder.filePath(QStringLiteral("Settings.ini"));
  {
    // The QSettings lives only in this block: its destructor writes pending changes to disk before
    // the reader below opens the file.
    QSettings settings(ini, QSettings::IniFormat);
    QString error;
    ASSERT_TRUE(CC::EnsureSettings(settings, error)) << error.toStdString();
  }
  // Read back by a fresh reader of the file.
  QSettings file(ini, QSettings::IniFormat);
  // allKeys also descends into groups: four top-level keys, two under DBCache and one under
  // Logging make 7.
  EXPECT_EQ(file.allKeys().size(), 7);
  EXPECT_EQ(file.value(QStringLiteral("settingsVersion")).toString(), QStringLiteral("2"));
  EXPECT_EQ(file.value(QStringLiteral("engine")).toString(), QStringLiteral("deferred"));
  EXPECT_EQ(file.value(QStringLiteral("enablediag")).toString(), QStringLiteral("false"));
  EXPECT_EQ(file.value(QStringLiteral("DBCache/cacheSize")).toString(), QStringLiteral("4096"));
  EXPECT_TRUE(file.contains(QStringLiteral("debuglogtypeblacklist")));

  const QString log = file.value(QStringLiteral("Logging/logFile")).toString();
  EXPECT_EQ(log, qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/3DAvaviTest/log.txt"));
  EXPECT_TRUE(QFileInfo(log).absoluteDir().exists());

  // The cache folder is the user's own, not a guessable one in /tmp.
  const QString cache = file.value(QStringLiteral("DBCache/cacheDirectory")).toString();
  EXPECT_EQ(cache, qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/3DAvaviTest"));
  ASSERT_TRUE(QDir(cache).exists());
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(cache).constData(), &info), 0);
  // The mask drops the file type bits of st_mode; 0700 leaves access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  EXPECT_EQ(CC::GetDefaultSettingsValue(QStringLiteral("enablediag")), QStringLiteral("false"));
  EXPECT_TRUE(CC::GetDefaultSettingsValue(QStringLiteral("unknown")).isNull());
}

TEST_F(RegistryFixture, RepairsAreWrittenBackAndTheFirstRegistrationWins) {
  QTemporaryDir folder;
  CC::InitDefaultSettingsValues(QStringLiteral("3DAvaviTest"));
  // A second registration of the same key returns false and changes nothing: the default stays
  // deferred.
  EXPECT_FALSE(CC::RegisterSetting(QStringLiteral("engine"), QStringLiteral("software"),
                                                 &CC::noOp));
  EXPECT_EQ(CC::GetDefaultSettingsValue(QStringLiteral("engine")), QStringLiteral("deferred"));
  EXPECT_TRUE(CC::RegisterSetting(QStringLiteral("Net/port"), QStringLiteral("80"),
                                                &CC::ensurePortValue));
  const QString ini = folder.filePath(QStringLiteral("Settings.ini"));
  {
    QSettings settings(ini, QSettings::IniFormat);
    // Each value stored here is present but unacceptable, so its check must replace it: version 1
    // becomes 2, an unknown engine and a port above 65535 go back to their defaults, and TRUE
    // becomes false because the comparison is case-sensitive.
    settings.setValue(QStringLiteral("settingsVersion"), QStringLiteral("1"));
    settings.setValue(QStringLiteral("engine"), QStringLiteral("raytracer"));
    settings.setValue(QStringLiteral("enablediag"), QStringLiteral("TRUE"));
    settings.setValue(QStringLiteral("Net/port"), QStringLiteral("70000"));
    // The folder exists, so it is kept rather than replaced by the default; only the trailing
    // backslash goes, which leaves folder.path().
    settings.setValue(QStringLiteral("DBCache/cacheDirectory"), folder.path() + QStringLiteral("\\"));
    QString error;
    ASSERT_TRUE(CC::EnsureSettings(settings, error));
  }
  QSettings file(ini, QSettings::IniFormat);
  EXPECT_EQ(file.value(QStringLiteral("settingsVersion")).toString(), QStringLiteral("2"));
  EXPECT_EQ(file.value(QStringLiteral("engine")).toString(), QStringLiteral("deferred"));
  EXPECT_EQ(file.value(QStringLiteral("enablediag")).toString(), QStringLiteral("false"));
  EXPECT_EQ(file.value(QStringLiteral("Net/port")).toString(), QStringLiteral("80"));
  EXPECT_EQ(file.value(QStringLiteral("DBCache/cacheDirectory")).toString(), folder.path());
}

int gEndChecks = 0;
bool countingEndCheck(QSettings&, QString&) {
  ++gEndChecks;
  return true;
}
bool refusingEndCheck(QSettings&, QString& error) {
  error = QStringLiteral("refused");
  return false;
}
bool refusingCheck(const QString&, const QString&, QString&, QString& error) {
  error = QStringLiteral("unusable");
  return false;
}

TEST_F(RegistryFixture, EndChecksRunOnceAndAFailingCheckStops) {
  QTemporaryDir folder;
  QSettings settings(folder.filePath(QStringLiteral("Settings.ini")), QSettings::IniFormat);
  // The same function is accepted once. If the second call added it again, the count below would
  // be 2.
  EXPECT_TRUE(CC::RegisterEndCheckFunction(&countingEndCheck));
  EXPECT_FALSE(CC::RegisterEndCheckFunction(&countingEndCheck));
  gEndChecks = 0;
  QString error;
  EXPECT_TRUE(CC::EnsureSettings(settings, error));
  EXPECT_EQ(gEndChecks, 1);

  // The checks stop at the first failure: a is stored, b refuses, c is never reached. Registration
  // order and alphabetical order are the same for these names, so this does not show which of the
  // two EnsureSettings follows.
  CC::RegisterSetting(QStringLiteral("a"), QStringLiteral("1"), &CC::noOp);
  CC::RegisterSetting(QStringLiteral("b"), QStringLiteral("2"), &refusingCheck);
  CC::RegisterSetting(QStringLiteral("c"), QStringLiteral("3"), &CC::noOp);
  EXPECT_FALSE(CC::EnsureSettings(settings, error));
  EXPECT_EQ(error, QStringLiteral("unusable"));
  EXPECT_TRUE(settings.contains(QStringLiteral("a")));
  EXPECT_FALSE(settings.contains(QStringLiteral("c")));
  // Still 1 from the first run: end checks are skipped once a setting has failed.
  EXPECT_EQ(gEndChecks, 1);
  // Removes b, whose check would otherwise fail first and hide the refusal of the end check.
  CC::ClearSettingsValues();

  EXPECT_TRUE(CC::RegisterEndCheckFunction(&refusingEndCheck));
  EXPECT_FALSE(CC::EnsureSettings(settings, error));
  EXPECT_EQ(error, QStringLiteral("refused"));
  // Empties the static list directly, so that the refusing end check is not left behind for a
  // later test.
  CC::msCheckFunctions.clear();
}

TEST(KalControlCenterChecks, ValueTable) {
  using F = CC::tCheckFunction;
  // One call and its outcome: input is the value passed in, expected is what the check leaves in
  // it. The name only labels failure messages.
  struct Case {
    F check;
    const char* name;
    QString defaultValue;
    QString input;
    QString expected;
  };
  const QString cores = QString::number(QThread::idealThreadCount());
  // The letter h is allowed in a host name, so this one is rejected for its length alone.
  const QString host256(256, QLatin1Char('h'));
  // Bad input is handled in two ways. Some checks return to the default: cache size 10241 gives
  // 4096, while 10240 is kept. Others clamp to the nearest limit: a triangle cap of 5 gives 50000.
  // A check can do both: GPU memory 0 is raised to 134217728, but -1 gives the default. Scene
  // units tolerate small deviations, so 0.0015 becomes 0.001. Host names must match as a whole,
  // which is why an address followed by a newline and more text fails.
  const Case cases[] = {
      {&CC::ensureBool, "bool", "false", "TRUE", "false"},
      {&CC::ensureBool, "bool", "false", "true", "true"},
      {&CC::ensureEngine, "engine", "deferred", "raytracer", "deferred"},
      {&CC::ensureEngine, "engine", "deferred", "software", "software"},
      {&CC::ensureEngine, "engine", "deferred", "Software", "deferred"},
      {&CC::ensureSettingsVersion, "version", "2", "1", "2"},
      {CC::ensureSimplificationRatios, "ratios", "x", "0.5;0.25", "0.5;0.25"},
      {&CC::ensureCacheSize, "cache", "4096", "9", "4096"},
      {&CC::ensureCacheSize, "cache", "4096", "10240", "10240"},
      {&CC::ensureCacheSize, "cache", "4096", "10241", "4096"},
      {&CC::ensureCoreNumber, "cores", "2", "0", "1"},
      {&CC::ensureCoreNumber, "cores", "2", "100000", cores},
      {&CC::ensureCoreNumber, "cores", "2", "many", "2"},
      {&CC::ensureLogLevel, "log", "1", "-4", "0"},
      {&CC::ensureLogLevel, "log", "1", "x", "1"},
      {&CC::ensureLODTrianglesCap, "lod", "100000", "5", "50000"},
      {&CC::ensureLODTrianglesCap, "lod", "100000", "600000000", "500000000"},
      {&CC::ensureMaxGPUMemory, "gpu", "1073741824", "0", "134217728"},
      {&CC::ensureMaxGPUMemory, "gpu", "1073741824", "99999999999", "8489271296"},
      {&CC::ensureMaxGPUMemory, "gpu", "1073741824", "-1", "1073741824"},
      {CC::ensureMaxCPUMemory3D, "cpu", "1073741824", "0", "134217728"},
      {&CC::ensurePortValue, "port", "80", "65535", "65535"},
      {&CC::ensurePortValue, "port", "80", "-1", "80"},
      {&CC::ensurePositiveInteger, "positive", "5", "0", "5"},
      {&CC::ensurePositiveInteger, "positive", "5", "12", "12"},
      {&CC::ensureSimplificationRAM, "ram", "67108864", "67108863", "67108864"},
      {&CC::ensureSimplificationRAM, "ram", "67108864", "100000000", "100000000"},
      {&CC::ensureSimplificationThreads, "threads", "4", "8", "1"},
      {&CC::ensureTesselationMaxFaceAngle, "angle", "30", "400", "359"},
      {&CC::ensureTesselationMaxFaceAngle, "angle", "30", "-1", "0"},
      {&CC::ensureTesselationMaxFaceSag, "sag", "1", "150", "100"},
      {&CC::ensureTesselationMaxFaceSag, "sag", "1", "-3", "0"},
      {&CC::ensureTesselationMaxFaceSag, "sag", "1", "2.5", "2.5"},
      {&CC::ensureTesselationMaxFaceSag, "sag", "1", "nan", "1"},
      {CC::ensureTesselationMaxFaceLength, "length", "1", "abc", "1"},
      {&CC::ensureRaytracerQuality, "quality", "High", "Ultra", "Ultra"},
      {&CC::ensureRaytracerQuality, "quality", "High", "ultra", "High"},
      {&CC::ensureSceneUnit, "unit", "1", "0.0015", "0.001"},
      {&CC::ensureSceneUnit, "unit", "1", "1000.0005", "1000"},
      {&CC::ensureSceneUnit, "unit", "1", "0.5", "1"},
      {&CC::ensureSceneUnit, "unit", "1", "abc", "1"},
      {&CC::ensureSceneUnit, "unit", "1", "10.0", "10"},
      {&CC::ensureIpOrHostName, "host", "localhost", "300.1.1.1", "localhost"},
      {&CC::ensureIpOrHostName, "host", "localhost", "my_host", "localhost"},
      {&CC::ensureIpOrHostName, "host", "localhost", "10.0.0.255", "10.0.0.255"},
      {&CC::ensureIpOrHostName, "host", "localhost", "db-1", "db-1"},
      {&CC::ensureIpOrHostName, "host", "localhost", "a..b", "a..b"},
      {&CC::ensureIpOrHostName, "host", "localhost", "", "localhost"},
      {&CC::ensureIpOrHostName, "host", "localhost", host256, "localhost"},
      {&CC::ensureIpOrHostName, "host", "localhost", "1.2.3.4\nx", "localhost"},
  };
  for (const Case& c : cases) {
    QString value = c.input;
    QString error;
    // A repaired value still counts as success: the check returns true and leaves the error empty,
    // even when it has replaced the input.
    EXPECT_TRUE(c.check(QStringLiteral("key"), c.defaultValue, value, error)) << c.name;
    EXPECT_EQ(value, c.expected) << c.name << ": " << c.input.left(40).toStdString();
    EXPECT_TRUE(error.isEmpty()) << c.name;
  }
}

TEST(KalControlCenterChecks, CleanupFolder) {
  // Backslashes become slashes, then exactly one trailing slash is removed. So /a/b// keeps one
  // slash, and the root path ends up empty. The comparison treats null and empty strings as equal.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("C:\\Data\\Cache\\"), QStringLiteral("C:/Data/Cache")},
      {QStringLiteral("/a/b//"), QStringLiteral("/a/b/")},
      {QStringLiteral("/a/b"), QStringLiteral("/a/b")},
      {QStringLiteral("/"), QString()},
      {QString(), QString()},
  };
  for (const auto& [input, expected] : cases) {
    QString path = input;
    CC::CleanupFolder(path);
    EXPECT_EQ(path, expected) << input.toStdString();
  }
}

TEST(KalControlCenterChecks, FoldersAndFiles) {
  QTemporaryDir folder;
  const QString existing = folder.path();
  const QString fresh = folder.filePath(QStringLiteral("new/deep"));
  QFile blocker(folder.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // A path below a regular file can never be created as a folder, whatever the user's permissions,
  // so this forces the failure branches.
  const QString impossible = blocker.fileName() + QStringLiteral("/below");
  QString error;

  // An existing folder is kept (cleaned); a missing one falls back to the default, made.
  QString value = existing + QStringLiteral("/");
  EXPECT_TRUE(CC::ensureDMCacheFolder(QString(), fresh, value, error));
  EXPECT_EQ(value, existing);
  value = folder.filePath(QStringLiteral("missing"));
  EXPECT_TRUE(CC::ensureDMCacheFolder(QString(), fresh, value, error));
  EXPECT_EQ(value, fresh);
  EXPECT_TRUE(QDir(fresh).exists());
  value.clear();
  EXPECT_FALSE(CC::ensureDMCacheFolder(QString(), impossible, value, error));
  EXPECT_EQ(error, QStringLiteral("Could not use the 3D database cache, folder \"%1\" could not be created").arg(impossible));

  // Files: the folder must exist or be made.
  value = existing + QStringLiteral("/log.txt");
  // The default is unusable here, yet the call succeeds: it is not needed while the value's own
  // folder exists.
  EXPECT_TRUE(CC::ensureFile(QString(), impossible + QStringLiteral("/log.txt"), value, error));
  EXPECT_EQ(value, existing + QStringLiteral("/log.txt"));
  value.clear();
  EXPECT_TRUE(CC::ensureFile(QString(), fresh + QStringLiteral("/sub/log.txt"), value, error));
  EXPECT_TRUE(QDir(fresh + QStringLiteral("/sub")).exists());
  value.clear();
  // Drops the text left by the earlier folder failure, so the message checked below must come from
  // this call.
  error.clear();
  EXPECT_FALSE(CC::ensureFile(QString(), impossible + QStringLiteral("/log.txt"), value, error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Could not use the 3DAvavi log file, file \"")));

  // The temporary folder's default is compulsory; the value falls back uncleaned.
  value = folder.filePath(QStringLiteral("nowhere"));
  EXPECT_TRUE(CC::ensureTmpFolder(QString(), fresh + QStringLiteral("/tmp/"), value, error));
  // The trailing slash survives here, whereas ensureDMCacheFolder removed it from its value.
  EXPECT_EQ(value, fresh + QStringLiteral("/tmp/"));
  // The value still holds the folder accepted above, but the call fails because the default itself
  // must be creatable.
  EXPECT_FALSE(CC::ensureTmpFolder(QString(), impossible, value, error));
  EXPECT_EQ(error, QStringLiteral("Could not create compulsory folder \"%1\"").arg(impossible));
}

TEST(KalControlCenterChecks, Version) {
  // These literals have to change together with the library's version numbers.
  EXPECT_EQ(::KalControlCenter::Version::GetMajor(), 1u);
  EXPECT_EQ(::KalControlCenter::Version::GetRevision(), 237u);
  EXPECT_STREQ(::KalControlCenter::Version::GetDescStringMajorMinorReleaseRevision(true), "1.1.0.237");
  EXPECT_STREQ(::KalControlCenter::Version::GetDescStringMajorMinorReleaseRevisionDate(), "1.1.0.237 2026-6");
}

} // namespace
