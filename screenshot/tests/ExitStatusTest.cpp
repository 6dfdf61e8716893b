/*
 * Puts sound and broken jobs through the program and checks the returned status together with what
 * is left on disk. In the main table each row prepares the fixture's job folder, then the job runs
 * in this process and again as a child program. A finished job leaves its picture and no folder; a
 * failed one keeps the folder. The later tests cover a write that fails late and the dialog that
 * stands in when there is not exactly one argument.
 */
#include "JobFolderFixture.h"

#include <Screenshot/ScreenshotExitCode.h>

#include <QImage>

#include <functional>

namespace {

using screenshottest::TileBytes;

class ScreenshotExitStatus : public screenshottest::JobFolder {};

// Every job of the table starts from the 4 x 2 RGB job of one tile (rows of
// 12 bytes, a buffer of 24) and changes one thing.
TEST_F(ScreenshotExitStatus, EachJobEndsWithItsStatusInProcessAndAsAProgram) {
  struct Case {
    const char* name;
    std::function<void(ScreenshotExitStatus&)> prepare;
    int status;
    bool folderStays;
  };
  // Builds a preparation that writes only the changed job file and no tile. The change is captured
  // by value because the returned function runs after this call has ended.
  auto job = [](std::function<void(QVariantMap&)> change) {
    return [change](ScreenshotExitStatus& t) {
      QVariantMap map = t.baseJob();
      change(map);
      t.writeJob(map);
    };
  };
  auto withTile = [](TileBytes tile) {
    return [tile](ScreenshotExitStatus& t) {
      t.writeJob(t.baseJob());
      t.writeTile(0, tile);
    };
  };
  const std::vector<unsigned char> row(12, 1);
  // The offset 2^64 - 8 is chosen for its sum: adding the 12-byte row wraps to 4, which a plain
  // test of offset + row against 24 would accept. Offset 13 is the first one past the limit, since
  // 24 - 12 = 12. A row length of 13 already fails against the 12 bytes of a line.
  const Case cases[] = {
      {"a whole tile", [](ScreenshotExitStatus& t) { t.writeJob(t.baseJob()); t.writeValidTile(0); }, 0, false},
      {"a tile of only its row length", withTile(TileBytes(12)), 0, false},
      {"no job file", [](ScreenshotExitStatus&) {}, SCREENSHOT_JOB_NOT_READABLE, true},
      {"3 tiles, 0 and 1 present",
       [](ScreenshotExitStatus& t) {
         QVariantMap map = t.baseJob();
         map["tilecount"] = 3u;
         t.writeJob(map);
         t.writeValidTile(0);
         t.writeValidTile(1);
       },
       SCREENSHOT_ASSEMBLY_FAILED, true},
      {"row length above bytesPerLine", withTile(TileBytes(13)), SCREENSHOT_ASSEMBLY_FAILED, true},
      {"record past the end", withTile(TileBytes(12).record(13, row)), SCREENSHOT_ASSEMBLY_FAILED, true},
      {"offset 2^64 - 8", withTile(TileBytes(12).record(~std::uint64_t(0) - 7, row)), SCREENSHOT_ASSEMBLY_FAILED, true},
      {"ends inside the row length",
       [](ScreenshotExitStatus& t) {
         t.writeJob(t.baseJob());
         TileBytes tile(12);
         // Two of the four length bytes remain, so the very first read comes up short.
         tile.bytes.resize(2);
         t.writeTile(0, tile);
       },
       SCREENSHOT_ASSEMBLY_FAILED, true},
      {"ends inside an offset",
       [](ScreenshotExitStatus& t) {
         t.writeJob(t.baseJob());
         TileBytes tile(12);
         // Five zero bytes follow the row length, fewer than the eight an offset takes.
         tile.put(0, 5);
         t.writeTile(0, tile);
       },
       SCREENSHOT_ASSEMBLY_FAILED, true},
      {"ends inside a row", withTile(TileBytes(12).record(0, std::vector<unsigned char>(11, 1))),
       SCREENSHOT_ASSEMBLY_FAILED, true},
      {"format 0", job([](QVariantMap& m) { m["format"] = 0u; }), SCREENSHOT_ASSEMBLY_FAILED, true},
      {"format 30", job([](QVariantMap& m) { m["format"] = 30u; }), SCREENSHOT_ASSEMBLY_FAILED, true},
      {"format 2^32 - 1", job([](QVariantMap& m) { m["format"] = 0xFFFFFFFFu; }), SCREENSHOT_ASSEMBLY_FAILED, true},
      {"no size", job([](QVariantMap& m) { m.remove("targetwidth"); }), SCREENSHOT_ASSEMBLY_FAILED, true},
      {"output folder missing",
       [](ScreenshotExitStatus& t) {
         QVariantMap map = t.baseJob();
         map["outfile"] = t.root.path() + "/absent/shot.png";
         t.writeJob(map);
         t.writeValidTile(0);
       },
       SCREENSHOT_WRITE_FAILED, true},
      {"output folder missing, with a sketch layer",
       [](ScreenshotExitStatus& t) {
         QVariantMap map = t.baseJob();
         map["outfile"] = t.root.path() + "/absent/shot.png";
         map["2dset"] = QVariantMap{{"drawingVersion", 1}, {"primitives", QVariantList{}}};
         t.writeJob(map);
         t.writeValidTile(0);
       },
       SCREENSHOT_WRITE_FAILED, true},
      // The id image is written first: its failure is told before the
      // missing colour tile is seen.
      {"id image not writable, colour tile missing",
       [](ScreenshotExitStatus& t) {
         QVariantMap map = t.baseJob();
         map["outfile"] = t.root.path() + "/absent/shot.png";
         map["extractIds"] = true;
         t.writeJob(map);
         // An id row is 4 pixels of 4 bytes, hence 16 bytes where the colour row has 12.
         t.writeTile(0, TileBytes(16).record(0, std::vector<unsigned char>(16, 3)), "tile.id");
       },
       SCREENSHOT_WRITE_FAILED, true},
      {"id tile missing", job([](QVariantMap& m) { m["extractIds"] = true; }), SCREENSHOT_ASSEMBLY_FAILED, true},
  };
  for (const bool asProgram : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (asProgram ? ", as a program" : ", in process"));
      // Failed cases leave their folder and good ones leave a picture, so both are cleared or the
      // next case would see stale files.
      QDir(folder).removeRecursively();
      QFile::remove(output);
      ASSERT_TRUE(QDir().mkpath(folder));
      c.prepare(*this);
      // A crash or a timeout of the child comes back as 1000, which no signed 8-bit exit status
      // can equal.
      const int status = asProgram ? runProgram({jobPath}) : runInProcess({jobPath});
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(folderExists(), c.folderStays);
      EXPECT_EQ(QFileInfo::exists(output), c.status == 0);
      // One argument was given, so the dialog must stay unused. The counter sees only the
      // in-process runs, as a child has its own dialogs.
      EXPECT_EQ(dialogs.asked, 0);
    }
}

