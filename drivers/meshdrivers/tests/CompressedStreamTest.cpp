#include "MeshDriversTestSupport.h"
#include "QzFullDisk.h"
#include "QzLogCapture.h"

#include <qzMeshDrivers/qzCompressedFileStream.h>
#include <qzMeshDrivers/qzCompressedFileStreamMeshDriver.h>
#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzComparer.h>
#include <qzSceneGraph/qzFileStreamMeshDriver.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using qz::qzCompressedFileStream;
using qz::qzCompressedFileStreamMeshDriver;
using tObjects = qz::qzCoreMeshDriver::tObjects;
using Images = qz::qzCatalog<qz::qzImage>;

/// root -> a coloured mesh of `vertices` points and a node below it.
qz::qzPointer<qz::qzNode> scene(const std::string& name, int vertices = 30) {
  qztest::tPoints points;
  std::vector<int> indices;
  for (int i = 0; i < vertices; ++i) {
    points.emplace_back(float(i), 0.5f * float(i), float(i % 7));
    indices.push_back(i);
  }
  indices.resize(indices.size() - indices.size() % 3);
  const float red[3] = {1.0f, 0.0f, 0.0f};
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  root->SetName(name);
  qz::qzPointer<qz::qzGeometry> mesh = qztest::makeMesh(points, indices, false, red);
  mesh->SetName(name + ".mesh");
  root->attachChild(mesh);
  qz::qzPointer<qz::qzNode> child = new qz::qzNode();
  child->SetName(name + ".child");
  root->attachChild(child);
  return root;
}

std::string saveQez(const tObjects& objects) {
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  EXPECT_TRUE(qzCompressedFileStreamMeshDriver().saveMeshes(objects, device, nullptr, {}, false));
  return bytes;
}

bool loadQez(const std::string& bytes, tObjects& out, Images& images) {
  std::string copy = bytes;
  qz::qzIoDeviceByteContainer<std::string> device(copy);
  return qzCompressedFileStreamMeshDriver().loadMeshes(out, device, nullptr, {}, images);
}

/// The object data behind the length: zlib's own inflation of the file.
std::string inflated(const std::string& file) {
  std::string out(64u << 20, '\0');
  uLongf size = uLongf(out.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(file.data() + 4), uLong(file.size() - 4)),
            Z_OK);
  out.resize(size);
  return out;
}

std::string compressed(const std::string& data) {
  std::string out(compressBound(uLong(data.size())), '\0');
  uLongf size = uLongf(out.size());
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      uLong(data.size()), 6),
            Z_OK);
  out.resize(size);
  return std::string(4, '\0') + out;
}

/// Loads a damaged file, which must fail and give nothing; answers by how
/// many kilobytes the process's peak memory grew meanwhile.
long failedLoadPeakGrowth(const std::string& file) {
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  Images images("images");
  tObjects none;
  EXPECT_FALSE(loadQez(file, none, images));
  EXPECT_TRUE(none.empty());
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  return after.ru_maxrss - before.ru_maxrss;
}

std::uint32_t lengthField(const std::string& file) {
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = length << 8 | std::uint8_t(file[std::size_t(i)]);
  return length;
}

TEST(CompressedStream, BufferSizesBecomeAMultipleOfEightAndAtLeast64) {
  const struct {
    std::int32_t asked, used;
  } cases[] = {{1000, 1000}, {1001, 1000}, {64, 64}, {7, 64}, {0, 64}, {-8, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    testing::internal::CaptureStdout();
    const qzCompressedFileStream stream(c.asked, -1);
    EXPECT_EQ(stream.getBufferSize(), c.used);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              c.asked == c.used ? ""
                                : "Warning stream size has been truncated to be a multiple of 8 "
                                  "(qz::qzStream constructor)\n");
  }
}

