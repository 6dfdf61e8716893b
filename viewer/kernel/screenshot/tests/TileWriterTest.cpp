/*
 * Drives the screenshot tile writer without a renderer: made-up pixel tiles go in, and the files
 * of the job folder are read back and compared with the picture they should make. The fixture
 * prepares a screenshot in a temporary directory, hands over a padded tile for each job, and then
 * ends the run, which hands the result path to the recording listener. The usual order is prepare,
 * then onJobBegin, saveToFile and nextJob for each job, then onAllTilesComputed, and last
 * onScreenshotDone, which can delete the files. One writer may serve several screenshots in a
 * test, so what it keeps between them is tested too.
 */
#include "ScreenshotTestSupport.h"

#include <KalKernel/kalScreenshotInterface.h>

#include <QzLogCapture.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzPointer.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

using kal::kalScreenshotFrustumSplitter;
using kaltest::exists;
using kaltest::expectedPicture;
using kaltest::paddedTile;
using kaltest::pattern;

// A file that cannot be opened gives an empty vector, the same as an empty file; callers check the
// size before they index into the bytes.
std::vector<unsigned char> fileBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = file.readAll();
  return {data.begin(), data.end()};
}

// Holds one writer with its listener, camera and temporary directory. A test that changes output
// must change folder with it, since the checks look for the files under folder.
class KalKernelTileWriter : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    output = dir.path().toStdString() + "/shot.png";
    // The trailing slash matters: file names such as "0.tile" are appended to this string
    // directly.
    folder = output + ".tmp/";
    cam = new qz::qzCamera();
    cam->SetFrustum(40.0f, 2.0f, 1.0f, 100.0f);
  }
  // Accepts the request and then makes the buffers that saveToFile needs. A true result means only
  // that the request was accepted; a job folder that could not be made shows in hasFailed()
  // instead.
  bool prepare(int width, int height, kalScreenshotFrustumSplitter::SSAA s, bool alpha = false, bool ids = false,
               bool watermark = false) {
    float fov = 0.0f;
    const bool ok = writer.prepareForNewScreenShotUtf8(output, width, height, cam, &listener, watermark,
                                                       qz::qzCamera::CONSTANT_VERTICAL_FOV, alpha, ids, s, fov);
    if (ok) writer.prepareResources();
    return ok;
  }
  // Every job's colour tile from the pattern, then the end of the screenshot.
  void writeAllTiles(bool flip = false) {
    const int b = writer.getNbPixelComponents();
    // The splitter gives null once nextJob() has moved past the last job, which ends the loop.
    while (const kal::kalScreenshotJob* job = writer.getSplitter().getCurrentJob()) {
      writer.onJobBegin();
      // Rows are rounded up to a multiple of 4 bytes, so a row of 1043 pixels of 3 bytes takes
      // 3132 bytes instead of 3129.
      const int bytesPerLine = 4 * ((job->width * b + 3) / 4);
      const std::vector<unsigned char> tile = paddedTile(*job, b, bytesPerLine, flip);
      // The result is ignored on purpose of the loop: after a failed tile the remaining jobs still
      // run, and the failure tests depend on that.
      writer.saveToFile(tile.data(), bytesPerLine, flip, false);
      writer.editSplitter().nextJob();
    }
    writer.onAllTilesComputed();
  }

  // Members are destroyed in reverse order, so the writer goes first, while the listener whose
  // address it was given, the camera and the directory still exist.
  QTemporaryDir dir;
  std::string output, folder;
  qz::qzPointer<qz::qzCamera> cam;
  kaltest::RecordingListener listener;
  kaltest::TestWriter writer;
};

