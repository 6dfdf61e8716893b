#include "JobFolderFixture.h"

// The viewer kernel's own test helpers: its tile writer opened to the test
// and the picture it is given.
#include <ScreenshotTestSupport.h>

#include <Screenshot/ScreenshotExitCode.h>

#include <KalKernel/kalScreenShotListener.h>
#include <KalKernel/kalScreenshotInterface.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzPointer.h>

#include <QImage>

#include <cstring>

namespace {

using screenshottest::TileBytes;

class ScreenshotAssembly : public screenshottest::JobFolder {};

// Writes the job file as the plug-in's screenshot action does, in place of
// the kernel's own result file.
struct JobWritingListener : kaltest::RecordingListener {
  std::string buildCaptureResultFileUtf8(const std::string& folder, unsigned width, unsigned height, unsigned format,
                                         unsigned count, bool, const std::string& output) override {
    const QVariantMap map{{"targetwidth", width},   {"targetheight", height},
                          {"format", format},       {"tilecount", count},
                          {"outfile", QString::fromStdString(output)}, {"viewwidth", 640},
                          {"camera_frustum", QVariantList{0.1f, 0.2f, 0.3f}}};
    const std::string path = folder + "res.conv";
    return screenshottest::writeFile(QString::fromStdString(path), screenshottest::jobBytes(map)) ? path : "";
  }
};

TEST_F(ScreenshotAssembly, AKernelJobAssemblesByteEqualToItsPicture) {
  qz::qzPointer<qz::qzCamera> camera = new qz::qzCamera();
  camera->SetFrustum(40.0f, 2.0f, 1.0f, 100.0f);
  JobWritingListener listener;
  kaltest::TestWriter writer;
  const std::string shot = root.path().toStdString() + "/kernel.png";
  float fov = 0.0f;
  ASSERT_TRUE(writer.prepareForNewScreenShotUtf8(shot, 1000, 500, camera, &listener, false,
                                                 qz::qzCamera::CONSTANT_VERTICAL_FOV, false, false,
                                                 kal::kalScreenshotFrustumSplitter::SSAA_NONE, fov));
  writer.prepareResources();
  while (const kal::kalScreenshotJob* job = writer.getSplitter().getCurrentJob()) {
    writer.onJobBegin();
    const int bytesPerLine = 4 * ((job->width * 3 + 3) / 4);
    const std::vector<unsigned char> tile = kaltest::paddedTile(*job, 3, bytesPerLine, false);
    ASSERT_TRUE(writer.saveToFile(tile.data(), bytesPerLine, false, false));
    writer.editSplitter().nextJob();
  }
  writer.onAllTilesComputed();
  ASSERT_FALSE(listener.computedPath.empty());

  EXPECT_EQ(runInProcess({QString::fromStdString(listener.computedPath)}), SCREENSHOT_OK);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(writer.getJobFolder())));
  const QImage written = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(written.size(), QSize(1000, 500));
  const int stride = written.bytesPerLine();
  const std::vector<unsigned char> expected = kaltest::expectedPicture(1000, 500, 1, 3, stride);
  for (int y = 0; y < 500; ++y)
    ASSERT_EQ(std::memcmp(written.constScanLine(y), expected.data() + std::size_t(y) * stride, 3000), 0)
        << "row " << y;
}

// One pixel's bytes in memory order, blue first for the 32-bit formats.
TEST_F(ScreenshotAssembly, OnlyTheArgbFormatSwapsRedAndBlue) {
  struct Case {
    unsigned format;
    int red, blue;
  } cases[] = {{5, 1, 3}, {4, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ASSERT_TRUE(QDir().mkpath(folder));
    writeJob({{"targetwidth", 1u}, {"targetheight", 1u}, {"format", c.format}, {"tilecount", 1u}, {"outfile", output}});
    writeTile(0, TileBytes(4).record(0, {1, 2, 3, 255}));
    ASSERT_EQ(runInProcess({jobPath}), SCREENSHOT_OK);
    const QRgb pixel = QImage(output).pixel(0, 0);
    EXPECT_EQ(qRed(pixel), c.red);
    EXPECT_EQ(qGreen(pixel), 2);
    EXPECT_EQ(qBlue(pixel), c.blue);
  }
}

// Pixels no tile writes are black, not what the heap held.
TEST_F(ScreenshotAssembly, PixelsNoTileWritesAreZero) {
  QVariantMap job = baseJob();
  job["tilecount"] = 0u;
  writeJob(job);
  ASSERT_EQ(runInProcess({jobPath}), SCREENSHOT_OK);
  const QImage written = QImage(output).convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(written.size(), QSize(4, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(written.pixel(x, y), qRgb(0, 0, 0));
}

TEST_F(ScreenshotAssembly, IdsWriteASecondImageBesideTheOutput) {
  QVariantMap job = baseJob();
  job["extractIds"] = true;
  writeJob(job);
  writeValidTile(0);
  // Id rows are 4 bytes a pixel: 16 bytes, two rows.
  writeTile(0, TileBytes(16).record(16, {4, 3, 2, 1, 8, 7, 6, 5, 0, 0, 0, 0, 0, 0, 0, 0}), "tile.id");
  ASSERT_EQ(runInProcess({jobPath}), SCREENSHOT_OK);
  const QImage ids(output + ".id.png");
  ASSERT_EQ(ids.size(), QSize(4, 2));
  EXPECT_EQ(ids.pixel(0, 1), 0x01020304u);
  EXPECT_EQ(ids.pixel(1, 1), 0x05060708u);
  EXPECT_EQ(ids.pixel(2, 1), 0u);
  EXPECT_EQ(QImage(output).convertToFormat(QImage::Format_RGB888).pixel(0, 1), qRgb(9, 9, 9));
  EXPECT_FALSE(folderExists());
}

// The job folder is whatever folder holds the job file: only the job's own
// files go, and a folder holding anything else stays.
TEST_F(ScreenshotAssembly, FilesOfTheUserSurviveInTheJobFolder) {
  QVariantMap job = baseJob();
  job["tilecount"] = 2u;
  job["extractIds"] = true;
  writeJob(job);
  for (int i : {0, 1}) {
    writeValidTile(i);
    writeTile(i, TileBytes(16), "tile.id");
  }
  // Not this job's: numbers past the count, another name, a subfolder.
  writeValidTile(2);
  ASSERT_TRUE(screenshottest::writeFile(folder + "/notes.txt", "mine"));
  ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
  ASSERT_EQ(runInProcess({jobPath}), SCREENSHOT_OK);
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList{"2.tile", "notes.txt", "sub"}));
}

} // namespace

namespace {

// Paths are UTF-8 throughout: the job file through Qt, the tiles through the
// C library.
TEST_F(ScreenshotAssembly, AJobInAFolderWithAUtf8NameRuns) {
  folder = root.path() + QString::fromUtf8("/Été ✓.tmp");
  jobPath = folder + "/res.conv";
  output = root.path() + QString::fromUtf8("/Été ✓.png");
  for (const bool asProgram : {false, true}) {
    SCOPED_TRACE(asProgram ? "as a program" : "in process");
    QFile::remove(output);
    ASSERT_TRUE(QDir().mkpath(folder));
    writeJob(baseJob());
    writeValidTile(0);
    EXPECT_EQ(asProgram ? runProgram({jobPath}) : runInProcess({jobPath}), SCREENSHOT_OK);
    EXPECT_TRUE(QFileInfo::exists(output));
    EXPECT_FALSE(folderExists());
  }
}

} // namespace
