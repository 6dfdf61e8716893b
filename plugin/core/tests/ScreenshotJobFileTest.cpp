/*
 * Pins down the job file that hands a screenshot to the conversion program, both as the map that
 * BuildMap makes and as the bytes that WriteUtf8 stores. FixedJob supplies one set of inputs;
 * tests compare its map key by key after reading it back, compare its file with fixed bytes, or
 * change a few fields first. The last tests make the write fail and check that the path is still
 * returned while no file is left.
 */
#include <LumerisPlugin/ScreenshotJobFile.h>

#include <Drawing/PrimitiveModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/DrawingModel.h>
#include <qzSceneGraph/qzCamera.h>

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

namespace {

using kv::client::ScreenshotJobFile;

// A fixed screenshot: a 3840 x 2160 picture of a 1920 x 1080 view.
struct FixedJob {
  ScreenshotJobFile::Tiles tiles;
  ScreenshotJobFile::View view;
  qz::qzCamera camera;
  // The table of keys and the golden bytes both rest on these values, so a change here breaks
  // both. A test that needs another value changes its own FixedJob instead.
  FixedJob() {
    tiles.targetWidth = 3840;
    tiles.targetHeight = 2160;
    tiles.format = 13;
    tiles.tileCount = 4;
    tiles.extractIds = true;
    tiles.outFile = "/x/a.png";
    view.fitWidth = true;
    view.width = 1920;
    view.height = 1080;
    camera.SetFrame(Wm4::Vector3<float>(1.0f, 2.0f, 3.0f), Wm4::Vector3<float>(0.0f, 0.0f, -1.0f),
                    Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), Wm4::Vector3<float>(1.0f, 0.0f, 0.0f));
    camera.SetFrustum(30.0f, 2.0f, 0.5f, 100.0f);
  }
  // The 42 is the kernel's field of view, kept different from the camera's 30 to show which one is
  // written. The two null pointers mean no drawing and no pictures, which gives empty "2dset" and
  // "resources" maps.
  QVariantMap map() const { return ScreenshotJobFile::BuildMap(tiles, view, camera, 42.0f, nullptr, nullptr); }
};