// Pins the exact bytes of both file kinds for a picture that fits in one tile, and the moment at
// which the folder is deleted.
TEST_F(KalKernelTileWriter, OneTileScreenshotWritesTheGoldenTileAndResultFiles) {
  ASSERT_TRUE(prepare(1000, 500, kalScreenshotFrustumSplitter::SSAA_NONE));
  EXPECT_TRUE(writer.isNewScreenshot());
  // The tile is larger than the picture: with 22 border pixels on the left and below, 1056 - 22 -
  // 1000 leaves 34 on the right and 544 - 22 - 500 leaves 22 above, at 3 bytes a pixel.
  EXPECT_EQ(writer.getTileBufferSize(), 1056 * 544 * 3);
  writeAllTiles();
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"started " + output + " 1", "progress '' 0/1",
                                                      "computed " + folder + "res.conv"}));

  const std::vector<unsigned char> tile = fileBytes(folder + "0.tile");
  // A tile file is a 4-byte row length followed by one record for each kept row: an 8-byte offset
  // into the picture and then the row's 3000 bytes. The border is not stored.
  ASSERT_EQ(tile.size(), 4u + 500u * (8u + 3000u));
  // The row length is little-endian: 3000 is 0x0BB8, so b8 comes first.
  EXPECT_EQ(std::vector<unsigned char>(tile.begin(), tile.begin() + 4), (std::vector<unsigned char>{0xb8, 0x0b, 0, 0}));
  for (int i = 0; i < 500; ++i) {
    const unsigned char* record = tile.data() + 4 + std::size_t(i) * 3008;
    std::uint64_t offset = 0;
    for (int k = 0; k < 8; ++k) offset |= std::uint64_t(record[k]) << (8 * k);
    // Records run from the bottom row up while the picture is stored top row first, so record 0
    // goes to offset 499 x 3000 = 1497000 and record 499 to offset 0.
    ASSERT_EQ(offset, std::uint64_t(499 - i) * 3000) << "row " << i;
    // Kept row i is tile row 22 + i from pixel 22: picture pixel (0, i).
    ASSERT_EQ(record[8], pattern(0, i, 0));
    // Byte 2999 is the last channel of the last pixel, 999 x 3 + 2.
    ASSERT_EQ(record[8 + 2999], pattern(999, i, 2));
  }

  // Unlike the tiles, the result file is big-endian, as QDataStream writes by default: width 1000
  // is 0x03E8, height 500 is 0x01F4, and 13 is the format that goes with three components.
  std::vector<unsigned char> expected = {0, 0, 0x03, 0xe8, 0, 0, 0x01, 0xf4, 0, 0, 0, 13};
  const std::u16string path16 = QString::fromStdString(output).toStdU16String();
  // QDataStream stores a string as its length in bytes, not characters, followed by UTF-16 units
  // with the high byte first.
  const std::uint32_t length = std::uint32_t(path16.size() * 2);
  for (int k = 3; k >= 0; --k) expected.push_back(static_cast<unsigned char>(length >> (8 * k)));
  for (char16_t ch : path16) {
    expected.push_back(static_cast<unsigned char>(ch >> 8));
    expected.push_back(static_cast<unsigned char>(ch & 0xFF));
  }
  // The tile count comes last.
  for (unsigned char byte : {0, 0, 0, 1}) expected.push_back(byte);
  EXPECT_EQ(fileBytes(folder + "res.conv"), expected);

  // The reader has read the folder: it goes with its files.
  writer.onScreenshotDone(false);
  // Passing false leaves the files in place, and the writer still knows them when true is passed
  // afterwards.
  EXPECT_TRUE(exists(folder + "0.tile"));
  writer.onScreenshotDone(true);
  EXPECT_FALSE(exists(folder));
}

// Reduced tiles of several screenshots assemble into the box-mean picture:
// factors 1, 2 and 4, three and four components, several tiles, tiles
// given top row first and flipped.
TEST_F(KalKernelTileWriter, TilesAssembleIntoTheReducedPicture) {
  // The tile count depends on the size before reduction: 1100 x 600 at factor 2 is 2200 x 1200 and
  // takes two tiles, 600 x 500 at factor 4 is 2400 x 2000 and takes four.
  struct Case {
    int width, height;
    kalScreenshotFrustumSplitter::SSAA s;
    bool alpha, flip;
    int tiles;
  } cases[] = {
      {999, 301, kalScreenshotFrustumSplitter::SSAA_NONE, true, false, 1},
      {1100, 600, kalScreenshotFrustumSplitter::SSAA_2X, false, true, 2},
      {600, 500, kalScreenshotFrustumSplitter::SSAA_4X, true, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " S " << int(c.s));
    ASSERT_TRUE(prepare(c.width, c.height, c.s, c.alpha));
    EXPECT_EQ(writer.getSplitter().getJobsCount(), c.tiles);
    writeAllTiles(c.flip);
    EXPECT_FALSE(writer.hasFailed());
    const kaltest::Assembled picture = kaltest::assembleJobFolder(folder);
    ASSERT_EQ(picture.error, "");
    EXPECT_EQ(picture.format, c.alpha ? 5 : 13);
    EXPECT_EQ(picture.tileCount, c.tiles);
    EXPECT_EQ(picture.outputPath, output);
    const int b = c.alpha ? 4 : 3;
    EXPECT_EQ(picture.stride, 4 * ((b * c.width + 3) / 4));
    // The enum's value is used as the reduction factor itself. The mean is rounded to nearest: at
    // factor 2, four bytes that sum to 10 give (10 + 2) / 4 = 3.
    EXPECT_TRUE(picture.bytes == expectedPicture(c.width, c.height, int(c.s), b, picture.stride));
    // The next case writes to the same folder, so this one has to leave nothing behind.
    writer.onScreenshotDone(true);
    EXPECT_FALSE(exists(folder));
  }
}

