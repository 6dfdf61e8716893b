// Another INI reader must read the files we write: Qt's settings class, which
// the programs of the system also use for their settings files.

#include <qzSystem/qzIniFile.h>

#include "IniTestTable.h"
#include "QzTestSupport.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

TEST(IniFileInterop, QSettingsReadsWhatWeWrite) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("qt.ini");
  ASSERT_TRUE(qz::SaveIniFile(path, qztest::awkwardIniTable(), false));

  QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  ASSERT_EQ(settings.status(), QSettings::NoError);
  for (const auto& [key, text] : qztest::awkwardIniTexts()) {
    for (const std::string& where : {key, "Section/" + key}) {
      const QVariant value = settings.value(QString::fromStdString(where));
      EXPECT_EQ(value.type(), QVariant::String) << where;
      EXPECT_EQ(value.toString().toStdString(), text) << where;
    }
  }
  EXPECT_EQ(settings.value("integer").toInt(), -42);
  EXPECT_EQ(settings.value("real").toDouble(), 0.5);
  EXPECT_EQ(settings.value("flag").toBool(), false);
  EXPECT_EQ(settings.value("Section/nested/deeper").toString(), "d");
  EXPECT_EQ(settings.value("Other/only").toInt(), 7);
}

} // namespace
