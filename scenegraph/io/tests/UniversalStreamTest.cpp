/*
 * Tests the container format: a header with magic, version, payload size and a list of filter
 * types, followed by an object stream that has passed through those filters. The Container fixture
 * owns a mesh driver with two XOR filters registered on its stream, saves with a chosen chain and
 * loads from bytes in memory. header() and xorWith() build the same bytes by hand, so that saved
 * containers can be compared and damaged ones made. The tests go from layout and filter lookup
 * through conversion, cuts, false sizes and lent memory to the driver's use with files, threads
 * and the manager. One stream serves many loads in a row, so what a load leaves behind matters as
 * much as its result.
 */
#include "IoTestSupport.h"
#include "QzLogCapture.h"

#include <qzSceneGraph/qzComparer.h>
#include <qzSceneGraph/qzUniversalStream.h>
#include <qzSceneGraph/qzUniversalStreamMeshDriver.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <thread>
#include <tuple>

namespace {

using namespace qztest;
using qz::qzIoDeviceDelegable;
using qz::qzUniversalStream;

// The types are written to the header and choose the filter on loading. They must differ from each
// other and from 42, which the tests use as a type nobody registered.
constexpr qzIoDeviceDelegable::DelegableType kPack = 7;
constexpr qzIoDeviceDelegable::DelegableType kSeal = 9;

/// A container driver with a packing and a sealing filter of both
/// directions registered.
struct Container {
  // The body runs after the members are built, so the filters exist when their addresses are
  // registered, although they are declared below the driver.
  Container() {
    stream().registerIoDeviceDelegable(&pack);
    stream().registerIoDeviceDelegable(&seal);
  }
  qzUniversalStream& stream() { return driver.editStream(); }

  std::string save(const tObjects& objects, const qzUniversalStream::tTypes& chain) {
    // The chain stays set on the stream after the call, and later saves through the same driver
    // use it until it is set again.
    stream().setSaveDelegableChain(chain);
    std::string bytes;
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    EXPECT_TRUE(driver.saveMeshes(objects, device, nullptr, {}, false));
    return bytes;
  }
  // The bytes are taken by value because the device works on a string it may change, while callers
  // pass constants and temporaries.
  bool load(std::string bytes, tObjects& out) {
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    qz::qzCatalog<qz::qzImage> images("images");
    // Google Test allows one stdout capture at a time, so a caller must not hold its own around
    // this call.
    testing::internal::CaptureStdout();
    const bool loaded = driver.loadMeshes(out, device, nullptr, {}, images);
    testing::internal::GetCapturedStdout();
    return loaded;
  }

