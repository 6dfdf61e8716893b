#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>

extern "C" int ClipboardPasteFuzzOneInput(const std::uint8_t* data, std::size_t size);

// The seeds whole and cut short at every few bytes, under every format.
TEST(ClipboardPasteFuzz, SeedsCutAtEveryLength) {
  const QDir folder(QStringLiteral(QZ_CLIPBOARD_FUZZ_CORPUS));
  const QStringList names = folder.entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(names.size(), 4);
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray seed = file.readAll();
    for (int length = 0; length <= seed.size();
         length = length == seed.size() ? length + 1 : std::min(length + 7, int(seed.size())))
      ASSERT_EQ(ClipboardPasteFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.constData()),
                                           static_cast<std::size_t>(length)),
                0)
          << name.toStdString() << " cut at " << length;
  }
}
