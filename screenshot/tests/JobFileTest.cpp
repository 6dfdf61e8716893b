/*
 * Checks how a job file's bytes become a map, how the map becomes typed job fields, and how
 * damaged files end. The first tests stay in memory: jobBytes or a hand-written stream feeds
 * readMap, and fromMap picks out the fields. The fixture tests then run whole jobs and compare the
 * picture's bytes, or the status for each cut length. A refused or cut stream shows as an empty
 * map, not as a separate error.
 */
#include "JobFolderFixture.h"

#include <Screenshot/ScreenshotExitCode.h>
#include <Screenshot/ScreenshotJobFile.h>

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace {

using screenshottest::TileBytes;

// What the screenshot action writes, floats and camera vectors included.
QVariantMap actionJob(const QString& output) {
  return {{"targetwidth", 4u},
          {"targetheight", 2u},
          {"format", 13u},
          {"tilecount", 1u},
          {"outfile", output},
          {"extractIds", false},
          {"fitwidth", true},
          {"2dset", QVariantMap{{"drawingVersion", 1}}},
          {"resources", QVariantMap{{"img_a.png", QByteArray("bytes")}}},
          {"viewwidth", 800},
          {"viewheight", 600},
          {"textscalefactor", 1.5f},
          {"camera_rvector", QVariantList{1.0f, 0.0f, 0.0f}},
          {"camera_uvector", QVariantList{0.0f, 1.0f, 0.0f}},
          {"camera_dvector", QVariantList{0.0f, 0.0f, -1.0f}},
          {"camera_location", QVariantList{0.5f, 2.5f, 10.0f}},
          {"camera_frustum", QVariantList{0.1f, 1000.0f, -0.5f, 0.5f, -0.25f, 0.25f}}};
}

TEST(ScreenshotJobFileReading, AVersion12JobReadsWhole) {
  QByteArray bytes = screenshottest::jobBytes(actionJob("/tmp/out.png"));
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  const QVariantMap map = ScreenshotJobFile::readMap(buffer);
  EXPECT_EQ(map, actionJob("/tmp/out.png"));
  const ScreenshotJobFile job = ScreenshotJobFile::fromMap(map);
  EXPECT_EQ(job.targetWidth, 4u);
  EXPECT_EQ(job.targetHeight, 2u);
  EXPECT_EQ(job.format, 13u);
  EXPECT_EQ(job.tileCount, 1u);
  EXPECT_EQ(job.outFile, "/tmp/out.png");
  EXPECT_TRUE(job.fitWidth);
  EXPECT_FALSE(job.extractIds);
  EXPECT_EQ(job.sketch.value("drawingVersion"), 1);
  EXPECT_EQ(job.resources.value("img_a.png").toByteArray(), "bytes");
}

// Absent numbers become 0, so a map without a size still converts; such a job is only turned down
// later, when it is assembled.
TEST(ScreenshotJobFileReading, MissingKeysReadAsNothing) {
  const ScreenshotJobFile job = ScreenshotJobFile::fromMap({{"viewwidth", 800}});
  EXPECT_EQ(job.targetWidth, 0u);
  EXPECT_EQ(job.targetHeight, 0u);
  EXPECT_EQ(job.format, 0u);
  EXPECT_EQ(job.tileCount, 0u);
  EXPECT_TRUE(job.outFile.isEmpty());
  EXPECT_FALSE(job.extractIds);
  EXPECT_FALSE(job.fitWidth);
  EXPECT_TRUE(job.sketch.isEmpty());
  EXPECT_TRUE(job.resources.isEmpty());
}

// Takes the bytes by value because QBuffer needs an array it may write to. An empty result means
// the stream was refused.
QVariantMap readBytes(QByteArray bytes) {
  QBuffer buffer(&bytes);
  EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
  return ScreenshotJobFile::readMap(buffer);
}

// Values Qt would build from the stream's own say: pictures and icons (whose
// readers crash on made-up bytes) and nesting deep enough to exhaust the
// stack are refused whole.
TEST(ScreenshotJobFileReading, OnlyPlainValuesAreRead) {
  const QVariantMap plain = actionJob("/tmp/out.png");
  QVariantMap withColour = plain;
  withColour["tint"] = QColor(10, 20, 30, 40);
  EXPECT_EQ(readBytes(screenshottest::jobBytes(withColour)), withColour);
  QVariantMap withPicture = plain;
  withPicture["picture"] = QImage(2, 2, QImage::Format_ARGB32);
  EXPECT_TRUE(readBytes(screenshottest::jobBytes(withPicture)).isEmpty());

  // 100,000 lists in lists, written by hand: a list of one element each.
  QByteArray deep;
  QDataStream out(&deep, QIODevice::WriteOnly);
  out << quint32(1) << QString("2dset");
  // Each round adds 9 bytes: a type number, a null flag and a count of one, whose single element
  // is the next round.
  for (int i = 0; i < 100000; ++i) out << quint32(9) << qint8(0) << quint32(1);
  out << quint32(3) << qint8(0) << quint32(7);
  EXPECT_TRUE(readBytes(deep).isEmpty());
  // Sixty levels are a job's business.
  QVariant nested = 1u;
  for (int i = 0; i < 60; ++i) nested = QVariantList{nested};
  const QVariantMap shallow{{"2dset", nested}};
  EXPECT_EQ(readBytes(screenshottest::jobBytes(shallow)), shallow);
}

class ScreenshotJobFile_ : public screenshottest::JobFolder {
public:
  // Runs one job in a fresh folder and returns the encoded picture. The picture is deleted
  // afterwards, so a later run that wrote nothing could not hand back the earlier bytes.
  QByteArray runAndRead(const QVariantMap& job) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    writeJob(job);
    writeValidTile(0);
    EXPECT_EQ(runInProcess({jobPath}), SCREENSHOT_OK);
    QFile file(output);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(output);
    return bytes;
  }
};