  qz::qzUniversalStreamMeshDriver driver;
  XorFilter pack{kPack, qzIoDeviceDelegable::DELEGABLE_READ_WRITE, 0x5A};
  XorFilter seal{kSeal, qzIoDeviceDelegable::DELEGABLE_READ_WRITE, 0x33};
};

// The layout is 4 bytes of magic, 4 of version, 8 of payload size, 1 for the number of types and 4
// for each type: 17 bytes without a filter and 21 with one. The size is not checked here, which
// lets a test claim more than it delivers.
std::string header(std::uint64_t payload, const std::vector<std::int32_t>& types) {
  Bytes b;
  // The explicit length keeps the zero byte, at which a plain literal would end.
  b.data = std::string("QUB\0", 4);
  b.u32(1).raw(payload).u8(std::uint8_t(types.size()));
  for (const std::int32_t type : types) b.i32(type);
  return b.data;
}

// XOR undoes itself, so the same call encodes a payload and decodes it.
std::string xorWith(std::string bytes, char key) {
  for (char& c : bytes) c ^= key;
  return bytes;
}

/// Every cut of bytes to a length from `from` to `to` fails to load and
/// leaves no object.
void expectCutsFail(Container& container, const std::string& bytes, std::size_t from, std::size_t to) {
  for (std::size_t length = from; length <= to; ++length) {
    SCOPED_TRACE(length);
    LogCapture quiet;
    tObjects out;
    EXPECT_FALSE(container.load(bytes.substr(0, length), out));
    EXPECT_TRUE(out.empty());
  }
}

bool sameGraph(const qz::qzObject* a, const qz::qzObject* b) {
  qz::qzComparer comparer;
  qz::qzComparer::tDifferences differences;
  return comparer.equals(a, b, differences);
}

TEST(UniversalStream, TheHeaderFollowsTheLayoutAndThePayloadIsThePlainStreamFiltered) {
  // Declared first and therefore destroyed last, after the container and the scene that the test
  // builds.
  SceneRegistry registry;
  Container container;
  const qz::qzPointer<qz::qzNode> scene = smallScene();
  const std::string plain = saveQeb({scene.get()});

  const struct {
    const char* name;
    std::vector<std::int32_t> chain;
    // XOR gives the same bytes in either order: 0x5A and then 0x33 act like a single 0x69. The
    // order of two filters therefore shows in the header's type list, not in the payload.
    std::string payload;
  } cases[] = {
      {"no filter", {}, plain},
      {"one filter", {kPack}, xorWith(plain, 0x5A)},
      {"two filters, stream side first", {kPack, kSeal}, xorWith(xorWith(plain, 0x5A), 0x33)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = container.save({scene.get()}, c.chain);
    // One size fits all three chains because an XOR filter does not change the length of what
    // passes through.
    const std::string head = header(plain.size(), c.chain);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.substr(head.size()), c.payload);
    tObjects out;
    ASSERT_TRUE(container.load(bytes, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(sameGraph(scene.get(), out[0].get()));
  }
  // A container without filters loads with none registered.
  qz::qzUniversalStreamMeshDriver bare;
  std::string bytes = container.save({scene.get()}, {});
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  tObjects out;
  qz::qzCatalog<qz::qzImage> images("images");
  EXPECT_TRUE(bare.loadMeshes(out, device, nullptr, {}, images));
}

// A type has one place for reading and one for writing, and a filter for both directions needs
// both of them free.
TEST(UniversalStream, FiltersAreResolvedByTypeAndFlags) {
  XorFilter decoder(kPack, qzIoDeviceDelegable::DELEGABLE_READ, 1);
  XorFilter secondDecoder(kPack, qzIoDeviceDelegable::DELEGABLE_READ, 1);
  XorFilter encoder(kPack, qzIoDeviceDelegable::DELEGABLE_WRITE, 1);
  XorFilter both(kPack, qzIoDeviceDelegable::DELEGABLE_READ_WRITE, 1);
  qzUniversalStream stream;
  EXPECT_TRUE(stream.registerIoDeviceDelegable(&decoder));
  EXPECT_FALSE(stream.registerIoDeviceDelegable(&decoder));
  EXPECT_FALSE(stream.registerIoDeviceDelegable(&secondDecoder));
  EXPECT_FALSE(stream.registerIoDeviceDelegable(&both));
  EXPECT_TRUE(stream.registerIoDeviceDelegable(&encoder));
  EXPECT_TRUE(stream.unregisterIoDeviceDelegable(&decoder));
  EXPECT_FALSE(stream.unregisterIoDeviceDelegable(&decoder));
  // Taking the decoder away frees only the reading place. The encoder still holds the writing one,
  // so the filter for both is refused again.
  EXPECT_FALSE(stream.registerIoDeviceDelegable(&both));
}

TEST(UniversalStream, MissingRepeatedOrRefusingFiltersFailTheLoad) {
  SceneRegistry registry;
  Container container;
  const qz::qzPointer<qz::qzNode> scene = smallScene(3);
  const std::string plain = saveQeb({scene.get()});
  const std::string packed = container.save({scene.get()}, {kPack});
  // The header's length depends on the number of types and not on the payload size, so 0 serves
  // for measuring it.
  const std::string payload = packed.substr(header(0, {kPack}).size());

  struct Case {
    const char* name;
    std::string bytes;
    qz::qzLogType level;
    std::string line;
  };
  // Each case damages one thing and leaves the rest as a good container has it. The bad version
  // replaces bytes 4 to 7 only, and the last case claims a single byte more than follows. An empty
  // line means that the message is not checked.
  const Case cases[] = {
      {"unknown type", header(plain.size(), {42}) + plain, qz::CRITICAL,
       "Missing qzIoDeviceDelegable of type 42 with flags 1"},
      {"listed twice", header(plain.size(), {kPack, kPack}) + payload, qz::CRITICAL,
       "Missing qzIoDeviceDelegable could not be used twice"},
      {"bad magic", "QUC" + packed.substr(3), qz::CRITICAL, ""},
      {"bad version", packed.substr(0, 4) + std::string("\2\0\0\0", 4) + packed.substr(8), qz::CRITICAL, ""},
      {"header text without a zero", header(40000, {}) + std::string(40000, 'A'), qz::CRITICAL, ""},
      {"payload longer than the file", header(plain.size() + 1, {}) + plain, qz::CRITICAL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    tObjects out;
    EXPECT_FALSE(container.load(c.bytes, out));
    EXPECT_TRUE(out.empty());
    if (!c.line.empty()) {
      EXPECT_TRUE(log.has(c.level, "", c.line));
    }
    // The container that lists the filter twice does not begin it even once, so the whole list is
    // checked before a filter starts.
    EXPECT_EQ(container.pack.begins, 1); // only the save stacked it
  }

  // A filter that refuses to begin is named in a DEBUG line.
  container.pack.refuseBegin = true;
  LogCapture log;
  tObjects out;
  EXPECT_FALSE(container.load(packed, out));
  EXPECT_TRUE(log.has(qz::DEBUG, "", "qzUniversalStream::InitializeDelegationChain fail to beginDelegation of 7"));
  container.pack.refuseBegin = false;
  // A filter may also refuse at its end. The load then fails as a whole and hands out no objects.
  container.pack.refuseEnd = true;
  EXPECT_FALSE(container.load(packed, out));
  EXPECT_TRUE(out.empty());
}

TEST(UniversalStream, ConvertingKeepsOrReplacesTheChainWithoutDecodingObjects) {
  SceneRegistry registry;
  Container container;
  const qz::qzPointer<qz::qzNode> scene = smallScene();
  const std::string plain = saveQeb({scene.get()});
  std::string packed = container.save({scene.get()}, {kPack});

  // The two flags say whether the given types replace the chain or are appended to it, and whether
  // a type already in the chain is left out when appending.
  auto convert = [&](std::string input, const qzUniversalStream::tTypes& types, bool replace, bool unique) {
    std::string output;
    qz::qzIoDeviceByteContainer<std::string> in(input), out(output);
    EXPECT_TRUE(container.stream().convertDelegableChain(in, out, types, replace, unique));
    return output;
  };
  EXPECT_EQ(convert(packed, {kPack}, true, false), packed);
  // Appending a type that the chain already has changes nothing, because the last flag asks for
  // unique types.
  EXPECT_EQ(convert(packed, {kPack}, false, true), packed);
  EXPECT_EQ(convert(packed, {}, true, false), header(plain.size(), {}) + plain);
  const std::string sealed = convert(packed, {kSeal}, false, true);
  // Appending a filter by conversion must give the very bytes that saving with both filters gives,
  // header included.
  EXPECT_EQ(sealed, container.save({scene.get()}, {kPack, kSeal}));
  tObjects out;
  ASSERT_TRUE(container.load(sealed, out));
  EXPECT_TRUE(sameGraph(scene.get(), out[0].get()));

  // Where the object stream itself is copied, a cut input is no success.
  for (const auto& [name, input, chain] : {std::tuple<const char*, std::string, qzUniversalStream::tTypes>{
                                               "plain", header(plain.size(), {}) + plain, {kPack}},
                                           {"packed", packed, {}}}) {
    SCOPED_TRACE(name);
    // The header is left as it was, so it promises five bytes more than the input has. That is how
    // the copy can tell a cut from an end.
    std::string cut = input.substr(0, input.size() - 5), output;
    qz::qzIoDeviceByteContainer<std::string> in(cut), out(output);
    EXPECT_FALSE(container.stream().convertDelegableChain(in, out, chain, true, false));
  }

  std::string output;
  // Removing a filter means decoding with it first, so an unregistered type fails the conversion
  // even when the new chain is empty.
  std::string input = header(plain.size(), {42}) + plain;
  qz::qzIoDeviceByteContainer<std::string> in(input), outDevice(output);
  LogCapture log;
  EXPECT_FALSE(container.stream().convertDelegableChain(in, outDevice, {}, true, false));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Missing qzIoDeviceDelegable of type 42 with flags 1"));
}

TEST(UniversalStream, EveryTruncationFailsCleanly) {
  SceneRegistry registry;
  Container container;
  const qz::qzPointer<qz::qzNode> scene = smallScene(6);
  const std::string bytes = container.save({scene.get()}, {kPack});
  // The header's payload size tells a cut at a record boundary too.
  expectCutsFail(container, bytes, 0, bytes.size() - 1);
  EXPECT_EQ(releaseHolders(), 0);
}

TEST(UniversalStream, ThroughFiltersSmallRecordsCrossTheReadAheadBlocksAndStopAtThePayload) {
  SceneRegistry registry;
  Container container;
  // Small records over several read-ahead blocks of decoded payload.
  qz::qzPointer<qz::qzNode> scene = new qz::qzNode();
  for (int i = 0; i < 120; ++i) scene->attachChild(smallScene(40, float(i)).get());
  const std::string bytes = container.save({scene.get()}, {kPack});
  // Makes sure that the scene is large enough to need a third block. If it shrank, the checks
  // below would no longer reach the block edges.
  ASSERT_GT(bytes.size(), 2 * 65536u);
  // Bytes after the container stay unread: the filter is never asked past
  // the payload's size.
  std::string followed = bytes + "tail";
  qz::qzIoDeviceByteContainer<std::string> device(followed);
  qz::qzCatalog<qz::qzImage> images("images");
  tObjects out;
  ASSERT_TRUE(container.driver.loadMeshes(out, device, nullptr, {}, images));
  EXPECT_TRUE(sameGraph(scene.get(), out.at(0).get()));
  // The device must stop exactly behind the container, so that a caller can go on reading whatever
  // follows.
  EXPECT_EQ(device.tellg(), bytes.size());
  // A device that fails past the first block fails the load, though the
  // bytes already read ahead were good.
  struct FailingPast : qz::qzIoDeviceByteContainer<std::string> {
    using qz::qzIoDeviceByteContainer<std::string>::qzIoDeviceByteContainer;
    // The position is read through a cast because tellg is not const. The first block ends at 21 +
    // 65536 = 65557, so an error that starts past 70000 leaves that block good and appears only
    // with a later one.
    bool hasError() const override { return const_cast<FailingPast*>(this)->tellg() > 70000; }
  };
  std::string copy = bytes;
  FailingPast failing(copy);
  tObjects none;
  {
    LogCapture quiet;
    EXPECT_FALSE(container.driver.loadMeshes(none, failing, nullptr, {}, images));
  }
  EXPECT_TRUE(none.empty());
  // Cut around the ends of the first two blocks.
  const std::size_t headerSize = header(0, {kPack}).size();
  // The cuts run from three bytes before each edge to three after it: 65554 to 65560 for the first
  // block and 131090 to 131096 for the second.
  for (const std::size_t end : {headerSize + 65536, headerSize + 2 * 65536})
    expectCutsFail(container, bytes, end - 3, end + 3);
  EXPECT_EQ(releaseHolders(), 0);
}

TEST(UniversalStream, ThroughFiltersLargeCountsAreBelievedOnlyOnceTheirBytesArrive) {
  SceneRegistry registry;
  Container container;
  // Large arrays read through the filter as they are.
  const qz::qzPointer<qz::qzNode> big = smallScene(30000);
  tObjects out;
  ASSERT_TRUE(container.load(container.save({big.get()}, {kPack}), out));
  EXPECT_TRUE(sameGraph(big.get(), out.at(0).get()));

  // A payload that claims a terabyte, whose first record claims a type name
  // of 2 GiB: refused before anything of that size is allocated.
  Bytes hostile;
  // Nine bytes of stream header, zero included, then a length of 2147483647 with only 1000 bytes
  // behind it. The terabyte claimed by the container has room for that length, so only the bytes
  // that really arrive can disprove it.
  hostile.data = std::string("QEB 6.32\0", 9);
  hostile.i32(0x7FFFFFFF).data += std::string(1000, 'n');
  const std::string bytes = header(std::uint64_t(1) << 40, {kPack}) + xorWith(hostile.data, 0x5A);
  LogCapture log;
  out.clear();
  EXPECT_FALSE(container.load(bytes, out));
  EXPECT_TRUE(log.has(qz::WARNING, "qzstream", "Damaged object stream: count 2147483647 of string bytes"));

  // Unfiltered on a device that cannot be measured (a pipe), the size is as
  // much a claim.
  struct Unmeasurable : qz::qzIoDeviceByteContainer<std::string> {
    using qz::qzIoDeviceByteContainer<std::string>::qzIoDeviceByteContainer;
    // Seeking from the start is refused, so the stream cannot learn the device's true size and has
    // nothing but the header's word.
    bool seekg(std::int64_t, SeekStart) override { return false; }
  };
  std::string plain = header(std::uint64_t(1) << 40, {}) + hostile.data;
  Unmeasurable pipe(plain);
  qz::qzCatalog<qz::qzImage> images("images");
  // Both loads log the same line. Without clearing, the first one would satisfy the check on the
  // second.
  log.clear();
  EXPECT_FALSE(container.driver.loadMeshes(out, pipe, nullptr, {}, images));
  EXPECT_TRUE(log.has(qz::WARNING, "qzstream", "Damaged object stream: count 2147483647 of string bytes"));
}

TEST(UniversalStream, OneStreamLoadsContainersInTurnWhateverTheLastOneLeft) {
  SceneRegistry registry;
  Container container;
  // The stream keeps its lookahead and link memory from one load to the
  // next: a large array read ahead, a load cut short, then small ones
  // through the filter and without it.
  const qz::qzPointer<qz::qzNode> big = smallScene(30000), small = smallScene(5, 2.0f);
  const std::string bigBytes = container.save({big.get()}, {kPack});
  const std::string smallBytes = container.save({small.get()}, {kPack});
  const std::string plainBytes = container.save({small.get()}, {});
  struct Step {
    const std::string* bytes;
    // A length to cut the bytes to, where 0 stands for no cut. A step without an expected scene
    // must fail.
    std::size_t cut;
    const qz::qzNode* expected;
  };
  // Each failing step is followed by a good one, which would show anything left over. The cut at
  // 70000 falls in the second block of the large container, and the cut at 40 leaves 19 payload
  // bytes behind the 21 of the header.
  const Step steps[] = {{&bigBytes, 0, big.get()},      {&smallBytes, 0, small.get()},
                        {&bigBytes, 70000, nullptr},    {&smallBytes, 0, small.get()},
                        {&smallBytes, 40, nullptr},     {&plainBytes, 0, small.get()},
                        {&smallBytes, 0, small.get()}};
  for (const Step& step : steps) {
    SCOPED_TRACE(&step - steps);
    tObjects out;
    LogCapture quiet;
    const std::string bytes = step.cut ? step.bytes->substr(0, step.cut) : *step.bytes;
    ASSERT_EQ(container.load(bytes, out), step.expected != nullptr);
    if (step.expected) EXPECT_TRUE(sameGraph(step.expected, out.at(0).get()));
    else EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(releaseHolders(), 0);
}

TEST(UniversalStream, ABufferOfRecordsIsRefusedAndTheNextContainerLoads) {
  SceneRegistry registry;
  Container container;
  // The stream measures what is left by its device: records handed to it
  // as a buffer are refused, not read as if the device held them.
  const qz::qzPointer<qz::qzNode> scene = smallScene(5, 2.0f);
  // A plain object stream writes the same kind of records into memory, without a container around
  // them.
  qz::qzBaseStream writer;
  writer.InsertTopLevel(scene.get());
  char* saved = nullptr;
  std::uint64_t size = 0;
  ASSERT_TRUE(writer.Save(saved, size));
  const std::string records(saved, size);
  // Save hands over an array that the caller must delete. The copy above is made first, so the
  // records outlive it.
  delete[] saved;
  {
    LogCapture log;
    EXPECT_FALSE(container.stream().Load(records.data(), records.size()));
    EXPECT_EQ(container.stream().GetObjectCount(), 0);
    EXPECT_TRUE(log.has(qz::WARNING, "qzstream", "cannot be loaded by a stream that reads a device"));
  }
  // An empty buffer too, on an idle stream whose device has nothing left.
  {
    LogCapture log;
    // With a size of 0 there is nothing to read, and the refusal must still come from the way of
    // loading, not from a complaint about damaged records.
    EXPECT_FALSE(container.stream().Load(records.data(), 0));
    EXPECT_TRUE(log.has(qz::WARNING, "qzstream", "cannot be loaded by a stream that reads a device"));
    EXPECT_FALSE(log.has(qz::WARNING, "", "Damaged object stream"));
  }
  tObjects out;
  ASSERT_TRUE(container.load(container.save({scene.get()}, {kPack}), out));
  EXPECT_TRUE(sameGraph(scene.get(), out.at(0).get()));
}

TEST(UniversalStream, UnfilteredPayloadsAreReadWhereTheDeviceLendsThem) {
  SceneRegistry registry;
  Container container;
  const qz::qzPointer<qz::qzNode> scene = smallScene(40);
  const std::string bytes = container.save({scene.get()}, {});
  // A device lending it all, one lending a few bytes (the rest is read),
  // and one lending nothing; bytes after the container stay unread.
  struct Sparing : qz::qzIoDeviceByteContainer<std::string> {
    // The limit holds for each request and not for the sum of them.
    Sparing(std::string& bytes, std::uint64_t most) : qz::qzIoDeviceByteContainer<std::string>(bytes), most(most) {}
    std::uint64_t lendBytes(const char*& data, std::uint64_t count) override {
      // Naming the base class goes around the byte container's own version, so this device lends
      // nothing.
      if (most == 0) return qzIoDevice::lendBytes(data, count);
      return qz::qzIoDeviceByteContainer<std::string>::lendBytes(data, std::min(count, most));
    }
    std::uint64_t most;
  };
  // The first limit is larger than the payload, so it lends everything. Seven bytes are fewer than
  // the nine of the stream's header text, so lending stops short and the stream must go on by
  // reading.
  for (const std::uint64_t most : {std::uint64_t(1) << 40, std::uint64_t(7), std::uint64_t(0)}) {
    SCOPED_TRACE(most);
    std::string followed = bytes + "tail";
    Sparing device(followed, most);
    qz::qzCatalog<qz::qzImage> images("images");
    tObjects out;
    ASSERT_TRUE(container.driver.loadMeshes(out, device, nullptr, {}, images));
    EXPECT_TRUE(sameGraph(scene.get(), out.at(0).get()));
    EXPECT_EQ(device.tellg(), bytes.size());
  }
  EXPECT_EQ(releaseHolders(), 0);
}

TEST(UniversalStream, UnfilteredPayloadsCutAnywhereLoadAlikeLentOrRead) {
  SceneRegistry registry;
  Container container;
  const qz::qzPointer<qz::qzNode> scene = smallScene(6);
  const std::string whole = container.save({scene.get()}, {});
  const std::string payload = whole.substr(header(0, {}).size());
  // The payload cut at every length under a header that tells that length,
  // so that the device holds all it claims: the lent window then ends where
  // the payload does, in memory of exactly that size, and no read may pass
  // it. Lent or read, the outcome is the same.
  struct Unlending : qz::qzIoDeviceByteContainer<std::vector<char>> {
    using qz::qzIoDeviceByteContainer<std::vector<char>>::qzIoDeviceByteContainer;
    std::uint64_t lendBytes(const char*& data, std::uint64_t count) override {
      return qzIoDevice::lendBytes(data, count);
    }
  };
  // Unlike the truncation test, the header here agrees with the shortened payload. A cut between
  // two records may therefore load, and the test asks only that both ways give the same answer and
  // the same objects.
  for (std::size_t length = 0; length <= payload.size(); ++length) {
    SCOPED_TRACE(length);
    const std::string bytes = header(length, {}) + payload.substr(0, length);
    // A string keeps a zero byte behind its last character, which could hide a read one byte too
    // far. A vector promises nothing behind its end.
    std::vector<char> exact(bytes.begin(), bytes.end()), copy = exact;
    qz::qzIoDeviceByteContainer<std::vector<char>> lending(exact);
    Unlending reading(copy);
    qz::qzCatalog<qz::qzImage> images("images");
    tObjects lent, read;
    LogCapture quiet;
    testing::internal::CaptureStdout();
    const bool fromLent = container.driver.loadMeshes(lent, lending, nullptr, {}, images);
    const bool fromRead = container.driver.loadMeshes(read, reading, nullptr, {}, images);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(fromLent, fromRead);
    ASSERT_EQ(lent.size(), read.size());
    for (std::size_t i = 0; i < lent.size(); ++i) EXPECT_TRUE(sameGraph(lent[i].get(), read[i].get()));
    if (length == payload.size()) {
      EXPECT_TRUE(fromLent && sameGraph(scene.get(), lent.at(0).get()));
    }
  }
  EXPECT_EQ(releaseHolders(), 0);
}

/// A record whose factory reads its eight bytes with readle, the untyped
/// read of the transport, and notes the offsets around it.
struct UntypedRecord {
  static constexpr const char* kName = "UntypedRecord";
  // Static because the factory is a plain function that gets only the stream. The values stay from
  // one load to the next.
  static inline std::uint64_t before = 0, after = 0;
  static inline bool read = false;
  static qz::qzRttiInterface* Factory(qz::qzBaseStream& stream) {
    // The cast is to a reference, so a stream of another kind would throw here instead of reading
    // wrongly.
    auto& container = dynamic_cast<qzUniversalStream&>(stream);
    before = container.getCurrentStreamOffset();
    char bytes[8];
    read = container.readle(1, 8, bytes);
    after = container.getCurrentStreamOffset();
    return new TestHolder();
  }
};

TEST(UniversalStream, UntypedReadsConsumeThePayloadAsTypedOnesDo) {
  SceneRegistry registry;
  ASSERT_TRUE(qz::qzRttiInterface::RegisterFactoryFunction(UntypedRecord::kName, &UntypedRecord::Factory));
  Bytes payload;
  payload.data = std::string("QEB 6.32\0", 9);
  payload.str(UntypedRecord::kName).data += std::string(8, 'x');
  // The stream header takes 9 bytes, the length of the name 4 and the name itself 13, so the
  // factory should start at 26 and end at 34. Offsets count from the start of the payload, so both
  // forms expect the same numbers although their container headers differ in length.
  const std::uint64_t recordBody = 9 + 4 + std::string(UntypedRecord::kName).size();
  Container container;
  // Lent in place and through a filter: the eight bytes are the end of the
  // payload, so the load ends there without asking for another record.
  const std::string forms[] = {header(payload.data.size(), {}) + payload.data,
                               header(payload.data.size(), {kPack}) + xorWith(payload.data, 0x5A)};
  for (const std::string& form : forms) {
    SCOPED_TRACE(&form - forms);
    // Reset for each form, or the success of the first would stand for the second.
    UntypedRecord::read = false;
    std::string bytes = form;
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(container.stream().Load(device, ""));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(UntypedRecord::read);
    EXPECT_EQ(UntypedRecord::before, recordBody);
    EXPECT_EQ(UntypedRecord::after, recordBody + 8);
  }
  // The registration reaches beyond this test and must be undone. The loop above uses EXPECT
  // rather than ASSERT, so a failed check there still gets here.
  qz::qzRttiInterface::UnregisterFactoryFunction(UntypedRecord::kName);
}

TEST(UniversalStreamDriver, AppendAndEmptySavesAreRefused) {
  SceneRegistry registry;
  TempFolder folder;
  Container container;
  container.stream().setSaveDelegableChain({kPack});
  const qz::qzPointer<qz::qzNode> scene = smallScene(3);
  const std::string path = folder.file("scene.qub");
  ASSERT_TRUE(container.driver.saveMeshes({scene.get()}, path, nullptr, {}, false));
  const std::string saved = readFile(path);

  testing::internal::CaptureStdout();
  // The last argument asks for appending. Both refusals must come before the file is touched,
  // which the comparison with the saved bytes confirms.
  EXPECT_FALSE(container.driver.saveMeshes({scene.get()}, path, nullptr, {}, true));
  EXPECT_FALSE(container.driver.saveMeshes({}, path, nullptr, {}, false));
  // The refusals are printed to stdout and compared in full, so changing the wording or the order
  // of the calls breaks this check.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "qzUniversalStreamMeshDriver::saveMeshes : Appending to a container is not supported\n"
            "qzUniversalStreamMeshDriver::saveMeshes : Saving empty vector is not supported\n");
  EXPECT_EQ(readFile(path), saved);

  tObjects out;
  qz::qzCatalog<qz::qzImage> images("images");
  ASSERT_TRUE(container.driver.loadMeshes(out, path, nullptr, {}, images));
  EXPECT_TRUE(sameGraph(scene.get(), out[0].get()));
  EXPECT_EQ(scene->GetReferences(), 1); // the driver's stream keeps nothing
}

TEST(UniversalStreamDriver, ARecordPastItsSizeFieldFailsTheSaveAndSaysWhich) {
  SceneRegistry registry;
  TempFolder folder;
  // 512 Mi indices, one jump among them that makes every delta 4 bytes: a
  // record of 2 GiB, whose size is refused before a byte of it is written.
  const int count = 512 << 20;
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(count, qz::qzIndexBuffer::IBT_32);
  ASSERT_NE(indices->getData(), nullptr);
  // A step of 1,048,576 does not fit into two bytes, and the width chosen for one delta holds for
  // the whole record.
  indices->getData()[1] = 1 << 20;
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, 3);
  qz::qzPointer<qz::qzTriMesh> mesh = new qz::qzTriMesh(vertices.get(), indices.get());
  Container container;
  container.stream().setSaveDelegableChain({kPack});
  const std::string path = folder.file("large.qub");
  LogCapture log;
  EXPECT_FALSE(container.driver.saveMeshes({mesh.get()}, path, nullptr, {}, false));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "IndexBuffer record passes the 2 GiB that its 32-bit record size can count"));
  // The file may hold what came before the refused record, but a few kilobytes at most and none of
  // the 2 GiB.
  EXPECT_LT(readFile(path).size(), 4096u);
}

TEST(UniversalStreamDriver, CallsFromSeveralThreadsShareTheStreamInTurn) {
  SceneRegistry registry;
  Container container;
  container.stream().setSaveDelegableChain({kPack});
  const qz::qzPointer<qz::qzNode> scene = smallScene(50);
  const std::string bytes = container.save({scene.get()}, {kPack});
  std::atomic<int> failures{0};
  // Each thread has its own bytes, devices, catalog and objects, so the driver with its stream is
  // what they share. Container::load is not used because its stdout capture belongs to the whole
  // process. Failures are counted and checked after both threads have joined.
  auto work = [&] {
    for (int i = 0; i < 40; ++i) {
      std::string copy = bytes, saved;
      qz::qzIoDeviceByteContainer<std::string> device(copy), out(saved);
      qz::qzCatalog<qz::qzImage> images("images");
      tObjects loaded;
      // The saved size is compared as well, since calls that mixed on the shared stream could
      // still report success.
      if (!container.driver.loadMeshes(loaded, device, nullptr, {}, images) || loaded.size() != 1) ++failures;
      else if (!container.driver.saveMeshes(loaded, out, nullptr, {}, false) || saved.size() != bytes.size()) ++failures;
    }
  };
  std::thread first(work), second(work);
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(UniversalStreamDriver, InFrontOfTheRegistryTheManagerUsesIt) {
  SceneRegistry registry;
  ScopedIo io;
  TempFolder folder;
  Container container;
  // The driver stands before those already registered, but it must claim only its own files: the
  // .qub is written as a container and the .qeb still as a plain stream.
  io.meshes().registerDriver(&container.driver, false);
  const qz::qzPointer<qz::qzNode> scene = smallScene(3);
  ASSERT_TRUE(io.meshes().saveMesh(scene.get(), folder.file("a.qub"), nullptr, {}, false));
  ASSERT_TRUE(io.meshes().saveMesh(scene.get(), folder.file("a.qeb"), nullptr, {}, false));
  EXPECT_EQ(readFile(folder.file("a.qub")).substr(0, 4), std::string("QUB\0", 4));
  EXPECT_EQ(readFile(folder.file("a.qeb")).substr(0, 4), "QEB ");
  for (const char* name : {"a.qub", "a.qeb"}) {
    qz::qzPointer<qz::qzObject> loaded;
    ASSERT_TRUE(io.meshes().loadMesh(loaded, folder.file(name), nullptr, {}));
    EXPECT_TRUE(sameGraph(scene.get(), loaded.get()));
  }
  // The container is declared after the manager's scope and is destroyed before it, so the driver
  // has to be taken out while it still exists.
  io.meshes().unregisterDriver(&container.driver);
}

} // namespace
