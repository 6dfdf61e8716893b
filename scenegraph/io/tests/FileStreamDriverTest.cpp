/*
 * Tests the object stream driver, the stream beneath it and the comparer that judges reloaded
 * scenes. Most tests build a small scene, save it to bytes in memory, change or cut those bytes,
 * and load them through loadQeb or a device of their own. They cover buffer sizes, headers and
 * versions, cut-off data, unknown record types, appending and registered loaders. SceneRegistry is
 * set up before a scene is saved or loaded, and captured output is either compared or dropped.
 */
#include "IoTestSupport.h"
#include "QzLogCapture.h"

#include <qzSceneGraph/qzComparer.h>
#include <qzSceneGraph/qzDataStreamLoader.h>
#include <qzSceneGraph/qzFileStream.h>
#include <qzSceneGraph/qzFileStreamMeshDriver.h>

#include <gtest/gtest.h>

namespace {

using namespace qztest;
using qz::qzFileStreamMeshDriver;

/// Counts the bytes a load reads from the device and the seeks it makes.
class CountingDevice : public qz::qzIoDeviceByteContainer<std::string> {
public:
  explicit CountingDevice(std::string& bytes) : qz::qzIoDeviceByteContainer<std::string>(bytes) {}
  // Adds what was really delivered, not what was asked for, so a short read at the end of the data
  // is not overcounted.
  std::uint64_t readBytes(char* destination, std::uint64_t count) override {
    const std::uint64_t got = qz::qzIoDeviceByteContainer<std::string>::readBytes(destination, count);
    read += got;
    return got;
  }
  // Lent bytes are taken too: without this, a reader that borrows them
  // would go uncounted.
  std::uint64_t lendBytes(const char*& data, std::uint64_t count) override {
    const std::uint64_t got = qz::qzIoDeviceByteContainer<std::string>::lendBytes(data, count);
    read += got;
    return got;
  }
  // Grows in the two overrides above, so bytes that a reader passes over by seeking do not show up
  // here.
  std::uint64_t read = 0;
};

/// Loads bytes through a driver of the given read buffer size.
bool loadQeb(const std::string& bytes, std::int32_t bufferSize, tObjects& out) {
  std::string copy = bytes;
  qz::qzIoDeviceByteContainer<std::string> device(copy);
  qzFileStreamMeshDriver driver;
  testing::internal::CaptureStdout();
  driver.setStreamBufferSize(bufferSize, bufferSize);
  qz::qzCatalog<qz::qzImage> images("images");
  const bool loaded = driver.loadMeshes(out, device, nullptr, {}, images);
  testing::internal::GetCapturedStdout();
  return loaded;
}

TEST(FileStream, BufferSizesBecomeAMultipleOfEightAndAtLeastEight) {
  // Sizes round down to a multiple of 8: 100 is 12 * 8 + 4 and becomes 96. For 7, 0 and -16 that
  // would give less than 8, so they are raised to 8.
  const struct {
    std::int32_t asked, used;
  } cases[] = {{100, 96}, {96, 96}, {9, 8}, {8, 8}, {7, 8}, {0, 8}, {-16, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    testing::internal::CaptureStdout();
    qz::qzFileStream stream(c.asked);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stream.getBufferSize(), c.used);
    // The warning depends on the size having changed, not on the remainder: -16 is a multiple of 8
    // and still warns, because 8 is used instead.
    EXPECT_EQ(out, c.asked == c.used ? ""
                                     : "Warning stream size has been truncatured to be a multiple of 8 "
                                       "(qz::qzStream constructor)\n");
  }
}

TEST(FileStream, SavedSceneStartsWithTheHeaderAndReloadsEqualAtEveryBufferSize) {
  SceneRegistry registry;
  const qz::qzPointer<qz::qzNode> scene = smallScene();
  const std::string bytes = saveQeb({scene.get()});
  // Makes sure the scene does not fit into the buffers of 8, 96 and 1000 bytes below, so those
  // loads have to refill them.
  ASSERT_GT(bytes.size(), 1000u);
  // The length is given explicitly because the closing zero byte belongs to the header; a string
  // built from the literal alone would stop before it.
  EXPECT_EQ(bytes.substr(0, 9), std::string("\x51\x45\x42\x20\x36\x2E\x33\x32\x00", 9));

  qz::qzComparer comparer;
  for (const std::int32_t size : {8, 96, 1000, 1048576}) {
    SCOPED_TRACE(size);
    tObjects out;
    ASSERT_TRUE(loadQeb(bytes, size, out));
    ASSERT_EQ(out.size(), 1u);
    qz::qzComparer::tDifferences differences;
    EXPECT_TRUE(comparer.equals(scene.get(), out[0].get(), differences));
    EXPECT_TRUE(differences.empty());
  }
  // The same bytes whatever the write buffer.
  std::string small;
  qz::qzIoDeviceByteContainer<std::string> device(small);
  qzFileStreamMeshDriver driver;
  driver.setStreamBufferSize(8, 8);
  ASSERT_TRUE(driver.saveMeshes({scene.get()}, device, nullptr, {}, false));
  EXPECT_EQ(small, bytes);
}

TEST(FileStream, HeadersAndVersionsDecideWhatLoads) {
  SceneRegistry registry;
  const qz::qzPointer<qz::qzNode> scene = smallScene(3);
  const std::string current = saveQeb({scene.get()});
  std::string newer = current;
  newer[7] = '3'; // "QEB 6.33"
  // The minor version is written with two digits, so 6.5 appears as "6.05" and the header stays
  // nine bytes long.
  const std::string older =
      saveQeb({scene.get()}, qzFileStreamMeshDriver::SetVersionToOptions(qz::qzStreamVersion(6, 5)));
  EXPECT_EQ(older.substr(0, 9), std::string("QEB 6.05\0", 9));
  std::string unparsable = current;
  // Index 6 is the first digit of the minor version, so the header now reads "QEB 6.x2".
  unparsable[6] = 'x';
  // Eight bytes lack the header's closing zero, and nine hold a whole header with no object behind
  // it; both must fail. The last row has 64 bytes without any zero, so the end of the header is
  // never found.
  const struct {
    const char* name;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"current", current, true},
      {"older", older, true},
      {"8 bytes", current.substr(0, 8), false},
      {"header only", current.substr(0, 9), false},
      {"6.33", newer, false},
      {"unparsable", unparsable, false},
      {"no terminator", std::string(64, 'Q'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tObjects out;
    EXPECT_EQ(loadQeb(c.bytes, 96, out), c.loads);
    EXPECT_EQ(out.size(), c.loads ? 1u : 0u);
  }
}

TEST(FileStream, EveryTruncationFailsCleanly) {
  SceneRegistry registry;
  const qz::qzPointer<qz::qzNode> scene = smallScene(6);
  const std::string bytes = saveQeb({scene.get()});
  // The same cuts fall at different places within the buffer for the two sizes, which exercises
  // both a read across a refill and one inside a filled buffer.
  for (const std::int32_t size : {8, 96}) {
    // Stops one short of the full length, since the whole stream loads and compares equal.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      SCOPED_TRACE(std::to_string(size) + " / " + std::to_string(length));
      LogCapture quiet;
      tObjects out;
      // Cut at a record boundary, the stream cannot know more was meant to
      // follow: what loads then lacks the objects that were cut off.
      if (loadQeb(bytes.substr(0, length), size, out)) {
        // A load that reports success must have delivered an object; at(0) throws if it did not,
        // where an index would be undefined behaviour.
        qz::qzComparer comparer;
        qz::qzComparer::tDifferences differences;
        EXPECT_FALSE(comparer.equals(scene.get(), out.at(0).get(), differences));
      } else {
        EXPECT_TRUE(out.empty());
      }
    }
  }
  EXPECT_EQ(releaseHolders(), 0);
}

TEST(FileStream, UnknownRecordsAreSkippedOnTheDeviceNotRead) {
  SceneRegistry registry;
  // A large record of a type the reader has no factory for, then a node.
  qz::qzPointer<TestValues> values = new TestValues();
  values->text = std::string(5000, 'v');
  qz::qzPointer<qz::qzNode> node = new qz::qzNode();
  node->SetName("after");
  std::string bytes = saveQeb({values.get(), node.get()});
  // Done after the save, so the type is unknown to the load alone.
  qz::qzRttiInterface::UnregisterFactoryFunction(TestValues::TYPE.GetName());

  CountingDevice device(bytes);
  // The buffer is tiny next to the 5000-byte text, so a reader that skips properly has taken in
  // little of the record before it learns that the type is unknown.
  qz::qzFileStream stream(64);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(stream.Load(device, "skip"));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Skipping object type test.Values"), std::string::npos);
  ASSERT_EQ(stream.GetObjectCount(), 1);
  EXPECT_EQ(static_cast<qz::qzNode*>(stream.GetObjectAt(0))->GetName(), "after");
  // More than 4900 bytes must have gone unread. That leaves 100 of the text's 5000 bytes for the
  // part that a 64-byte buffer fetched together with the start of the record.
  EXPECT_LT(device.read, bytes.size() - 4900);
}

TEST(FileStreamDriver, AppendContinuesTheStreamAndEmptySavesAreRefused) {
  SceneRegistry registry;
  TempFolder folder;
  const std::string path = folder.file("scene.qeb");
  qzFileStreamMeshDriver driver;
  qz::qzPointer<qz::qzNode> first = smallScene(4), second = new qz::qzNode();
  second->SetName("second");
  ASSERT_TRUE(driver.saveMeshes({first.get(), first.get()}, path, nullptr, {}, false));
  const std::size_t firstSize = readFile(path).size();
  ASSERT_TRUE(driver.saveMeshes({second.get()}, path, nullptr, {}, true));
  const std::string both = readFile(path);
  // The search starts at 3 to step over the header at the front; a second match would mean that
  // the append had written another header.
  EXPECT_EQ(both.find("QEB", 3), std::string::npos);
  EXPECT_GT(both.size(), firstSize);

  tObjects out;
  qz::qzCatalog<qz::qzImage> images("images");
  ASSERT_TRUE(driver.loadMeshes(out, path, nullptr, {}, images));
  ASSERT_EQ(out.size(), 2u); // the object given twice was written once
  EXPECT_EQ(static_cast<qz::qzNode*>(out[1].get())->GetName(), "second");
  EXPECT_FALSE(driver.loadMeshes(out, folder.file("missing.qeb"), nullptr, {}, images));

  // Appending to a file that is missing or empty starts a stream there.
  writeFile(folder.file("empty.qeb"), "");
  for (const char* name : {"new.qeb", "empty.qeb"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(driver.saveMeshes({second.get()}, folder.file(name), nullptr, {}, true));
    tObjects started;
    ASSERT_TRUE(driver.loadMeshes(started, folder.file(name), nullptr, {}, images));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(static_cast<qz::qzNode*>(started[0].get())->GetName(), "second");
  }

  testing::internal::CaptureStdout();
  EXPECT_FALSE(driver.saveMeshes({}, path, nullptr, {}, false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "qzFileStreamMeshDriver::saveMeshes : Saving empty vector is not supported\n");
  // Append was false, so a save that opened the file before checking its objects would have
  // emptied it.
  EXPECT_EQ(readFile(path), both);
}

TEST(FileStreamDriver, VersionOptionsAndLoaders) {
  qz::qzVariant::qzVariantMapImpl options;
  EXPECT_EQ(qzFileStreamMeshDriver::GetVersionFromOptions(options), qz::qzStreamVersion(6, 32));
  options["versionMajor"] = std::int64_t(5);
  // A major version without a minor one is ignored and the default 6.32 stands.
  EXPECT_EQ(qzFileStreamMeshDriver::GetVersionFromOptions(options), qz::qzStreamVersion(6, 32));
  // Replaces the lone 5 set above and adds the missing minor version, so the pair now reads back
  // as 6.7.
  qzFileStreamMeshDriver::SetVersionToOptions(qz::qzStreamVersion(6, 7), options);
  EXPECT_EQ(options["versionMinor"].getType(), qz::qzVariant::INTEGER);
  EXPECT_EQ(qzFileStreamMeshDriver::GetVersionFromOptions(options), qz::qzStreamVersion(6, 7));

  struct Loader : qz::qzDataStreamLoader {
    bool prepare() override { return true; }
    bool objectLoaded() override { return true; }
    // The one step of this loader that reports failure, so the load below must fail on the result
    // of waiting and not on an object.
    bool waitForEnd(qz::qzProgressNotifierInterface*) override { return false; }
    void cancel() override {}
  } failing;
  // Declared after the loader and so destroyed before it, which matters because the driver uses
  // the registered loader during loads.
  qzFileStreamMeshDriver driver;
  EXPECT_TRUE(driver.registerStreamLoader(&qz::qzNode::TYPE, &failing));
  // A type takes one loader at a time; a second registration is refused until the first is
  // removed.
  EXPECT_FALSE(driver.registerStreamLoader(&qz::qzNode::TYPE, &failing));
  // A loader's failure fails the load.
  SceneRegistry registry;
  std::string bytes = saveQeb({smallScene(2).get()});
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  tObjects out;
  qz::qzCatalog<qz::qzImage> images("images");
  EXPECT_FALSE(driver.loadMeshes(out, device, nullptr, {}, images));
  EXPECT_TRUE(driver.unregisterStreamLoader(&qz::qzNode::TYPE));
  EXPECT_FALSE(driver.unregisterStreamLoader(&qz::qzNode::TYPE));
  // The failed load has moved the read position. The second load has to start at the header again,
  // and it succeeds now that the loader is gone.
  device.seekg(0, qz::qzIoDevice::FROM_BEGIN);
  EXPECT_TRUE(driver.loadMeshes(out, device, nullptr, {}, images));
}

TEST(Comparer, DifferencesArePairedAndAReusedComparerStartsClean) {
  SceneRegistry registry;
  // Scenes a and b are built separately from the same arguments, so they can be equal by content
  // but not by address. Scene c differs in its second argument.
  qz::qzPointer<qz::qzNode> a = smallScene(5), b = smallScene(5), c = smallScene(5, 2.0f);
  qz::qzPointer<qz::qzNode> d = smallScene(5);
  d->attachChild(new qz::qzNode());
  qz::qzComparer comparer;
  qz::qzComparer::tDifferences differences;
  EXPECT_TRUE(comparer.equals(a.get(), b.get(), differences));
  EXPECT_FALSE(comparer.equals(a.get(), c.get(), differences));
  ASSERT_EQ(differences.size(), 2u); // one vertex buffer per leaf
  // The first of a pair comes from the left scene and the second from the right one, in the order
  // of the arguments to equals.
  EXPECT_EQ(differences[0].first, static_cast<TestLeaf*>(a->getChild(0))->mVertices.get());
  EXPECT_EQ(differences[0].second, static_cast<TestLeaf*>(c->getChild(0))->mVertices.get());
  differences.clear();
  EXPECT_FALSE(comparer.equals(a.get(), d.get(), differences));
  // The extra child in d has no counterpart in a, so the scenes differ without there being a pair
  // to report.
  EXPECT_TRUE(differences.empty());
  // Follows two failed comparisons on the same comparer; anything it had kept from them could
  // spoil this result.
  EXPECT_TRUE(comparer.equals(b.get(), a.get(), differences));
}

} // namespace
