#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>

extern "C" int DatapackageFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Every stored data-package container cut at every length is served,
// activated and exported, or refused, without a crash or a package outside
// its folder.
TEST(DatapackageFuzz, EverySeedPrefix) {
  const QDir folder(QString::fromUtf8(QZ_LUMERISTASKS_DATAPACKAGE_CORPUS));
  const QStringList names = folder.entryList(QDir::Files, QDir::Name);
  ASSERT_GE(names.size(), 3);
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray seed = file.readAll();
    for (int length = 0; length <= seed.size(); ++length)
      ASSERT_EQ(DatapackageFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.constData()),
                                        static_cast<std::size_t>(length)),
                0)
          << name.toStdString() << " " << length;
  }
}

} // namespace
