#pragma once
// A job folder in a temporary folder, written as the plug-in and the viewer
// kernel write it: the job file (a version-12 data stream of one map) and
// tile files built record by record. The program's work runs in process
// with dialogs that answer as the test says, or as the real program.

#include <Screenshot/ScreenshotProgram.h>
#include <Screenshot/ScreenshotUserDialogs.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace screenshottest {

struct ScriptedDialogs : ScreenshotUserDialogs {
  QString answer;
  int asked = 0;
  int confirmed = 0;
  QString askJobFile() override {
    ++asked;
    return answer;
  }
  void confirmSaved() override { ++confirmed; }
};

/// A tile file's bytes: the row length, then each record.
struct TileBytes {
  explicit TileBytes(std::uint32_t rowLength) { put(rowLength, 4); }
  TileBytes& record(std::uint64_t offset, const std::vector<unsigned char>& row) {
    put(offset, 8);
    bytes.insert(bytes.end(), row.begin(), row.end());
    return *this;
  }
  void put(std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
  std::vector<unsigned char> bytes;
};

inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray jobBytes(const QVariantMap& map) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_4_8);
  out << map;
  return bytes;
}

// Public: the tests' tables of cases prepare the folder through it.
class JobFolder : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    folder = root.path() + "/shot.png.tmp";
    ASSERT_TRUE(QDir().mkpath(folder));
    jobPath = folder + "/res.conv";
    output = root.path() + "/shot.png";
  }
  /// A 4 x 2 RGB job of one tile, written to the root folder.
  QVariantMap baseJob() const {
    return {{"targetwidth", 4u}, {"targetheight", 2u}, {"format", 13u}, {"tilecount", 1u}, {"outfile", output}};
  }
  void writeJob(const QVariantMap& map) { ASSERT_TRUE(writeFile(jobPath, jobBytes(map))); }
  void writeTile(int index, const TileBytes& tile, const char* suffix = "tile") {
    const auto& b = tile.bytes;
    ASSERT_TRUE(writeFile(folder + "/" + QString::number(index) + "." + suffix,
                          QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size()))));
  }
  /// One whole row of 12 bytes for each of the two rows.
  void writeValidTile(int index, const char* suffix = "tile") {
    writeTile(index, TileBytes(12).record(0, std::vector<unsigned char>(12, 7)).record(12, std::vector<unsigned char>(12, 9)),
              suffix);
  }
  int runInProcess(const QStringList& arguments) { return ScreenshotProgram(dialogs).run(arguments); }
  /// The program's status as the plug-in reads it (signed 8-bit).
  static int runProgram(const QStringList& arguments) {
    QProcess process;
    // Under the address sanitizer: Qt's offscreen platform plug-in leaves
    // its screen behind when the application object goes, which the leak
    // checker would report at the child's exit in place of its status. The
    // same code is leak-checked in this process.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationDirPath() + "/3DAvaviLumerisScreenshot", arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) return 1000;
    return static_cast<signed char>(process.exitCode() & 0xFF);
  }
  bool folderExists() const { return QFileInfo::exists(folder); }

  QTemporaryDir root;
  QString folder, jobPath, output;
  ScriptedDialogs dialogs;
};

} // namespace screenshottest
