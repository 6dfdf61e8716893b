/*
 * Checks the compact box and group types, the visibler records and the files that store them.
 * Values go through a byte form or a file in each compression method and are compared afterwards,
 * and the same data is then cut short or damaged to prove that loading refuses it. Raw input is
 * built word by word with a small helper, so the expected layout can be read from the tests. Two
 * rules recur: failed reads of the byte forms reset the object, and a count in a file must not
 * decide how much memory is reserved.
 */
#include <LiveGenCore/DynamicLowDefBox.h>
#include <LiveGenCore/DynamicLowDefClientConnexityData.h>
#include <LiveGenCore/DynamicLowDefConnexityData.h>
#include <LiveGenCore/DynamicLowDefFileStreaming.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>
#include <LiveGenCore/ofVisiblerIdTranslator.h>
#include <LiveGenCore/ofVisiblersPerSource.h>
#include <LiveGenCore/ofVoxelGroup.h>

#include "QzLogCapture.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using of::ofBuildProperties;
using namespace of::DynamicLowDef;
using ofVisibler::ofVisiblerIdTranslator;
using Vec = Wm4::Vector3<float>;

constexpr ofBuildProperties::CompressionMethod kMethods[] = {ofBuildProperties::CL_Raw, ofBuildProperties::CL_Zip,
                                                             ofBuildProperties::CL_Lzma};

// Opened in binary mode so that the bytes, and with them the cut positions, are exactly those on
// disk.
std::string readAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Centre (1, 2, 3), unit axes, half sizes 1, 2, 3.
Wm4::Box3<float> sampleBox() { return {{1, 2, 3}, Vec::UNIT_X, Vec::UNIT_Y, Vec::UNIT_Z, 1, 2, 3}; }

void expectVec(const Vec& got, const Vec& want) {
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(got[k], want[k]) << "component " << k;
}

// Appends each value in the machine's own byte order, four bytes per word.
std::string words(std::initializer_list<std::uint32_t> values) {
  std::string bytes;
  for (std::uint32_t v : values) bytes.append(reinterpret_cast<const char*>(&v), 4);
  return bytes;
}

// Uses the raw method, so the given bytes reach the parser unchanged and a test can damage a
// single field.
bool loadVisiblers(const std::string& raw, ofVisiblerIdTranslator* translator, std::vector<Wm4::Box3<float>>* boxes) {
  std::istringstream input(raw);
  return ofVisibler::FileStreaming::LoadVisiblers(input, ofBuildProperties::CL_Raw, translator, boxes);
}

} // namespace

TEST(LowDefBox, RebuildsTheFullBox) {
  const Box box(sampleBox());
  // The full sides are 2, 4 and 6, giving 48; the squared radius is 1 + 4 + 9 = 14.
  EXPECT_FLOAT_EQ(box.computeVolume(), 48);
  EXPECT_FLOAT_EQ(box.computeSquaredRadius(), 14);
  EXPECT_FLOAT_EQ(box.computeRadius(), std::sqrt(14.0f));
  Vec corners[8];
  box.computeVertices(corners);
  // Corner 0 is the centre minus all three half sizes, corner 1 differs from it along the first
  // axis only, and corner 6 is the centre plus all three.
  expectVec(corners[0], {0, 0, 0});
  expectVec(corners[1], {2, 0, 0});
  expectVec(corners[6], {2, 4, 6});
  Vec normals[6];
  box.computeNormals(normals);
  expectVec(normals[0], {0, 0, -1});
  expectVec(normals[2], {-1, 0, 0});
  expectVec(normals[4], {0, 1, 0});

  // Parallel axes leave the third direction at zero rather than NaN.
  Box flat;
  // The box stores two scaled axes and only a length for the third, whose direction is derived
  // from the other two. With equal axes that direction is zero, so the extent of 5 adds nothing
  // and corner 4 is -1 - 1 = -2 along x.
  flat.mScaledAxis0 = flat.mScaledAxis1 = {1, 0, 0};
  flat.mExtent2 = 5;
  flat.computeVertices(corners);
  expectVec(corners[4], {-2, 0, 0});
}