// Row strides are 4-byte aligned: 999 pixels of 4 bytes take 3996 bytes,
// of 3 bytes 3000; id tiles always have 4 bytes a pixel.
TEST_F(KalKernelTileWriter, OffsetsFollowTheAlignedRowLength) {
  // ids asks for a screenshot with ids, while idTile says which kind of tile is handed in. The
  // third case shows that asking for ids does not widen the colour tiles.
  struct Case {
    bool alpha, ids, idTile;
    int stride;
  } cases[] = {{true, false, false, 3996}, {false, false, false, 3000}, {false, true, false, 3000},
               {false, true, true, 3996}};
  for (const Case& c : cases) {
    ASSERT_TRUE(prepare(999, 10, kalScreenshotFrustumSplitter::SSAA_NONE, c.alpha, c.ids));
    const kal::kalScreenshotJob& job = *writer.getSplitter().getCurrentJob();
    const int b = c.alpha || c.idTile ? 4 : 3;
    const std::vector<unsigned char> tile = paddedTile(job, b, job.width * b, false);
    ASSERT_TRUE(writer.saveToFile(tile.data(), job.width * b, false, c.idTile));
    const std::vector<unsigned char> bytes = fileBytes(folder + (c.idTile ? "0.tile.id" : "0.tile"));
    // Stored rows are not padded, only their offsets are: with 3 bytes a pixel a record holds 2997
    // bytes, yet neighbouring rows lie 3000 apart in the picture.
    ASSERT_EQ(bytes.size(), 4u + 10u * (8u + 999u * unsigned(b)));
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 999 * b);
    const unsigned char* last = bytes.data() + 4 + 9 * (8 + 999 * std::size_t(b));
    // The first record is the bottom row, so its offset is nine strides: 27000 for a stride of
    // 3000 and 35964 for 3996. Three bytes are enough to hold either.
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16, 9 * c.stride);
    EXPECT_EQ(last[0], 0);
    writer.onScreenshotDone(true);
  }
}

// Separates what the id set keeps from what the tile file keeps: the set drops zeros, repeats,
// kind bits and the border, while the file keeps the full 32 bits of a pixel.
TEST_F(KalKernelTileWriter, IdTilesCollectEachNonZeroIdOnceByItsValue) {
  ASSERT_TRUE(prepare(1000, 500, kalScreenshotFrustumSplitter::SSAA_NONE, false, true));
  const kal::kalScreenshotJob& job = *writer.getSplitter().getCurrentJob();
  std::vector<std::uint32_t> ids(std::size_t(job.width) * job.height, 0);
  // Takes picture coordinates and adds the 22 border pixels, so x = -3 lands in column 19 of the
  // padded tile, still inside the array.
  auto put = [&](int x, int y, std::uint32_t id) { ids[std::size_t(y + 22) * job.width + std::size_t(x + 22)] = id; };
  put(0, 0, 7);
  put(1, 0, 7);
  put(2, 0, 0);
  put(3, 0, 7 | 0x40000000u); // another kind, the same value
  put(5, 3, 9);
  put(-3, 0, 11); // in the border: never part of the picture
  std::vector<unsigned char> bytes(ids.size() * 4);
  for (std::size_t i = 0; i < ids.size(); ++i)
    for (int k = 0; k < 4; ++k) bytes[i * 4 + std::size_t(k)] = static_cast<unsigned char>(ids[i] >> (8 * k));
  ASSERT_TRUE(writer.saveToFile(bytes.data(), job.width * 4, false, true));
  // The ids left are 7 and 9: the value with 0x40000000 set counts as 7, and 11 lies outside the
  // picture.
  EXPECT_EQ(writer.getIds().size(), 2u);
  writer.editSplitter().nextJob();
  writer.onAllTilesComputed();
  // By the end of the screenshot the ids have gone to the listener, and the writer's own set is
  // empty for the next one.
  EXPECT_TRUE(writer.getIds().empty());
  ASSERT_EQ(listener.ids.size(), 2u);
  // The set is ordered, so begin() is the smaller id and rbegin() the larger.
  EXPECT_EQ(listener.ids.begin()->mId, 7u);
  EXPECT_EQ(listener.ids.rbegin()->mId, 9u);
  EXPECT_EQ(listener.ids.count(kal::BaseId(0)), 0u);
  const kaltest::Assembled picture = kaltest::assembleJobFolder(folder, ".tile.id");
  ASSERT_EQ(picture.error, "");
  // Picture pixel (3, 0) sits in the last stored row, 3 x 4 = 12 bytes in. Its top byte still
  // holds 0x40, which the set has dropped.
  EXPECT_EQ(picture.bytes[std::size_t(499) * 4000 + 12], 7);
  EXPECT_EQ(picture.bytes[std::size_t(499) * 4000 + 15], 0x40);
}