TEST_F(ScreenshotJobFile_, TheViewAndCameraKeysChangeNothing) {
  const QByteArray plain = runAndRead(baseJob());
  QVariantMap job = actionJob(output);
  // Without these two keys the job differs from the base job only in its view, camera and text
  // scale values, its resources and an extractIds of false.
  job.remove("2dset");
  job.remove("fitwidth");
  EXPECT_EQ(runAndRead(job), plain);
  // Two empty results would also compare equal, so the picture must have content.
  EXPECT_FALSE(plain.isEmpty());
}

// Every cut of a job file and of a tile file ends with a status, and a cut
// tile never passes unless it ends between records.
TEST_F(ScreenshotJobFile_, EveryTruncationEndsWithAStatus) {
  const QByteArray job = screenshottest::jobBytes(actionJob(output));
  for (int length = 0; length < job.size(); ++length) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(screenshottest::writeFile(jobPath, job.left(length)));
    writeValidTile(0);
    const int status = runInProcess({jobPath});
    // A cut map reads empty: no size, nothing to assemble.
    EXPECT_EQ(status, SCREENSHOT_ASSEMBLY_FAILED);
    EXPECT_TRUE(folderExists());
  }
  const std::vector<unsigned char> tile =
      TileBytes(12).record(0, std::vector<unsigned char>(12, 7)).record(12, std::vector<unsigned char>(12, 9)).bytes;
  for (std::size_t length = 0; length <= tile.size(); ++length) {
    SCOPED_TRACE(length);
    // A run that succeeds removes the folder, so it has to be made again for the next length.
    ASSERT_TRUE(QDir().mkpath(folder));
    writeJob(baseJob());
    // Assigning replaces the 4 length bytes the constructor put in, so the file holds exactly the
    // cut.
    TileBytes cut(0);
    cut.bytes.assign(tile.begin(), tile.begin() + std::ptrdiff_t(length));
    writeTile(0, cut);
    // The tile is 4 + 2 * (8 + 12) = 44 bytes. Cuts at 4, 24 and 44 end after the row length, the
    // first record and the second, and the reader takes those as complete. A cut at 23 lacks the
    // last byte of a row and fails.
    const bool whole = length == 4 || length == 24 || length == tile.size();
    EXPECT_EQ(runInProcess({jobPath}), whole ? SCREENSHOT_OK : SCREENSHOT_ASSEMBLY_FAILED);
    EXPECT_EQ(folderExists(), !whole);
  }
}

} // namespace