TEST(LowDefGroups, WordsAndByteForm) {
  // The largest 31-bit source id must survive next to the occluder flag, which takes the top bit
  // of the same word. The material id keeps 16 bits: 70000 - 65536 = 4464.
  const ClientConnexityData group(Box(sampleBox()), 0x7FFFFFFF, 70000, true);
  EXPECT_EQ(group.getSourceModelId(), 0x7FFFFFFFu);
  EXPECT_TRUE(group.isOccluder());
  EXPECT_EQ(group.getMaterialId(), 4464u);

  ConnexityData data;
  data.mBox = Box(sampleBox());
  data.mSourceModelIdAndOccluder = 0x80000005;
  data.mMaterialId = 9;
  std::vector<char> bytes;
  data.toByteArray(bytes);
  // One leading byte, ten floats for the box, four bytes for the source word and two for the
  // material: 1 + 40 + 4 + 2 = 47.
  ASSERT_EQ(bytes.size(), 47u);
  EXPECT_EQ(bytes[0], 1);
  const ConnexityData back(bytes);
  EXPECT_EQ(back.mSourceModelIdAndOccluder, 0x80000005u);
  EXPECT_EQ(back.mMaterialId, 9u);
  EXPECT_FLOAT_EQ(back.mBox.mExtent2, 3);
  expectVec(back.mBox.mScaledAxis1, {0, 2, 0});

  // One byte short, one byte long and empty. The filler value 1 keeps the leading byte valid, so
  // the length alone causes the refusal.
  for (std::vector<char> bad : {std::vector<char>(46, 1), std::vector<char>(48, 1), std::vector<char>()}) {
    // Starts as a filled copy, so the zero below shows that a refused read resets the object.
    ConnexityData refused = back;
    EXPECT_FALSE(refused.fromByteArray(bad));
    EXPECT_EQ(refused.mSourceModelIdAndOccluder, 0u);
  }
  // Here the length is right and only the leading byte is wrong.
  bytes[0] = 2;
  EXPECT_FALSE(ConnexityData().fromByteArray(bytes));
}

TEST(LowDefFile, RoundTripsInEveryMethodAndRefusesEveryTruncation) {
  qztest::ScopedTempDir folder;
  std::vector<ClientConnexityData> groups;
  for (std::uint32_t i = 0; i < 300; ++i) {
    auto box = sampleBox();
    box.Center = {float(i), 0, 0};
    groups.emplace_back(Box(box), i * 7, i, i % 3 == 0);
  }
  for (const auto method : kMethods) {
    SCOPED_TRACE(int(method));
    const std::string path = folder.file("DynamicLowDef.bin.compressed");
    // The same path is overwritten for each method. The method is passed in by the caller, so the
    // load must be given the one used for the save.
    ASSERT_TRUE(FileStreaming::SaveDynamicLowDefUtf8(path, method, groups));
    std::vector<ClientConnexityData> back;
    ASSERT_TRUE(FileStreaming::LoadDynamicLowDefUtf8(path, method, back));
    ASSERT_EQ(back.size(), groups.size());
    EXPECT_EQ(back[299].getSourceModelId(), 299u * 7);
    EXPECT_TRUE(back[297].isOccluder());
    EXPECT_FLOAT_EQ(back[299].mBox.mCenter[0], 299);

    const std::string bytes = readAll(path);
    qztest::LogCapture quiet;
    for (std::size_t length = 0; length < bytes.size(); length += (method == ofBuildProperties::CL_Raw ? 1 : 7)) {
      std::istringstream cut(bytes.substr(0, length));
      EXPECT_FALSE(FileStreaming::LoadDynamicLowDef(cut, method, back)) << "cut at " << length;
    }
  }
  // The source list serves as output here, so its 300 entries must be gone after the failed load.
  // Nothing after this needs them.
  EXPECT_FALSE(FileStreaming::LoadDynamicLowDefUtf8(folder.file("missing"), ofBuildProperties::CL_Raw, groups));
  EXPECT_TRUE(groups.empty());
}

TEST(LowDefFile, RefusesWrongVersionsHugeCountsAndUnwritableFiles) {
  std::vector<ClientConnexityData> groups;
  qztest::LogCapture log;
  // The words are the version and the group count. The second input declares 4294967295 groups but
  // carries only 46 bytes.
  for (const std::string& raw : {words({2, 0}), words({1, 0xFFFFFFFF}) + std::string(46, 'x')}) {
    std::istringstream input(raw);
    EXPECT_FALSE(FileStreaming::LoadDynamicLowDef(input, ofBuildProperties::CL_Raw, groups));
    // The reservation must stay bounded whatever the declared count, here at 65536 groups.
    EXPECT_LE(groups.capacity(), std::size_t(1) << 16);
  }
  std::istringstream empty(words({1, 0}));
  EXPECT_TRUE(FileStreaming::LoadDynamicLowDef(empty, ofBuildProperties::CL_Raw, groups));
  // Refusing bad content is silent; the return value alone tells the caller.
  EXPECT_TRUE(log.lines().empty());

  qztest::ScopedTempDir folder;
  const std::string unwritable = folder.file("missing-folder/file");
  EXPECT_FALSE(FileStreaming::SaveDynamicLowDefUtf8(unwritable, ofBuildProperties::CL_Raw, groups));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Failed to open " + unwritable));
  // A full disk shows only when the file is flushed and closed.
  groups.resize(100);
  // On Linux /dev/full opens normally and fails writes for lack of space, so success cannot be
  // judged from opening the file.
  EXPECT_FALSE(FileStreaming::SaveDynamicLowDefUtf8("/dev/full", ofBuildProperties::CL_Raw, groups));
}