// Without the watermark resource the translucent red square (256 x 256,
// anchored at (-27, -53) of the picture) is laid over colour tiles, never
// over id tiles.
TEST_F(KalKernelTileWriter, TheFallbackWatermarkIsLaidOverColourTilesOnly) {
  // The square spans x from -27 to 228 and y from -53 to 202, so it covers the whole 100 x 100
  // picture and no pixel may stay untinted.
  ASSERT_TRUE(prepare(100, 100, kalScreenshotFrustumSplitter::SSAA_NONE, false, true, true));
  const kal::kalScreenshotJob& job = *writer.getSplitter().getCurrentJob();
  const std::vector<unsigned char> colour = paddedTile(job, 3, job.width * 3, false);
  const std::vector<unsigned char> ids = paddedTile(job, 4, job.width * 4, false);
  ASSERT_TRUE(writer.saveToFile(colour.data(), job.width * 3, false, false));
  ASSERT_TRUE(writer.saveToFile(ids.data(), job.width * 4, false, true));
  writer.editSplitter().nextJob();
  writer.onAllTilesComputed();
  const kaltest::Assembled picture = kaltest::assembleJobFolder(folder);
  const kaltest::Assembled idPicture = kaltest::assembleJobFolder(folder, ".tile.id");
  ASSERT_EQ(picture.error, "");
  ASSERT_EQ(idPicture.error, "");
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const unsigned char* p = picture.bytes.data() + std::size_t(99 - y) * picture.stride + std::size_t(x) * 3;
      // Half-transparent red averages the red channel with 255 and halves the green one. Pixel (0,
      // 0) has pattern values 0 and 70, giving about 127 and 35; the tolerance of 1 allows for
      // rounding.
      ASSERT_NEAR(p[0], (pattern(x, y, 0) + 255) / 2, 1) << x << ", " << y;
      ASSERT_NEAR(p[1], pattern(x, y, 1) / 2, 1) << x << ", " << y;
      const unsigned char* q = idPicture.bytes.data() + std::size_t(99 - y) * idPicture.stride + std::size_t(x) * 4;
      ASSERT_EQ(q[0], pattern(x, y, 0));
    }
}

// What was there before the job stays; what the job wrote goes.
TEST_F(KalKernelTileWriter, APreExistingJobFolderKeepsItsOtherFiles) {
  // The folder has to exist before prepare, so that the writer finds it instead of making it.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  QFile notes(QString::fromStdString(folder + "notes.txt"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("mine");
  notes.close();
  ASSERT_TRUE(prepare(100, 100, kalScreenshotFrustumSplitter::SSAA_NONE));
  writeAllTiles();
  EXPECT_TRUE(exists(folder + "0.tile"));
  writer.onScreenshotDone(true);
  EXPECT_FALSE(exists(folder + "0.tile"));
  EXPECT_FALSE(exists(folder + "res.conv"));
  EXPECT_TRUE(exists(folder + "notes.txt"));
}

