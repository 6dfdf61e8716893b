#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>
#include <vector>

extern "C" int MetaAnnotationFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<QByteArray> Seeds() {
  std::vector<QByteArray> seeds;
  const QDir folder(QString::fromUtf8(QZ_LUMERISTASKS_META_CORPUS));
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    seeds.push_back(file.readAll());
  }
  return seeds;
}

// Every stored record cut at every length either loads or is refused.
TEST(MetaAnnotationFuzz, EverySeedPrefix) {
  const std::vector<QByteArray> seeds = Seeds();
  ASSERT_GE(seeds.size(), 3u);
  for (const QByteArray& seed : seeds) {
    for (int length = 0; length <= seed.size(); ++length)
      ASSERT_EQ(MetaAnnotationFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.constData()),
                                           static_cast<std::size_t>(length)),
                0)
          << length;
  }
}

} // namespace