TEST(VisiblerTranslator, RecordsAndMemory) {
  ofVisiblerIdTranslator translator;
  translator.mVisiblerOffsets = {0};
  // A record is a count followed by that many ids, and a visibler's offset points at the count.
  // Offset 0 finds 2, so the ids are 10 and 11.
  translator.mPackedGeomIds = {2, 10, 11};
  const std::uint32_t* begin = nullptr;
  const std::uint32_t* end = nullptr;
  translator.getGeomIdOfVisibler(0, begin, end);
  EXPECT_EQ(std::vector<std::uint32_t>(begin, end), (std::vector<std::uint32_t>{10, 11}));
  std::vector<std::uint32_t> ids;
  translator.getGeomIdOfVisibler(0, ids);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{10, 11}));
  EXPECT_EQ(translator.getVisiblerQuantity(), 1u);
  // One offset and three packed words of four bytes each.
  EXPECT_EQ(translator.getMemoryConsumption(), 16u);
  translator.clear();
  EXPECT_EQ(translator.getMemoryConsumption(), 0u);
}

TEST(VisiblerFile, RoundTripsWithEitherDestinationAndRefusesTruncations) {
  qztest::ScopedTempDir folder;
  ofVisiblerIdTranslator translator;
  // The records need not follow visibler order: visibler 0 starts at word 3 and has the id 12,
  // visibler 1 starts at word 0 and has 10 and 11.
  translator.mVisiblerOffsets = {3, 0};
  translator.mPackedGeomIds = {2, 10, 11, 1, 12};
  // One box more than there are visiblers; the save writes only the first two.
  std::vector<Wm4::Box3<float>> boxes{sampleBox(), sampleBox(), sampleBox()};
  boxes[1].Extent[2] = 9;
  for (const auto method : kMethods) {
    SCOPED_TRACE(int(method));
    const std::string path = folder.file("visiblers.vis.compressed");
    ASSERT_TRUE(ofVisibler::FileStreaming::SaveVisiblersUtf8(path, method, translator, boxes));
    ofVisiblerIdTranslator back;
    std::vector<Wm4::Box3<float>> backBoxes;
    ASSERT_TRUE(ofVisibler::FileStreaming::LoadVisiblersUtf8(path, method, &back, &backBoxes));
    EXPECT_EQ(back.mVisiblerOffsets, translator.mVisiblerOffsets);
    EXPECT_EQ(back.mPackedGeomIds, translator.mPackedGeomIds);
    ASSERT_EQ(backBoxes.size(), 2u);
    EXPECT_FLOAT_EQ(backBoxes[1].Extent[2], 9);
    expectVec(backBoxes[0].Center, {1, 2, 3});
    // Either destination may be null, or both. The load still succeeds and fills whatever was
    // given.
    ASSERT_TRUE(ofVisibler::FileStreaming::LoadVisiblersUtf8(path, method, nullptr, &backBoxes));
    EXPECT_EQ(backBoxes.size(), 2u);
    ASSERT_TRUE(ofVisibler::FileStreaming::LoadVisiblersUtf8(path, method, &back, nullptr));
    EXPECT_EQ(back.getVisiblerQuantity(), 2u);
    ASSERT_TRUE(ofVisibler::FileStreaming::LoadVisiblersUtf8(path, method, nullptr, nullptr));

    const std::string bytes = readAll(path);
    qztest::LogCapture quiet;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      std::istringstream cut(bytes.substr(0, length));
      EXPECT_FALSE(ofVisibler::FileStreaming::LoadVisiblers(cut, method, &back, &backBoxes)) << "cut at " << length;
    }
  }
  qztest::LogCapture log;
  // One box for two visiblers: a surplus is accepted, a shortage is not.
  EXPECT_FALSE(ofVisibler::FileStreaming::SaveVisiblersUtf8(folder.file("short"), ofBuildProperties::CL_Raw,
                                                            translator, {sampleBox()}));
  EXPECT_FALSE(ofVisibler::FileStreaming::SaveVisiblersUtf8("/dev/full", ofBuildProperties::CL_Raw, translator, boxes));
}

