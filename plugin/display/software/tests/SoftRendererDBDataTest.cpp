/*
 * These tests check how stored transformation blobs are decoded and how the per-instance and
 * per-source-model tables come out of a geometric cache. The decoding tests build blobs in memory
 * and call DecodeTransformation directly. The table tests hand a cache, an unloaded cache or null
 * to an asynchronous loader, poll it until it delivers, and then query the result. Ids start at 1
 * throughout, so slot 0 stands for "none" in the expectations.
 */
#include <LumerisPlugin/SoftRendererDBData.h>

#include "GraphicsTestSupport.h"
#include "QzTestSupport.h"

#include <LiveGenCore/ofGeometricDbCache.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::client::SoftRendererDBData;
using Transformation = qz::qzGenericTransformation<float>;

// A negative `flags` writes no flag byte at all, which is how the unflagged forms are made. Ten
// floats give 40 bytes with -1, 41 with a flag byte and 42 with one byte of padding.
std::vector<std::uint8_t> Blob(int flags, std::initializer_list<float> values, std::size_t padding = 0) {
  std::vector<std::uint8_t> bytes;
  if (flags >= 0) bytes.push_back(std::uint8_t(flags));
  for (float v : values) {
    std::uint8_t word[4];
    std::memcpy(word, &v, 4);
    bytes.insert(bytes.end(), word, word + 4);
  }
  bytes.insert(bytes.end(), padding, 0);
  return bytes;
}

// Pairing the identity rotation with the stored quaternion 1 0 0 0 fixes its order: the scalar
// part comes first. The point (1, 1, 1) is scaled to (2, 2, 2) and then moved to (3, 4, 5).
Transformation ScaleAndTranslation() {
  Transformation t;
  t.SetTranslate({1, 2, 3});
  t.SetRotate(Wm4::Matrix3<float>::IDENTITY);
  t.SetScale({2, 2, 2});
  return t;
}

// The matrix turns x onto y and stretches z by 3. It is not symmetric, so a decoder that read the
// nine floats in transposed order would fail the comparison.
Transformation TranslationAndMatrix() {
  Transformation t;
  t.SetTranslate({1, 2, 3});
  t.SetMatrix(Wm4::Matrix3<float>(0, -1, 0, 1, 0, 0, 0, 0, 3));
  return t;
}

/// Loads `data` on its own loader thread and waits for it.
std::unique_ptr<SoftRendererDBData> LoadThrough(const of::ofGeometricDbCache* cache) {
  // takeData gives null until the loading is done, hence the polling. The loader is destroyed on
  // return, so the data has to stand on its own without it.
  SoftRendererDBData::AsynchronousDBDataLoader loader(cache);
  std::unique_ptr<SoftRendererDBData> data;
  while (!(data = loader.takeData())) qz::qzThread::msleep(1);
  EXPECT_EQ(loader.takeData(), nullptr) << "the data is handed over once";
  return data;
}

} // namespace

// The stored blobs (translation 1 2 3, quaternion 1 0 0 0, scale 2) in each
// of their forms, and what each places.
TEST(SoftRendererDBData, StoredTransformationForms) {
  const Transformation identity;
  // Length and flags together choose the form. Twelve floats make 48 bytes, or 49 with the flag
  // byte, and 0x09 shows that 0x08 decides the layout even when 0x01 is set too. The row cut short
  // has 1 + 11 * 4 = 45 bytes.
  struct Row {
    const char* name;
    std::vector<std::uint8_t> blob;
    Transformation expected;
  } rows[] = {
      {"empty", {}, identity},
      {"40 bytes", Blob(-1, {1, 2, 3, 1, 0, 0, 0, 2, 2, 2}), ScaleAndTranslation()},
      {"41 bytes, flags 0x07", Blob(0x07, {1, 2, 3, 1, 0, 0, 0, 2, 2, 2}), ScaleAndTranslation()},
      {"42 bytes, flags 0x07", Blob(0x07, {1, 2, 3, 1, 0, 0, 0, 2, 2, 2}, 1), identity},
      {"48 bytes", Blob(-1, {1, 2, 3, 0, -1, 0, 1, 0, 0, 0, 0, 3}), TranslationAndMatrix()},
      {"49 bytes, flag 0x08", Blob(0x08, {1, 2, 3, 0, -1, 0, 1, 0, 0, 0, 0, 3}), TranslationAndMatrix()},
      {"49 bytes, flags 0x09", Blob(0x09, {1, 2, 3, 0, -1, 0, 1, 0, 0, 0, 0, 3}), TranslationAndMatrix()},
      {"flag 0x08 cut short", Blob(0x08, {1, 2, 3, 0, -1, 0, 1, 0, 0, 0, 0}), identity},
      {"translation only", Blob(0x01, {1, 2, 3}), [] {
         // The blob is 1 + 3 * 4 = 13 bytes long; the parts it does not name keep their defaults.
         Transformation t;
         t.SetTranslate({1, 2, 3});
         return t;
       }()},
      {"flags naming nothing, one byte over", Blob(0x00, {}, 1), identity},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Transformation got = SoftRendererDBData::DecodeTransformation(row.blob);
    EXPECT_EQ(got, row.expected);
    // Moving a point checks the effect as well as the stored members. Exact comparison works
    // because these small integers have exact float values.
    const Wm4::Vector3<float> moved = got.ApplyForward({1, 1, 1}, true);
    const Wm4::Vector3<float> want = row.expected.ApplyForward({1, 1, 1}, true);
    EXPECT_EQ(moved, want);
  }
}

