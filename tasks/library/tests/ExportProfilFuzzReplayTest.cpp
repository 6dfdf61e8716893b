#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>
#include <vector>

extern "C" int ExportProfilFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Every stored profile and legacy setting cut at every length either loads
// or is refused, and what loads reads back the same.
TEST(ExportProfilFuzz, EverySeedPrefix) {
  const QDir folder(QString::fromUtf8(QZ_LUMERISTASKS_PROFILE_CORPUS));
  const QStringList names = folder.entryList(QDir::Files, QDir::Name);
  ASSERT_GE(names.size(), 4);
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray seed = file.readAll();
    for (int length = 0; length <= seed.size(); ++length)
      ASSERT_EQ(ExportProfilFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.constData()),
                                         static_cast<std::size_t>(length)),
                0)
          << name.toStdString() << " " << length;
  }
}

} // namespace
