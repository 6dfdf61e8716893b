#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>

extern "C" int SlideDropFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Every seed cut at every length is dropped without a wrong move or clone.
TEST(SlideDropFuzz, EverySeedPrefix) {
  const QDir folder(QString::fromUtf8(QZ_LUMERISTASKS_SLIDE_DROP_CORPUS));
  const QStringList names = folder.entryList(QDir::Files, QDir::Name);
  ASSERT_GE(names.size(), 3);
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray seed = file.readAll();
    for (int length = 0; length <= seed.size(); ++length)
      ASSERT_EQ(SlideDropFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.constData()),
                                      static_cast<std::size_t>(length)),
                0)
          << name.toStdString() << " " << length;
  }
}

} // namespace
