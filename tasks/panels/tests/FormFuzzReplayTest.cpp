#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>
#include <vector>

extern "C" int FormFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Every form description cut at every length builds items or is refused.
TEST(FormFuzz, EverySeedPrefix) {
  const QDir folder(QString::fromUtf8(QZ_LUMERISTASKS_FORM_CORPUS));
  const QStringList names = folder.entryList(QDir::Files, QDir::Name);
  ASSERT_GE(names.size(), 2);
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray seed = file.readAll();
    for (int length = 0; length <= seed.size(); ++length)
      ASSERT_EQ(FormFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.constData()),
                                 static_cast<std::size_t>(length)),
                0)
          << name.toStdString() << " " << length;
  }
}

} // namespace