TEST(CompressedStream, SavedScenesAreALengthAndOneZlibStreamOfTheObjectStream) {
  const qz::qzPointer<qz::qzNode> first = scene("a"), second = scene("b", 4), third = scene("c", 300);
  const tObjects objects{first.get(), second.get(), third.get()};
  const std::string file = saveQez(objects);
  ASSERT_GT(file.size(), 6u);
  EXPECT_EQ(std::uint8_t(file[4]), 0x78);
  EXPECT_EQ(std::uint8_t(file[5]), 0x9C);

  // The length is the stream's own measure of the objects, header included,
  // and the inflated bytes are exactly that many: an uncompressed stream of
  // the same objects.
  qz::qzBaseStream measure;
  measure.SetVersion(qz::qzStreamVersion(6, 32));
  for (const auto& object : objects) measure.InsertTopLevel(object.get());
  char* buffer = nullptr;
  std::uint64_t size = 0;
  ASSERT_TRUE(measure.Save(buffer, size));
  delete[] buffer;
  const std::string data = inflated(file);
  EXPECT_EQ(lengthField(file), size + 9);
  EXPECT_EQ(data.size(), size + 9);
  EXPECT_EQ(data.substr(0, 9), std::string("QEB 6.32\0", 9));

  qz::qzComparer comparer;
  Images images("images");
  tObjects plain;
  std::string plainBytes = data;
  qz::qzIoDeviceByteContainer<std::string> plainDevice(plainBytes);
  ASSERT_TRUE(qz::qzFileStreamMeshDriver().loadMeshes(plain, plainDevice, nullptr, {}, images));
  ASSERT_EQ(plain.size(), 3u);

  // Loaded in order, equal to what was saved; another length changes nothing;
  // zlib's own stream of the same bytes loads too.
  std::string otherLength = file;
  otherLength[0] = char(otherLength[0] ^ 0x5A);
  for (const std::string& bytes : {file, otherLength, compressed(data)}) {
    tObjects out;
    ASSERT_TRUE(loadQez(bytes, out, images));
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      qz::qzComparer::tDifferences differences;
      EXPECT_TRUE(comparer.equals(objects[i].get(), out[i].get(), differences)) << i;
      EXPECT_TRUE(comparer.equals(plain[i].get(), out[i].get(), differences)) << i;
    }
  }

  // Bytes after the zlib stream, or a stream cut short, fail.
  qztest::LogCapture quiet;
  tObjects none;
  EXPECT_FALSE(loadQez(file + '\0', none, images));
  EXPECT_FALSE(loadQez(file.substr(0, file.size() - 1), none, images));
  EXPECT_TRUE(none.empty());
}

