// Every save of the library that takes a path, into a device that takes no
// byte: each answers false and leaves the device where it was.

#include <qzSystem/qzCsvFileWriter.h>
#include <qzSystem/qzCsvStream.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIniFile.h>
#include <qzSystem/qzVariant.h>
#include <qzSystem/qzVariantMapImpl.h>

#include "QzFullDisk.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

namespace {

using qz::qzVariant;

TEST(FullDiskSave, EverySaveToAFullDeviceFails) {
  struct Case {
    const char* name;
    std::function<bool(const std::string& device, const qztest::ScopedTempDir& dir)> save;
  };
  const Case cases[] = {
      {"INI file",
       [](const std::string& device, const qztest::ScopedTempDir&) {
         qz::qzVariant::qzVariantMapImpl map;
         map["a"] = qzVariant(1);
         return qz::SaveIniFile(device, map, false);
       }},
      {"copy over an existing target",
       [](const std::string& device, const qztest::ScopedTempDir& dir) {
         qztest::writeFile(dir.file("source"), "content");
         return qz::qzDirUtils::CopyFileUtf8(dir.file("source"), device, true);
       }},
      {"CSV file",
       [](const std::string& device, const qztest::ScopedTempDir& dir) {
         // The writer names its files: the first one is a link to the device.
         EXPECT_EQ(::symlink(device.c_str(), dir.file("table.csv").c_str()), 0);
         qz::qzCsvFileWriter writer(dir.path(), "table", 1000, ',', '"', "\r\n", true);
         for (int row = 0; row < 10; ++row) writer.getStream() << "row" << row << qz::qzCsvStream::EndOfRow();
         return writer.close() && writer.getStream().isOk();
       }},
  };
  for (const Case& c : cases) {
    qztest::FullDevice full;
    qztest::ScopedTempDir dir;
    ASSERT_TRUE(full.isIntact());
    EXPECT_FALSE(c.save(full.path(), dir)) << c.name;
    EXPECT_TRUE(full.isIntact()) << c.name << ": the device was replaced or removed";
  }
}

} // namespace