// Each failing step ends in an empty capture result path, with the job's
// files already gone when the listener hears of it, and a log line.
TEST_F(KalKernelTileWriter, AFailedStepIsReportedWithAnEmptyPath) {
  // before sets up the failure once the folder exists; logged is null where no log line is
  // checked.
  struct Case {
    const char* what;
    std::function<void()> before; // after prepare
    const char* logged;
    bool folderGoes; // false where the test's own entry keeps it
  };
  // Two kinds of planted entry force the file errors. A directory with the file's name cannot be
  // opened for writing, and it stays, which keeps the folder. A link to /dev/full opens, but
  // writing to it fails for lack of space, and the link is removed with the job's files.
  const Case cases[] = {
      {"the listener gives no path", [&] { listener.buildResult = [](const std::string&) { return std::string(); }; },
       nullptr, true},
      {"the listener writes its file and gives no path",
       [&] {
         listener.buildResult = [](const std::string& folder) {
           QFile file(QString::fromStdString(folder + "res.conv"));
           if (file.open(QIODevice::WriteOnly)) file.write("partial");
           return std::string();
         };
       },
       nullptr, true},
      {"the result file cannot be opened",
       [&] { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "res.conv"))); },
       "cannot open the capture result file", false},
      {"the result file cannot be written whole",
       [&] { ASSERT_EQ(::symlink("/dev/full", (folder + "res.conv").c_str()), 0); },
       "cannot write the capture result file", true},
      {"a tile cannot be written whole",
       [&] { ASSERT_EQ(::symlink("/dev/full", (folder + "0.tile").c_str()), 0); }, "cannot write the screenshot tile", true},
      {"a tile cannot be opened", [&] { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "0.tile"))); },
       "cannot open the screenshot tile", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qztest::LogCapture log;
    // Clears the recorded calls and the hooks of the previous case.
    listener = kaltest::RecordingListener();
    // Two tiles: the second is written after the first failed, and goes too.
    ASSERT_TRUE(prepare(2500, 200, kalScreenshotFrustumSplitter::SSAA_NONE));
    ASSERT_EQ(writer.getSplitter().getJobsCount(), 2);
    c.before();
    bool folderThere = true;
    // The folder is looked at inside the callback, because a check after writeAllTiles() could not
    // tell whether the files went before or after the listener was told. Starting from true makes
    // a callback that never runs fail the cases where the folder must go.
    listener.whenComputed = [&] { folderThere = exists(folder); };
    writeAllTiles();
    EXPECT_EQ(listener.calls.back(), "computed ");
    EXPECT_TRUE(listener.computedPath.empty());
    EXPECT_EQ(folderThere, !c.folderGoes);
    EXPECT_FALSE(exists(folder + "1.tile"));
    if (c.logged) {
      EXPECT_TRUE(log.has(qz::CRITICAL, "Screenshot", c.logged));
    }
    // The folders made by the test are not the job's.
    QDir(QString::fromStdString(folder)).removeRecursively();
  }
}

