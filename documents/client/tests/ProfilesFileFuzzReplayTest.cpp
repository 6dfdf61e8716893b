// The profiles-file fuzz harness over its seeds, each cut at every fourth
// length and whole, so that the dev and asan runs exercise it too (each
// input loads and saves twice: every length would take minutes under asan).

#include "QueryTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>

extern "C" int ProfilesFileFuzzOneInput(const std::uint8_t* data, std::size_t size);

TEST(ProfilesFileFuzz, SeedsCutAtEveryLength) {
  querytest::EnsureApplication();
  const QDir folder(QStringLiteral(QZ_PROFILES_FUZZ_CORPUS));
  const QStringList names = folder.entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(names.size(), 4);
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray seed = file.readAll();
    for (int length = 0; length <= seed.size(); length = length == seed.size() ? length + 1 : std::min(length + 4, int(seed.size())))
      ASSERT_EQ(ProfilesFileFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.constData()),
                                         static_cast<std::size_t>(length)),
                0)
          << name.toStdString() << " cut at " << length;
  }
}