// Every shorter prefix of a flagged blob is malformed and gives the identity
// without reading past its end (the sanitizers watch the reads), except the
// 40-byte one, which reads as the unflagged form.
TEST(SoftRendererDBData, TruncatedFlaggedBlobsGiveTheIdentity) {
  const std::vector<std::uint8_t> full = Blob(0x07, {1, 2, 3, 1, 0, 0, 0, 2, 2, 2});
  // Without this check a decoder that always gave the identity would pass the whole loop.
  ASSERT_EQ(SoftRendererDBData::DecodeTransformation(full), ScaleAndTranslation());
  for (std::size_t length = 1; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    if (length == 40) continue;
    // A copy of exactly `length` bytes, so that a read past it is caught.
    const std::vector<std::uint8_t> prefix(full.begin(), full.begin() + std::ptrdiff_t(length));
    EXPECT_TRUE(SoftRendererDBData::DecodeTransformation(prefix).IsIdentity());
  }
}

struct SoftRendererDBDataBuild : ::testing::Test {
  qztest::ScopedTempDir temp;
  of::ofGeometricDbCache cache;
};

// Instances 1 to 5 over source models 1 and 2; instance 3 is a hole.
TEST_F(SoftRendererDBDataBuild, TablesReadFromTheCache) {
  graphicstest::writeBuildTables(temp.path(), {2, 1, 0, 1, 2}, 2,
                                 {{1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {4, 5, 6, 2, 0, 0, 0, 2, 0, 0, 0, 2}},
                                 {11, 22}, 2);
  ASSERT_TRUE(cache.loadGeometricDbCache(temp.path()));
  const std::unique_ptr<SoftRendererDBData> data = LoadThrough(&cache);
  ASSERT_NE(data, nullptr);
  // One slot more than the highest id: 5 instances give 6 slots and 2 source models give 3.
  EXPECT_EQ(data->getNoInstanceSlots(), 6u);
  EXPECT_EQ(data->getNoSourceModelSlots(), 3u);

  EXPECT_EQ(data->getSourceModelOfInstance(0), 0u);
  EXPECT_EQ(data->getSourceModelOfInstance(1), 2u);
  EXPECT_EQ(data->getSourceModelOfInstance(2), 1u);
  EXPECT_EQ(data->getSourceModelOfInstance(3), 0u);
  EXPECT_EQ(data->getSourceModelOfInstance(4), 1u);
  EXPECT_EQ(data->getSourceModelOfInstance(5), 2u);
  // An id past the table gets the same 0 as slot 0 and the hole.
  EXPECT_EQ(data->getSourceModelOfInstance(1000), 0u);

  // 36 indices each; no source model 0.
  EXPECT_EQ(data->getTriangleCount(0), -1);
  EXPECT_EQ(data->getTriangleCount(1), 12);
  EXPECT_EQ(data->getTriangleCount(2), 12);

  EXPECT_EQ(data->getTransformation(1).GetTranslate(), Wm4::Vector3<float>(1, 2, 3));
  // The matrix doubles (1, 1, 1) to (2, 2, 2), and the translation (4, 5, 6) gives (6, 7, 8).
  EXPECT_EQ(data->getTransformation(2).ApplyForward({1, 1, 1}, true), Wm4::Vector3<float>(6, 7, 8));
  EXPECT_TRUE(data->getTransformation(0).IsIdentity());

  // Boxes sit at x = id.
  EXPECT_EQ(data->getBBox(2).getMinPoint(), Wm4::Vector3<float>(2, 0, 0));
  EXPECT_EQ(data->getBBox(2).getMaxPoint(), Wm4::Vector3<float>(3, 1, 1));

  // Lists concatenated in source-model order, each fetched whole.
  std::size_t count = 0;
  // `count` is an output, written by each call.
  const std::uint32_t* first = data->getMaterials(1, count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(first[0], 11u);
  EXPECT_EQ(first[1], 11u);
  const std::uint32_t* second = data->getMaterials(2, count);
  ASSERT_EQ(count, 2u);
  // Both pointers lead into one array: the list of source model 1 takes entries 0 and 1, so the
  // next begins at 2.
  EXPECT_EQ(second - first, 2);
  EXPECT_EQ(second[0], 22u);
  EXPECT_EQ(data->getMaterials(0, count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(SoftRendererDBData, WithoutCacheOrValidCache) {
  const std::unique_ptr<SoftRendererDBData> none = LoadThrough(nullptr);
  EXPECT_EQ(none->getNoInstanceSlots(), 0u);
  EXPECT_EQ(none->getNoSourceModelSlots(), 0u);
  EXPECT_EQ(none->getSourceModelOfInstance(1), 0u);
  EXPECT_TRUE(none->getTransformation(1).IsIdentity());

  const of::ofGeometricDbCache unloaded;
  const std::unique_ptr<SoftRendererDBData> invalid = LoadThrough(&unloaded);
  // An unloaded cache still yields slot 0, unlike a null cache, which yields no slots.
  EXPECT_EQ(invalid->getNoInstanceSlots(), 1u);
  EXPECT_EQ(invalid->getNoSourceModelSlots(), 1u);
  EXPECT_EQ(invalid->getTriangleCount(0), -1);
}