// A write that fails only when the written bytes reach the disk (a full
// disk) is a failed write: the job's tiles must stay for another try.
TEST_F(ScreenshotExitStatus, AWriteFailingOnAFullDiskKeepsTheJob) {
  struct Case {
    const char* name;
    bool ids;
    bool sketch;
  };
  const Case cases[] = {{"colour image", false, false},
                        {"colour image with a sketch layer", false, true},
                        {"id image", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    QVariantMap map = baseJob();
    map["extractIds"] = c.ids;
    if (c.sketch) map["2dset"] = QVariantMap{{"drawingVersion", 1}, {"primitives", QVariantList{}}};
    writeJob(map);
    writeValidTile(0);
    if (c.ids) writeTile(0, TileBytes(16).record(0, std::vector<unsigned char>(16, 3)), "tile.id");
    const QString full = c.ids ? output + ".id.png" : output;
    QFile::remove(full);
    // Opening /dev/full succeeds but writing to it fails for lack of space. The link can only be
    // made while its name is free, hence the removal before it.
    ASSERT_TRUE(QFile::link("/dev/full", full));
    EXPECT_EQ(runInProcess({jobPath}), SCREENSHOT_WRITE_FAILED);
    EXPECT_TRUE(QFileInfo::exists(jobPath));
    EXPECT_TRUE(QFileInfo::exists(folder + "/0.tile"));
  }
}

// With none or several arguments the user is asked; a cancelled dialog ends
// the program with -1 and writes nothing.
TEST_F(ScreenshotExitStatus, WithoutOneArgumentTheDialogIsAsked) {
  writeJob(baseJob());
  writeValidTile(0);
  for (const QStringList& arguments : {QStringList{}, QStringList{jobPath, jobPath}}) {
    // An empty answer stands for a cancelled dialog. The count restarts so that each argument list
    // must ask once by itself.
    dialogs.asked = 0;
    dialogs.answer.clear();
    EXPECT_EQ(runInProcess(arguments), SCREENSHOT_NO_JOB_FILE);
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(dialogs.confirmed, 0);
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(folderExists());
  }
  // The job chosen in the dialog runs as given, and the user is told.
  dialogs.answer = jobPath;
  // Neither of the two arguments is used; the dialog's path is run. The confirmation count was 0
  // until here, so the 1 comes from this run.
  EXPECT_EQ(runInProcess({"a", "b"}), SCREENSHOT_OK);
  EXPECT_EQ(dialogs.confirmed, 1);
  EXPECT_TRUE(QFileInfo::exists(output));
}

} // namespace