// An unreadable file gives no bytes, which ReadBack then reports through the stream's status.
QByteArray ReadAll(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariantMap ReadBack(const QByteArray& bytes) {
  QDataStream stream(bytes);
  // The stream does not store its version, so reader and writer have to agree on it; another one
  // could misread the variants.
  stream.setVersion(QDataStream::Qt_4_8);
  QVariantMap map;
  stream >> map;
  EXPECT_EQ(stream.status(), QDataStream::Ok);
  // Bytes left over would mean that more than the one map was written.
  EXPECT_TRUE(stream.atEnd());
  return map;
}

// The folder has to end with a slash, because the name is simply appended: "/x/a.png.tmp" would
// give "/x/a.png.tmpres.conv".
TEST(ScreenshotJobFile, LiesInTheJobFolderWithoutASeparatorOfItsOwn) {
  EXPECT_EQ(ScreenshotJobFile::PathIn("/x/a.png.tmp/"), "/x/a.png.tmp/res.conv");
}

TEST(ScreenshotJobFile, ReadsBackAtVersion12WithEveryKeyAndType) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string jobFolder = folder.path().toStdString() + "/";
  const std::string path = ScreenshotJobFile::WriteUtf8(jobFolder, FixedJob().map());
  EXPECT_EQ(path, jobFolder + "res.conv");
  const QVariantMap map = ReadBack(ReadAll(path));
  struct Case {
    const char* key;
    int type;
    QVariant value;
  };
  // The text scale is the target width over the view width, 3840 / 1920 = 2. The camera's frustum
  // is missing here because its first value does not come from the camera; it is checked below.
  const Case cases[] = {
      {"targetwidth", QMetaType::UInt, 3840u},
      {"targetheight", QMetaType::UInt, 2160u},
      {"format", QMetaType::UInt, 13u},
      {"outfile", QMetaType::QString, QStringLiteral("/x/a.png")},
      {"tilecount", QMetaType::UInt, 4u},
      {"extractIds", QMetaType::Bool, true},
      {"2dset", QMetaType::QVariantMap, QVariantMap()},
      {"resources", QMetaType::QVariantMap, QVariantMap()},
      {"fitwidth", QMetaType::Bool, true},
      {"textscalefactor", QMetaType::Float, 2.0f},
      {"viewwidth", QMetaType::Int, 1920},
      {"viewheight", QMetaType::Int, 1080},
      {"camera_location", QMetaType::QVariantList, QVariantList{1.0f, 2.0f, 3.0f}},
      {"camera_dvector", QMetaType::QVariantList, QVariantList{0.0f, 0.0f, -1.0f}},
      {"camera_uvector", QMetaType::QVariantList, QVariantList{0.0f, 1.0f, 0.0f}},
      {"camera_rvector", QMetaType::QVariantList, QVariantList{1.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(map.contains(c.key));
    // The type is compared by itself because QVariant may treat numbers of different types as
    // equal, so a signed 13 could pass for an unsigned one.
    EXPECT_EQ(int(map.value(c.key).userType()), c.type);
    EXPECT_EQ(map.value(c.key), c.value);
    // Checks each coordinate too: a list has one type of its own, whatever its entries are, and
    // doubles would change the file.
    if (c.type == QMetaType::QVariantList)
      for (const QVariant& entry : map.value(c.key).toList()) EXPECT_EQ(int(entry.userType()), int(QMetaType::Float));
  }
  // The kernel's field of view, then the camera's own ratio and distances.
  const QVariantList frustum = map.value("camera_frustum").toList();
  ASSERT_EQ(frustum.size(), 4);
  for (const QVariant& entry : frustum) EXPECT_EQ(int(entry.userType()), int(QMetaType::Float));
  EXPECT_FLOAT_EQ(frustum[0].toFloat(), 42.0f);
  EXPECT_FLOAT_EQ(frustum[1].toFloat(), 2.0f);
  EXPECT_FLOAT_EQ(frustum[2].toFloat(), 0.5f);
  EXPECT_FLOAT_EQ(frustum[3].toFloat(), 100.0f);
  // Every key of the table, the five camera keys included.
  EXPECT_EQ(map.size(), 17);
}

// Reading back uses the same Qt as writing and would not notice a change made to both sides, such
// as another stream version. The fixed bytes do.
TEST(ScreenshotJobFile, WritesTheGoldenBytesOfAFixedJob) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QByteArray bytes = ReadAll(ScreenshotJobFile::WriteUtf8(folder.path().toStdString() + "/", FixedJob().map()));
  // 17 entries, last key first; each float is Qt 4's type 135 with a double.
  const char* const golden =
      "000000110000001200760069006500770077006900640074006800000002000000078000000014007600690065007700"
      "68006500690067006800740000000200000004380000001200740069006c00650063006f0075006e0074000000030000"
      "0000040000001e0074006500780074007300630061006c00650066006100630074006f00720000008700400000000000"
      "00000000001600740061007200670065007400770069006400740068000000030000000f000000001800740061007200"
      "670065007400680065006900670068007400000003000000087000000012007200650073006f00750072006300650073"
      "0000000800000000000000000e006f0075007400660069006c00650000000a0000000010002f0078002f0061002e0070"
      "006e00670000000c0066006f0072006d0061007400000003000000000d00000010006600690074007700690064007400"
      "680000000100010000001400650078007400720061006300740049006400730000000100010000001c00630061006d00"
      "6500720061005f00750076006500630074006f0072000000090000000003000000870000000000000000000000008700"
      "3ff0000000000000000000870000000000000000000000001c00630061006d006500720061005f007200760065006300"
      "74006f007200000009000000000300000087003ff0000000000000000000870000000000000000000000008700000000"
      "00000000000000001e00630061006d006500720061005f006c006f0063006100740069006f006e000000090000000003"
      "00000087003ff000000000000000000087004000000000000000000000870040080000000000000000001c0063006100"
      "6d006500720061005f006600720075007300740075006d00000009000000000400000087004045000000000000000000"
      "8700400000000000000000000087003fe0000000000000000000870040590000000000000000001c00630061006d0065"
      "00720061005f00640076006500630074006f007200000009000000000300000087000000000000000000000000870000"
      "000000000000000000008700bff00000000000000000000a00320064007300650074000000080000000000";
  // Compared as hex text, so that a mismatch prints in a readable form.
  EXPECT_EQ(bytes.toHex().toStdString(), golden);
}

TEST(ScreenshotJobFile, KeepsTheFormatAndScalesTheTextToTheView) {
  struct Case {
    unsigned format;
    unsigned targetWidth;
    int viewWidth;
    float scale;
  };
  // The second case gives 1000 / 800 = 1.25. The heights stay at 2160 and 1080, whose ratio is 2,
  // so a scale taken from the height would fail there.
  for (const Case& c : {Case{13, 3840, 1920, 2.0f}, Case{5, 1000, 800, 1.25f}}) {
    FixedJob job;
    job.tiles.format = c.format;
    job.tiles.targetWidth = c.targetWidth;
    job.view.width = c.viewWidth;
    const QVariantMap map = job.map();
    EXPECT_EQ(map.value("format").toUInt(), c.format);
    EXPECT_FLOAT_EQ(map.value("textscalefactor").toFloat(), c.scale);
    EXPECT_EQ(map.value("viewwidth").toInt(), c.viewWidth);
  }
}

// Only pictures that the drawing names and the container holds go into the job. "pic" is named
// twice but stored once under its id, and "gone" is left out without an empty entry.
TEST(ScreenshotJobFile, ADrawingTakesItsSketchAndTheResourcesDelivered) {
  kv::client::DrawingModel drawing;
  // "pic" twice, "gone" which the container does not hold.
  for (const char* id : {"pic", "gone", "pic"})
    drawing.model()->addPrimitive({{"type", "Image"}, {"resourceid", id}, {"center", QVariantList{1, 2}}});
  // The task's container holds the one picture.
  kv::asset::Container pictures;
  ASSERT_TRUE(pictures.addResource("pic", QByteArrayLiteral("\x89PNG-bytes")));
  FixedJob job;
  const QVariantMap map =
      ScreenshotJobFile::BuildMap(job.tiles, job.view, job.camera, 42.0f, &drawing, &pictures);
  QVariantMap sketch;
  ASSERT_TRUE(drawing.model()->toQVariantMap(sketch));
  EXPECT_EQ(map.value("2dset").toMap(), sketch);
  // Without this, the comparison above would also pass if both maps were empty.
  EXPECT_FALSE(sketch.isEmpty());
  EXPECT_EQ(map.value("resources").toMap(), (QVariantMap{{"pic", QByteArrayLiteral("\x89PNG-bytes")}}));
  // The picture must stay raw bytes; as a string it could compare equal here and still be stored
  // differently.
  EXPECT_EQ(int(map.value("resources").toMap().value("pic").userType()), int(QMetaType::QByteArray));
}

// WriteUtf8 does not create the folder. The returned path is the same as after a success, so it
// does not tell a caller whether the file was written.
TEST(ScreenshotJobFile, AMissingFolderLeavesNoFileAndKeepsThePath) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string missing = folder.path().toStdString() + "/a.png.tmp/";
  const std::string path = ScreenshotJobFile::WriteUtf8(missing, FixedJob().map());
  EXPECT_EQ(path, missing + "res.conv");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

// Opening succeeds and only the writing fails, unlike with a missing folder, so there is something
// to clean up. On Linux /dev/full answers every write with "no space left".
TEST(ScreenshotJobFile, AWriteCutShortByAFullDiskLeavesNoFile) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string jobFolder = folder.path().toStdString() + "/";
  // The job file lands on a device that refuses every byte.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), folder.filePath(QStringLiteral("res.conv"))));
  qztest::LogCapture log;
  const std::string path = ScreenshotJobFile::WriteUtf8(jobFolder, FixedJob().map());
  EXPECT_EQ(path, jobFolder + "res.conv");
  // The warning names the full path, and it is the sign of the failure, since the return value
  // looks the same as ever.
  EXPECT_TRUE(log.has(qz::WARNING, "", "Screenshot job file " + path + " not written"));
  const QFileInfo left(QString::fromStdString(path));
  // exists() follows a link to its target, so the link itself is asked about as well. Removing
  // "res.conv" takes away the link and leaves the device alone.
  EXPECT_FALSE(left.exists() || left.isSymLink()) << "a cut job would be read as another one";
}

} // namespace