TEST(VisiblerFile, DamagedContentIsRefused) {
  // The size of one stored box: fifteen floats for centre, axes and half sizes.
  const std::string box(60, '\0');
  struct Case {
    const char* name;
    std::string raw;
    bool loads;
  };
  // The words are version, visibler count, offsets, id count and ids, followed by the boxes. In
  // the third case the offset is 3 while the ids occupy positions 0 to 2. In the fourth the record
  // at 0 announces two ids, but only one word follows it.
  const Case cases[] = {
      {"empty build", words({3, 0, 0}), true},
      {"version 2", words({2, 0, 0}), false},
      {"offset past the ids", words({3, 1, 3, 3, 1, 5, 6}) + box, false},
      {"record past the ids", words({3, 1, 0, 2, 2, 5}) + box, false},
      {"huge visibler count", words({3, 0xFFFFFFFF, 0}), false},
      {"huge id count", words({3, 0, 0xFFFFFFFF, 1}), false},
  };
  qztest::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ofVisiblerIdTranslator translator;
    std::vector<Wm4::Box3<float>> boxes;
    EXPECT_EQ(loadVisiblers(c.raw, &translator, &boxes), c.loads);
    // Bounds both lists together at 524288 entries, so the huge counts cannot drive the
    // allocation.
    EXPECT_LE(translator.mVisiblerOffsets.capacity() + translator.mPackedGeomIds.capacity(), std::size_t(1) << 19);
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(VoxelGroup, ByteForm) {
  ofVisibler::VoxelGroup group;
  group.mAxes[0] = Vec::UNIT_X;
  group.mAxes[1] = Vec::UNIT_Y;
  group.mAxes[2] = Vec::UNIT_Z;
  group.mExtents[1] = 4;
  // Starts longer than the result and filled with other data, so the size check shows that the
  // array is resized and not appended to.
  std::vector<char> bytes(80, 'x');
  group.toByteArray(bytes);
  // One leading byte, a four-byte centre count and twelve floats for axes and half sizes: 1 + 4 +
  // 48. Each centre adds 12, so two of them give 77 below.
  ASSERT_EQ(bytes.size(), 53u);
  ofVisibler::VoxelGroup back;
  ASSERT_TRUE(back.fromByteArray(bytes));
  EXPECT_FLOAT_EQ(back.mExtents[1], 4);
  expectVec(back.mAxes[2], Vec::UNIT_Z);
  EXPECT_TRUE(back.mCenters.empty());

  group.mCenters = {{1, 2, 3}, {4, 5, 6}};
  group.toByteArray(bytes);
  ASSERT_EQ(bytes.size(), 77u);
  ASSERT_TRUE(back.fromByteArray(bytes));
  ASSERT_EQ(back.mCenters.size(), 2u);
  expectVec(back.mCenters[1], {4, 5, 6});

  std::vector<char> wrapped(61, 0);
  wrapped[0] = 1;
  // 12 * 0x15555556 is 2^32 + 8, so a 32-bit size check would accept these 61 bytes and then read
  // centres far past the end.
  const std::uint32_t n = 0x15555556; // 53 + 12n wraps to 61 in 32 bits
  std::memcpy(wrapped.data() + 1, &n, 4);
  // Declares two centres, which need 77 bytes, but has room for only one.
  std::vector<char> twoCentresShort(65, 0);
  twoCentresShort[0] = 1;
  twoCentresShort[1] = 2;
  for (const auto& bad : {wrapped, twoCentresShort, std::vector<char>{}, std::vector<char>{1, 0, 0, 0},
                          std::vector<char>(53, 2)}) {
    EXPECT_FALSE(back.fromByteArray(bad));
    // The object held two centres and an extent of 4 before the first refusal, so these checks
    // prove the reset.
    EXPECT_TRUE(back.mCenters.empty());
    EXPECT_FLOAT_EQ(back.mExtents[1], 0);
  }
}

TEST(VisiblerPerSource, StreamFormRoundTrips) {
  ofVisibler::ofVisiblersPerSource::VisiblerPerSource entry;
  entry.mSourceModelBuildId = 77;
  entry.mBoxes = {sampleBox(), sampleBox()};
  entry.mBoxes[1].Center = {9, 9, 9};
  std::stringstream stream;
  entry.write(stream);
  // Eight bytes precede the boxes, and each of the two boxes takes 60.
  EXPECT_EQ(stream.str().size(), 8u + 120u);
  ofVisibler::ofVisiblersPerSource::VisiblerPerSource back;
  back.read(stream);
  EXPECT_EQ(back, entry);
  ASSERT_EQ(back.mBoxes.size(), 2u);
  // The values are also checked directly, so the test does not rest on the equality operator
  // alone.
  expectVec(back.mBoxes[1].Center, {9, 9, 9});
  EXPECT_FLOAT_EQ(back.mBoxes[0].Extent[2], 3);
}