// A plain file stands where a parent directory is needed, so the job folder cannot be created; the
// request is still accepted and the failure comes out at the end.
TEST_F(KalKernelTileWriter, AJobFolderThatCannotBeMadeFailsTheScreenshot) {
  qztest::LogCapture log;
  QFile blocker(dir.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  output = dir.path().toStdString() + "/file/shot.png";
  folder = output + ".tmp/";
  ASSERT_TRUE(prepare(100, 100, kalScreenshotFrustumSplitter::SSAA_NONE));
  EXPECT_TRUE(writer.hasFailed());
  EXPECT_TRUE(log.has(qz::CRITICAL, "Screenshot", "cannot create the screenshot job folder \"" + folder));
  writeAllTiles();
  EXPECT_TRUE(listener.computedPath.empty());
  // Started, one progress and computed: a screenshot that has already failed still goes through
  // the full sequence of calls.
  EXPECT_EQ(listener.calls.size(), 3u);
  EXPECT_FALSE(exists(folder));
}

// Refusal is complete: the writer keeps no listener and no jobs, the listener hears nothing, and
// no folder appears.
TEST_F(KalKernelTileWriter, ANullListenerAnEmptySizeOrNoCameraAreRefused) {
  qztest::LogCapture log;
  float fov = 0.0f;
  struct Case {
    int width, height;
    bool withListener, withCamera;
  } cases[] = {{0, 100, true, true}, {100, -5, true, true}, {100, 100, false, true}, {100, 100, true, false}};
  for (const Case& c : cases) {
    EXPECT_FALSE(writer.prepareForNewScreenShotUtf8(output, c.width, c.height, c.withCamera ? cam.get() : nullptr,
                                                    c.withListener ? &listener : nullptr, false,
                                                    qz::qzCamera::CONSTANT_VERTICAL_FOV, false, false,
                                                    kalScreenshotFrustumSplitter::SSAA_4X, fov));
  }
  EXPECT_EQ(writer.getListener(), nullptr);
  EXPECT_EQ(writer.getSplitter().getJobsCount(), 0);
  // Nor a picture too large to tile.
  EXPECT_FALSE(writer.prepareForNewScreenShotUtf8(output, 600000000, 10, cam, &listener, false,
                                                  qz::qzCamera::CONSTANT_VERTICAL_FOV, false, false,
                                                  kalScreenshotFrustumSplitter::SSAA_4X, fov));
  // The last request is 600000000 x 4 = 2400000000 pixels wide before reduction, more than a
  // 32-bit int can hold.
  EXPECT_TRUE(listener.calls.empty());
  EXPECT_FALSE(exists(folder));
  EXPECT_TRUE(log.has(qz::CRITICAL, "Screenshot", "no listener"));
  // Nothing is written before the buffers exist.
  const unsigned char byte = 0;
  // The tile is a single byte, so the refusal has to come before any pixel is read.
  EXPECT_FALSE(writer.saveToFile(&byte, 1, false, false));
}

} // namespace

namespace {

// The buffers are made for one screenshot's largest tile; a tile of a
// screenshot prepared since, handed in before its own buffers are made, is
// refused rather than reduced past their end.
TEST_F(KalKernelTileWriter, ATileLargerThanTheBuffersMadeIsRefused) {
  qztest::LogCapture log;
  ASSERT_TRUE(prepare(100, 100, kalScreenshotFrustumSplitter::SSAA_NONE));
  const int tileBuffer = writer.getTileBufferSize();
  float fov = 0.0f;
  // Calls the writer directly instead of prepare(), which would also make new buffers. The
  // splitter now describes the larger screenshot while the buffers still have the size for 100 x
  // 100.
  ASSERT_TRUE(writer.prepareForNewScreenShotUtf8(output, 1000, 1000, cam, &listener, false,
                                                 qz::qzCamera::CONSTANT_VERTICAL_FOV, true, false,
                                                 kalScreenshotFrustumSplitter::SSAA_2X, fov));
  ASSERT_EQ(writer.getTileBufferSize(), tileBuffer);
  const kal::kalScreenshotJob& job = *writer.getSplitter().getCurrentJob();
  // The tile has its full size in memory, so the buffers are the one thing too small here.
  const std::vector<unsigned char> tile = paddedTile(job, 4, job.width * 4, false);
  EXPECT_FALSE(writer.saveToFile(tile.data(), job.width * 4, false, false));
  EXPECT_TRUE(writer.hasFailed());
  EXPECT_FALSE(exists(folder + "0.tile"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "Screenshot", "refused"));
}

} // namespace

namespace {

// A finished screenshot's folder may still be read when the next one, to
// another path, starts: ending the next one deletes only its own files.
TEST_F(KalKernelTileWriter, EndingAScreenshotLeavesAnEarlierJobFolderAlone) {
  ASSERT_TRUE(prepare(100, 100, kalScreenshotFrustumSplitter::SSAA_NONE));
  writeAllTiles();
  // Copied because folder is about to name the second screenshot's folder. The first screenshot is
  // never ended with onScreenshotDone.
  const std::string first = folder;
  ASSERT_EQ(listener.computedPath, first + "res.conv");
  output = dir.path().toStdString() + "/other.png";
  folder = output + ".tmp/";
  ASSERT_TRUE(prepare(100, 100, kalScreenshotFrustumSplitter::SSAA_NONE));
  writeAllTiles();
  writer.onScreenshotDone(true);
  EXPECT_FALSE(exists(folder));
  EXPECT_TRUE(exists(first + "0.tile"));
  EXPECT_TRUE(exists(first + "res.conv"));
}

} // namespace