TEST(CompressedStream, PathsRoundTripAndFailWithoutMessages) {
  qztest::ScopedTempDir dir;
  const qzCompressedFileStreamMeshDriver driver;
  const qz::qzPointer<qz::qzNode> root = scene("root");
  const std::string path = dir.file("scene.qez");
  ASSERT_TRUE(driver.saveMeshes({root.get(), root.get()}, path, nullptr, {}, false));
  Images images("images");
  tObjects out;
  ASSERT_TRUE(driver.loadMeshes(out, path, nullptr, {}, images));
  ASSERT_EQ(out.size(), 1u); // the object listed twice was written once
  EXPECT_EQ(out[0]->GetName(), "root");

  testing::internal::CaptureStdout();
  EXPECT_FALSE(driver.saveMeshes({root.get()}, dir.file("missing/scene.qez"), nullptr, {}, false));
  EXPECT_FALSE(driver.loadMeshes(out, dir.file("missing.qez"), nullptr, {}, images));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  testing::internal::CaptureStdout();
  std::string untouched = "kept";
  qz::qzIoDeviceByteContainer<std::string> device(untouched);
  EXPECT_FALSE(driver.saveMeshes({}, device, nullptr, {}, false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "qzFileStreamMeshDriver::saveMeshes : Saving empty vector is not supported\n");
  EXPECT_EQ(untouched, "kept");

  for (const char* extension : {"qez", "QEZ", "qeb", ""}) {
    const auto expected = std::string(extension) == "qez" ? qz::qzCoreMeshDriver::PREFERRED_HANDLER
                                                          : qz::qzCoreMeshDriver::CANNOT_HANDLE;
    EXPECT_EQ(driver.canLoad({nullptr, extension}, {}), expected) << extension;
    EXPECT_EQ(driver.canSave(extension, {}), expected) << extension;
  }
}

TEST(CompressedStream, AppendAndDeviceFailures) {
  const qz::qzPointer<qz::qzNode> root = scene("root");
  const std::string alone = saveQez({root.get()});
  const qzCompressedFileStreamMeshDriver driver;

  // Not at the start without append: refused before anything is written.
  std::string bytes = "prefix";
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  device.seekp(0, qz::qzIoDevice::FROM_END);
  EXPECT_FALSE(driver.saveMeshes({root.get()}, device, nullptr, {}, false));
  EXPECT_EQ(bytes, "prefix");
  // With append a whole file of its own follows, its length in place.
  ASSERT_TRUE(driver.saveMeshes({root.get()}, device, nullptr, {}, true));
  EXPECT_EQ(bytes, "prefix" + alone);

  // A disk that fills anywhere in the file fails the save.
  qztest::ScopedTempDir dir;
  qztest::FullDevice full;
  EXPECT_FALSE(driver.saveMeshes({root.get()}, full.path(), nullptr, {}, false));
  EXPECT_TRUE(full.isIntact());
  for (const std::size_t room : {std::size_t(3), std::size_t(5), alone.size() - 1}) {
    SCOPED_TRACE(room);
    const qztest::ScopedFileSizeLimit limit(room);
    EXPECT_FALSE(driver.saveMeshes({root.get()}, dir.file("full.qez"), nullptr, {}, false));
  }
}

TEST(CompressedStream, TheCatalogueKeepsItsOwnImagesAndGainsTheNewOnes) {
  auto image = [](const char* name, unsigned char value) {
    return qz::qzPointer<qz::qzImage>(new qz::qzImage(qz::qzImage::IT_RGB888, 2, 2,
                                                      new unsigned char[12]{value, value, value, value, value, value,
                                                                            value, value, value, value, value, value},
                                                      name));
  };
  const qz::qzPointer<qz::qzImage> saved = image("shared", 1), fresh = image("fresh", 2), own = image("shared", 3);
  const qz::qzPointer<qz::qzNode> root = scene("root");
  const std::string file = saveQez({saved.get(), root.get(), fresh.get()});

  Images images("images");
  images.insert(own.get());
  tObjects out;
  ASSERT_TRUE(loadQez(file, out, images));
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(images.find("shared"), own.get());
  ASSERT_NE(images.find("fresh"), nullptr);
  EXPECT_NE(images.find("fresh"), fresh.get());
}

TEST(CompressedStream, CountsAreBoundedByWhatTheRestCanInflateTo) {
  // Two million zero vertices inflate from a few kilobytes: a bound of the
  // compressed bytes left would refuse them.
  qztest::tPoints zeros(2000000, Wm4::Vector3<float>(0, 0, 0));
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  root->SetName("root");
  root->attachChild(qztest::makeMesh(zeros, {0, 1, 2}));
  const std::string file = saveQez({root.get()});
  EXPECT_LT(file.size(), 200000u);
  Images images("images");
  tObjects out;
  ASSERT_TRUE(loadQez(file, out, images));

  // A name claiming 2 GB in a file of a few hundred bytes fails before it
  // allocates (the address sanitizer would stop on the allocation).
  std::string data = inflated(saveQez({scene("root").get()}));
  const std::string name("\x04\x00\x00\x00root", 8);
  const std::size_t at = data.find(name);
  ASSERT_NE(at, std::string::npos);
  std::memcpy(&data[at], "\xF0\xFF\xFF\x7F", 4);
  qztest::LogCapture log;
  tObjects none;
  EXPECT_FALSE(loadQez(compressed(data), none, images));
  EXPECT_TRUE(none.empty());
}

TEST(CompressedStream, AForgedCountAllocatesNoMoreThanTheDataHolds) {
  // A name claiming 1 GB, followed by 3 MB of noise that deflate cannot
  // shrink: the bound of what the rest can inflate to admits the count, so
  // only inflating ahead keeps the load from allocating the gigabyte.
  std::string data = inflated(saveQez({scene("root").get()}));
  const std::string name("\x04\x00\x00\x00root", 8);
  const std::size_t at = data.find(name);
  ASSERT_NE(at, std::string::npos);
  std::memcpy(&data[at], "\x00\x00\x00\x40", 4);
  std::mt19937 noise(214);
  std::string filler(3u << 20, '\0');
  for (char& byte : filler) byte = char(noise());
  data.insert(at + name.size(), filler);
  const std::string file = compressed(data);
  ASSERT_GT(file.size(), std::size_t(1) << 20);

  qztest::LogCapture log;
  EXPECT_LT(failedLoadPeakGrowth(file), 256L << 10) << "peak kilobytes grew";
}

TEST(CompressedStream, DeltaCodedIndicesTheDataDoesNotFillMakeFewPagesPresent) {
  // A count of delta-coded indices claiming 240 MB, then 3 MB of noise as
  // their differences: the count passes the checks and the array is
  // allocated, but its pages are made present only a few megabytes ahead
  // of what is decoded, not for the whole count.
  qztest::tPoints points(3003, Wm4::Vector3<float>(0, 0, 0));
  std::vector<int> indices(3003);
  for (int i = 0; i < 3003; ++i) indices[std::size_t(i)] = i;
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  root->attachChild(qztest::makeMesh(points, indices));
  std::string data = inflated(saveQez({root.get()}));
  // The count 3003 and the 32-bit index type, then the width byte and the
  // first index.
  const std::string head("\xBB\x0B\x00\x00\x01\x00\x00\x00", 8);
  const std::size_t at = data.find(head);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(data.find(head, at + 1), std::string::npos);
  std::memcpy(&data[at], "\x00\x87\x93\x03", 4); // 60 000 000
  std::mt19937 noise(214);
  std::string filler(3u << 20, '\0');
  for (char& byte : filler) byte = char(noise());
  const std::string file = compressed(data.substr(0, at + head.size() + 5) + filler);

  qztest::LogCapture log;
  EXPECT_LT(failedLoadPeakGrowth(file), 64L << 10) << "peak kilobytes grew";
  EXPECT_FALSE(log.has(qz::WARNING, "qzstream", "does not fit")) << "the count was refused before the array";
}

TEST(CompressedStream, EveryCutOfASavedFileFailsCleanly) {
  const std::string file = saveQez({scene("a", 40).get(), scene("b", 3).get()});
  qztest::LogCapture quiet;
  Images images("images");
  // Small buffers, so that cuts fall inside every part of the fill loop.
  for (std::size_t length = 0; length < file.size(); ++length) {
    std::string cut = file.substr(0, length);
    qz::qzIoDeviceByteContainer<std::string> device(cut);
    qzCompressedFileStream stream(64, -1, &images);
    EXPECT_FALSE(stream.Load(device, "cut")) << length;
  }
}

TEST(CompressedStream, DevicesThatLendInPiecesOrCopyLoadTheSameScene) {
  // Memory devices whose lending is cut to a few bytes a call, or left out,
  // so that the stream takes its input however the device gives it.
  struct PieceDevice : qz::qzIoDeviceByteContainer<std::string> {
    PieceDevice(std::string& bytes, std::uint64_t most) : qzIoDeviceByteContainer(bytes), most(most) {}
    std::uint64_t lendBytes(const char*& data, std::uint64_t count) override {
      if (most == 0) return qz::qzIoDevice::lendBytes(data, count);
      return qzIoDeviceByteContainer::lendBytes(data, std::min(count, most));
    }
    std::uint64_t most;
  };
  const qz::qzPointer<qz::qzNode> root = scene("root", 3000);
  const std::string file = saveQez({root.get()});
  qz::qzComparer comparer;
  for (const std::uint64_t most : {std::uint64_t(0), std::uint64_t(7), std::uint64_t(1) << 20}) {
    SCOPED_TRACE(most);
    // Small buffers: the arrays are read straight into place as well.
    for (const std::int32_t buffer : {64, 1 << 20}) {
      std::string copy = file;
      PieceDevice device(copy, most);
      Images images("images");
      qzCompressedFileStream stream(buffer, -1, &images);
      ASSERT_TRUE(stream.Load(device, "pieces")) << buffer;
      ASSERT_EQ(stream.GetObjectCount(), 1);
      qz::qzComparer::tDifferences differences;
      EXPECT_TRUE(comparer.equals(root.get(), stream.GetObjectAt(0), differences)) << buffer;
    }
    qztest::LogCapture quiet;
    for (const std::size_t cut : {std::size_t(13), file.size() / 2, file.size() - 1}) {
      std::string shorter = file.substr(0, cut);
      PieceDevice device(shorter, most);
      qzCompressedFileStream stream(64, -1);
      EXPECT_FALSE(stream.Load(device, "cut")) << cut;
    }
  }
}

TEST(CompressedStream, DataFillingTheBuffersExactlyRoundTrips) {
  // Names one byte longer each time: some object data is a whole number of
  // buffers, which must still end its zlib stream and be read to its end.
  int exact = 0;
  for (int extra = 0; extra < 64; ++extra) {
    SCOPED_TRACE(extra);
    const qz::qzPointer<qz::qzNode> root = scene("s" + std::string(std::size_t(extra), 'x'), 5);
    std::string bytes;
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    qzCompressedFileStream saver(64, -1);
    saver.SetVersion(qz::qzStreamVersion::Output());
    saver.InsertTopLevel(root.get());
    ASSERT_TRUE(saver.Save(device, "", false));
    exact += lengthField(bytes) % 64 == 0;
    qz::qzIoDeviceByteContainer<std::string> input(bytes);
    qzCompressedFileStream loader(64, -1);
    ASSERT_TRUE(loader.Load(input, ""));
    ASSERT_EQ(loader.GetObjectCount(), 1);
  }
  EXPECT_GT(exact, 0);
}

TEST(CompressedStream, LoadProgressRunsOverTheCompressedBytesAndCancels) {
  const std::string file = saveQez({scene("a", 3000).get()});
  struct Recorder : qz::qzProgressNotifier {
    void setCurrentStepProgress(double progress) override {
      steps.push_back(progress);
      qz::qzProgressNotifier::setCurrentStepProgress(progress);
      if (cancelAt > 0 && progress >= cancelAt) cancelJob();
    }
    std::vector<double> steps;
    double cancelAt = 0;
  };
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    Recorder recorder;
    recorder.cancelAt = cancel ? 200 : 0;
    std::string copy = file;
    qz::qzIoDeviceByteContainer<std::string> device(copy);
    qzCompressedFileStream stream(64, -1);
    stream.setNotifierInterface(&recorder);
    EXPECT_EQ(stream.Load(device, ""), !cancel);
    ASSERT_GT(recorder.steps.size(), 3u);
    EXPECT_TRUE(std::is_sorted(recorder.steps.begin(), recorder.steps.end()));
    EXPECT_EQ(recorder.steps.back(), cancel ? 256.0 : double(file.size() - 4));
  }
}

} // namespace
