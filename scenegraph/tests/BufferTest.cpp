/*
 * These tests cover index and vertex buffers and their dynamic loading, from record bytes up to
 * background controllers. The record tests save a buffer alone, reload it and compare, or patch
 * known bytes and expect the load to be refused. The lazy-load tests write a small scene to a
 * temporary file, switch the load policy off so that the data stays there, and then fetch it
 * through a controller or directly. Load policies are shared, static state, so each test that
 * saves or loads sets up a BufferRegistry first and changes a policy only after that.
 */
#include "QzLogCapture.h"
#include "ResourceTestSupport.h"
#include "SceneTestSupport.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzBasicResourceController.h>
#include <qzSceneGraph/qzResourceController.h>

#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qztest {
namespace {

using qz::qzIndexBuffer;
using qz::qzPointer;
using qz::qzStreamVersion;
using qz::qzVertexBuffer;
using Handler = qz::qzDynamicLoadingResourceHandler;
using V = Wm4::Vector3<float>;

// Records are written at this version unless a test names an older one; the offsets worked out in
// indexData hold for this layout.
const qzStreamVersion kCurrent(6, 32);

/// The loader's registry and the buffers' builders, as library
/// initialisation leaves them.
struct BufferRegistry : SceneRegistry {
  // The base registry is constructed before this body runs and destroyed after the destructor
  // below, so the policies and builders are set up on top of it.
  BufferRegistry() {
    qz::qzDynamicLoadingResource::CreateLoadPolicies();
    qzVertexBuffer::RegisterRequests();
    qzIndexBuffer::RegisterRequests();
  }
  // Clearing here keeps a policy that a test switched off from reaching the next test.
  ~BufferRegistry() { qz::qzDynamicLoadingResource::ClearLoadPolicies(); }
};

qzPointer<qzIndexBuffer> indices(std::initializer_list<std::int32_t> values) {
  qzPointer<qzIndexBuffer> buffer = new qzIndexBuffer(int(values.size()), qzIndexBuffer::IBT_32);
  int i = 0;
  for (std::int32_t v : values) (*buffer)[i++] = v;
  return buffer;
}

/// The index record's data bytes: after the frame, the empty name, the
/// controller count, the quantity and the type.
std::string indexData(const std::string& record, const qz::qzIndexBuffer& buffer) {
  // The header is 45 bytes plus the length of the type name. This holds for a buffer with no name
  // and no controllers; either one would shift the data.
  const std::size_t head = 4 + 9 + 4 + std::strlen(qzIndexBuffer::TYPE.GetName()) + 4 + 8 + 4 + 4 + 4 + 4;
  (void)buffer;
  return record.substr(head);
}

// The data is a width byte, the first index in four bytes, then the differences in that width, low
// byte first. For 0, 1, 2, 100 the differences 1, 1 and 98 fit one byte: 1 + 4 + 3 = 8 bytes. From
// 0 to 200 needs two bytes, as 200 is over 127, and from 10 to 3 is stored as f9, which is -7.
TEST(IndexBuffer, DeltaCodingPicksTheNarrowestWidthByteForByte) {
  BufferRegistry registry;
  const struct {
    std::initializer_list<std::int32_t> values;
    const char* bytes;
    // The length is given separately because the expected bytes contain zeros, at which a plain C
    // string would end.
    std::size_t size;
  } cases[] = {
      {{0, 1, 2, 100}, "\x01\x00\x00\x00\x00\x01\x01\x62", 8},
      {{0, 200}, "\x02\x00\x00\x00\x00\xc8\x00", 7},
      {{0, 40000}, "\x04\x00\x00\x00\x00\x40\x9c\x00\x00", 9},
      {{10, 3}, "\x01\x0a\x00\x00\x00\xf9", 6},
      {{7}, "\x01\x07\x00\x00\x00", 5},
      // Differences beyond 32 bits: widths from 64-bit differences, indices
      // back through 32-bit wrap-around.
      {{-2147483647 - 1, 2147483647}, "\x04\x00\x00\x00\x80\xff\xff\xff\xff", 9},
  };
  for (const auto& c : cases) {
    qzPointer<qzIndexBuffer> buffer = indices(c.values);
    const std::string record = saveAlone(buffer, kCurrent);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(indexData(record, *buffer), std::string(c.bytes, c.size));
    qzPointer<qz::qzRttiInterface> back = loadAlone(record, kCurrent);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->Equals(buffer));
  }
}

// The limits are symmetric: a step of -128 takes two bytes and one of -32768 takes four, although
// a signed byte and a signed short could hold them. A coder using the full signed range would
// write different records.
TEST(IndexBuffer, WidthBoundaries) {
  const struct {
    std::int32_t a, b;
  } cases[] = {{0, 127}, {127, 0}, {0, 128}, {128, 0}, {0, 32767}, {0, 32768}, {32768, 0}};
  // These answers go with the cases by position, so the two arrays must be changed together.
  const int widths[] = {1, 1, 2, 2, 2, 4, 4};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::int32_t values[] = {cases[i].a, cases[i].b};
    EXPECT_EQ(qzIndexBuffer::DeltaWidth(values, 2), widths[i]) << cases[i].a << " " << cases[i].b;
  }
}

TEST(IndexBuffer, NineThousandIndicesCrossTheCoderBlocks) {
  BufferRegistry registry;
  qzPointer<qzIndexBuffer> buffer = new qzIndexBuffer(9000, qzIndexBuffer::IBT_32);
  // Consecutive values differ by +37 or -64, so each difference takes one byte. The data is then
  // one width byte, four for the first index and 8999 differences.
  for (int i = 0; i < 9000; ++i) (*buffer)[i] = (i * 37) % 101;
  const std::string record = saveAlone(buffer, kCurrent);
  EXPECT_EQ(indexData(record, *buffer).size(), 1u + 4u + 8999u);
  qzPointer<qz::qzRttiInterface> back = loadAlone(record, kCurrent);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->Equals(buffer));
}

TEST(IndexBuffer, EveryWidthComesBackAtEveryLengthOfTheDecoderSteps) {
  BufferRegistry registry;
  // Each width's extreme differences both ways, then smaller ones: the
  // decoder takes 16, 8 or 4 differences at a time and the rest one by one.
  const struct {
    int width;
    std::int64_t largest;
  } widths[] = {{1, 127}, {2, 32767}, {4, 2147483647}};
  for (const auto& w : widths) {
    // 129 and 130 four-byte indices: the last differences that fit the
    // decoder's stack buffer, and the first that do not.
    for (const int quantity : {2, 5, 9, 17, 18, 33, 129, 130, 4096 + 40}) {
      // Index 1 already takes the width's largest step, so even a buffer of two indices is coded
      // in the intended width.
      qzPointer<qzIndexBuffer> buffer = new qzIndexBuffer(quantity, qzIndexBuffer::IBT_32);
      // The running value is unsigned because the four-byte steps go past the signed range, where
      // signed addition would be undefined. Unsigned wrap-around is defined and matches how the
      // indices are rebuilt.
      std::uint32_t value = 1000;
      for (int i = 0; i < quantity; ++i) {
        // Of every four positions, one steps up by the largest difference, the next steps down by
        // the same amount, and the other two take smaller steps around zero. For one byte those
        // are i * 7919 % 43 - 21, from -21 to 21.
        const std::int64_t step = i % 4 == 1   ? w.largest
                                  : i % 4 == 2 ? -w.largest
                                               : (i * 7919) % (w.largest / 3 + 1) - w.largest / 6;
        if (i > 0) value += std::uint32_t(step);
        (*buffer)[i] = std::int32_t(value);
      }
      const std::string record = saveAlone(buffer, kCurrent);
      // The first data byte is the width the coder picked. Without this check the round trip could
      // pass while exercising a different decoder.
      ASSERT_EQ(int(indexData(record, *buffer)[0]), w.width) << quantity;
      qzPointer<qz::qzRttiInterface> back = loadAlone(record, kCurrent);
      ASSERT_NE(back, nullptr);
      EXPECT_TRUE(back->Equals(buffer)) << "width " << w.width << ", " << quantity << " indices";
    }
  }
}

TEST(IndexBuffer, RecordsOfEveryVersionAndTheirDamage) {
  BufferRegistry registry;
  qzPointer<qzIndexBuffer> wide = indices({0, 5, 70000});
  qzPointer<qzIndexBuffer> empty = new qzIndexBuffer();
  qzPointer<qzIndexBuffer> shorts = indices({0, 65535});
  // 65535 is the largest index sixteen bits hold, so this conversion succeeds and the one with
  // 70000 is refused.
  ASSERT_TRUE(shorts->ConvertToShort());
  EXPECT_EQ(shorts->GetIndexType(), qzIndexBuffer::IBT_16);
  EXPECT_FALSE(indices({0, 70000})->ConvertToShort());
  for (const qzStreamVersion version : {kCurrent, qzStreamVersion(6, 31), qzStreamVersion(5, 2),
                                        qzStreamVersion(5, 1), qzStreamVersion(4, 1)}) {
    for (qzIndexBuffer* buffer : {wide.get(), empty.get(), shorts.get()}) {
      // Index width is part of equality, it seems from the split here, so the short buffer is
      // compared by its values instead: 65535 must come back as 65535 and not as -1.
      if (version < qzStreamVersion(5, 2) && buffer == shorts.get()) {
        // No type field there: the indices go out widened and come back so.
        qzPointer<qz::qzRttiInterface> back = loadAlone(saveAlone(buffer, version), version);
        ASSERT_NE(back, nullptr);
        auto* widened = static_cast<qzIndexBuffer*>(back.get());
        EXPECT_EQ(widened->GetIndexType(), qzIndexBuffer::IBT_32);
        ASSERT_EQ(widened->GetIndexQuantity(), 2);
        EXPECT_EQ((*widened)[0], 0);
        EXPECT_EQ((*widened)[1], 65535);
        continue;
      }
      const std::string record = saveAlone(buffer, version);
      ASSERT_FALSE(record.empty()) << version.GetMajor() << "." << version.GetMinor();
      qzPointer<qz::qzRttiInterface> back = loadAlone(record, version);
      ASSERT_NE(back, nullptr);
      EXPECT_TRUE(back->Equals(buffer));
    }
  }

  // A width byte of 3, and quantities that do not fit what is left.
  std::string record = saveAlone(wide, kCurrent);
  // The data ends the record, so the width byte is found from the back: one width byte, the first
  // index and two differences of four bytes make 13. The step from 5 to 70000 is what forces four
  // bytes, and the assertion after this guards the offset.
  const std::size_t widthAt = record.size() - (1 + 4 + 2 * 4);
  ASSERT_EQ(record[widthAt], 4);
  std::string badWidth = record;
  badWidth[widthAt] = 3;
  bool error = false;
  EXPECT_EQ(loadAlone(badWidth, kCurrent, &error), nullptr);
  EXPECT_TRUE(error);
  // A quantity of 4 asks for just one difference more than the record has. The two large values
  // would ask for gigabytes if the count were believed before being compared with the bytes left,
  // and -1 tests the sign.
  for (const std::int32_t quantity : {4, 1 << 30, 2147483647, -1}) {
    std::string bad = record;
    // The quantity and the type, four bytes each, come right before the width byte.
    std::memcpy(&bad[widthAt - 8], &quantity, 4);
    EXPECT_EQ(loadAlone(bad, kCurrent), nullptr) << quantity;
  }
}

TEST(IndexBuffer, ResizeAndSwap) {
  qzPointer<qzIndexBuffer> buffer = indices({4, 5, 6});
  // Growing keeps the old indices and fills the new ones with 0; shrinking drops the tail.
  ASSERT_TRUE(buffer->resizeIndexBuffer(5));
  EXPECT_EQ((*buffer)[2], 6);
  EXPECT_EQ((*buffer)[4], 0);
  ASSERT_TRUE(buffer->resizeIndexBuffer(2));
  EXPECT_EQ(buffer->GetIndexQuantity(), 2);
  qzPointer<qzIndexBuffer> other = indices({9});
  EXPECT_TRUE(buffer->swapIndexBuffer(*other));
  EXPECT_EQ(buffer->GetIndexQuantity(), 1);
  // An index type outside the known ones has size 0 instead of being treated as 16 or 32 bits.
  qzIndexBuffer unknown(0, qzIndexBuffer::IndexBufferType(2));
  EXPECT_EQ(unknown.GetIndexSizeByte(), 0);
}

// Besides positions and normals the layout holds one texture coordinate pair and a user integer in
// set 1, with set 0 left empty. That integer is what separates record versions before and after
// 5.2.
qz::qzAttributes positionsAndNormals() {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  layout.SetTCoordChannels(0, 2);
  layout.SetUserIntChannels(1, 1);
  return layout;
}

qzPointer<qzVertexBuffer> sampleVertices(int quantity) {
  qzPointer<qzVertexBuffer> buffer = new qzVertexBuffer(positionsAndNormals(), quantity);
  for (int i = 0; i < quantity; ++i) {
    // Vertex i sits at (i, 2i, -i), so a later check can tell from the position alone which vertex
    // it has: number 9 is (9, 18, -9).
    buffer->Position3(i) = V(float(i), float(2 * i), float(-i));
    buffer->Normal3(i) = V(0, 0, 1);
    buffer->TCoord2(0, i) = Wm4::Vector2<float>(0.5f, float(i));
  }
  return buffer;
}

TEST(VertexBuffer, RecordsOfEveryVersionAnnounceTheirSize) {
  BufferRegistry registry;
  qzPointer<qzVertexBuffer> buffer = sampleVertices(10);
  for (const qzStreamVersion version : {kCurrent, qzStreamVersion(5, 2), qzStreamVersion(5, 1),
                                        qzStreamVersion(4, 4), qzStreamVersion(4, 3)}) {
    SCOPED_TRACE(std::to_string(version.GetMajor()) + "." + std::to_string(version.GetMinor()));
    const std::string record = saveAlone(buffer, version);
    ASSERT_FALSE(record.empty());
    qzPointer<qz::qzRttiInterface> back = loadAlone(record, version);
    ASSERT_NE(back, nullptr);
    auto* loaded = static_cast<qzVertexBuffer*>(back.get());
    // The vertex size and the byte count survive in each version, even in those that cannot name
    // the user integers: the bytes are kept while the layout loses that set. Full equality is
    // therefore asked from 5.2 on.
    EXPECT_EQ(loaded->GetVertexSizeByte(), buffer->GetVertexSizeByte());
    EXPECT_EQ(loaded->GetChannelQuantityByte(), buffer->GetChannelQuantityByte());
    EXPECT_EQ(loaded->GetAttributes().GetUserIntChannels(1), version >= qzStreamVersion(5, 2) ? 1 : 0);
    if (version >= qzStreamVersion(5, 2)) {
      EXPECT_TRUE(loaded->Equals(buffer));
    }
    EXPECT_EQ(loaded->Position3(9), V(9, 18, -9));
  }
  // Up to 5.1 the sizes are stored in 4-byte words.
  qzPointer<qzVertexBuffer> small = new qzVertexBuffer(qz::qzAttributes(), 0);
  qz::qzAttributes three;
  three.SetPositionChannels(3);
  small = new qzVertexBuffer(three, 10);
  const std::string old = saveAlone(small, qzStreamVersion(5, 1));
  // Three consecutive integers are searched for: 3 words per vertex, 10 vertices and 30 words in
  // all (0x1e). Stored in bytes they would read 12, 10 and 120.
  const std::size_t sizes = old.find(std::string("\x03\x00\x00\x00\x0a\x00\x00\x00\x1e\x00\x00\x00", 12));
  EXPECT_NE(sizes, std::string::npos);
}

TEST(VertexBuffer, LoadRefusesSizesTheAccessorsCannotTrust) {
  BufferRegistry registry;
  qzPointer<qzVertexBuffer> buffer = sampleVertices(4);
  const std::string record = saveAlone(buffer, kCurrent);
  const int stride = buffer->GetVertexSizeByte();
  // The three sizes are found by searching for the vertex size, since the layout before them
  // varies in length. Vertex size, quantity and byte count then follow each other, four bytes
  // apart.
  const std::size_t sizesAt = record.find(std::string(reinterpret_cast<const char*>(&stride), 4));
  ASSERT_NE(sizesAt, std::string::npos);
  const struct {
    std::int32_t size, quantity, bytes;
    const char* what;
  } cases[] = {{stride, 4, stride * 4 + 4, "channel bytes past the records"},
               {stride, 5, stride * 4, "channel bytes short of the records"},
               {stride - 4, 4, (stride - 4) * 4, "a vertex smaller than the layout"},
               {-stride, -4, stride * 4, "negative sizes"},
               {stride, 1 << 24, stride << 24, "more bytes than the stream holds"}};
  // Each row breaks one rule while the rest agrees. The negative sizes multiply to the right
  // positive byte count, so a check of the product alone would accept them, and the last row is
  // consistent in itself but larger than the stream.
  for (const auto& c : cases) {
    std::string bad = record;
    std::memcpy(&bad[sizesAt], &c.size, 4);
    std::memcpy(&bad[sizesAt + 4], &c.quantity, 4);
    std::memcpy(&bad[sizesAt + 8], &c.bytes, 4);
    bool error = false;
    EXPECT_EQ(loadAlone(bad, kCurrent, &error), nullptr) << c.what;
    EXPECT_TRUE(error) << c.what;
  }

  // Up to 5.1 the sizes count 4-byte words: the largest of them multiply
  // past 64 bits, and are refused without overflowing on the way.
  const qzStreamVersion words(5, 1);
  std::string old = saveAlone(buffer, words);
  // In words the vertex size is stride / 4, and four such vertices take stride words, so the last
  // number equals the byte stride by coincidence of the count.
  const std::int32_t wordSizes[3] = {stride / 4, 4, stride};
  const std::size_t wordsAt = old.find(std::string(reinterpret_cast<const char*>(wordSizes), sizeof(wordSizes)));
  ASSERT_NE(wordsAt, std::string::npos);
  const std::int32_t huge[3] = {0x7FFFFFFF, 0x7FFFFFFF, 1};
  std::memcpy(&old[wordsAt], huge, sizeof(huge));
  bool error = false;
  EXPECT_EQ(loadAlone(old, words, &error), nullptr);
  EXPECT_TRUE(error);
}

TEST(VertexBuffer, ALayoutOfVeryManyEmptySetsReadsBackInLinearTime) {
  // Empty sets take no bytes of the vertex, so only the record's length
  // bounds their number: reading them one rebuild at a time would be
  // quadratic in it.
  BufferRegistry registry;
  qz::qzAttributes layout = positionsAndNormals();
  // Setting the last set to 0 channels makes the layout count 2^18 colour sets without adding a
  // byte to the vertex.
  layout.SetColorChannels((1 << 18) - 1, 0);
  qzPointer<qzVertexBuffer> buffer = new qzVertexBuffer(layout, 2);
  const std::string record = saveAlone(buffer, kCurrent);
  qzPointer<qz::qzRttiInterface> back = loadAlone(record, kCurrent);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(static_cast<qzVertexBuffer*>(back.get())->GetAttributes().GetMaxColors(), 1 << 18);
  EXPECT_TRUE(back->Equals(buffer));
}

TEST(VertexBuffer, ConversionsAndEditing) {
  qzPointer<qzVertexBuffer> buffer = sampleVertices(3);
  qz::qzAttributes target;
  target.SetPositionChannels(4);
  target.SetColorChannels(0, 4);
  int bytes = 0;
  std::byte* array = nullptr;
  // The target vertex is four position floats and one colour packed into a word, 20 bytes, so
  // three vertices take 60. The array is handed to the caller, who frees it with delete[].
  buffer->BuildCompatibleArray(target, true, bytes, array);
  ASSERT_EQ(bytes, 3 * 5 * 4);
  float first[5];
  // Offset 20 is the start of vertex 1. The packed colour is read through memcpy because its slot
  // holds integer bits, not a float value.
  std::memcpy(first, array + 20, sizeof(first));
  EXPECT_EQ(first[0], 1.0f);
  EXPECT_EQ(first[3], 1.0f);  // w padded with 1
  std::uint32_t packed;
  std::memcpy(&packed, &first[4], 4);
  EXPECT_EQ(packed, 0xFFFFFFFFu);  // an absent colour is opaque white
  delete[] array;

  qz::qzGenericTransformation<float> scale;
  scale.SetUniformScale(2.0f);
  scale.SetTranslate(V(1, 0, 0));
  buffer->BakeFromTransformation(scale);
  // Scale first, then the move: (1, 2, -1) becomes (2, 4, -2) and then (3, 4, -2). The normal
  // keeps its length of 1 in spite of the scale.
  EXPECT_EQ(buffer->Position3(1), V(3, 4, -2));
  EXPECT_NEAR(buffer->Normal3(1).Length(), 1.0f, 1e-6f);

  // Growing keeps the existing vertices and zeroes the added ones. The tuple accessors answer null
  // for an index outside the buffer and for a group the layout lacks, so a caller can test the
  // pointer.
  buffer->resizeVertexBuffer(5);
  EXPECT_EQ(buffer->Position3(1), V(3, 4, -2));
  EXPECT_EQ(buffer->Position3(4), V(0, 0, 0));
  EXPECT_EQ(buffer->PositionTuple(5), nullptr);
  EXPECT_EQ(buffer->PositionTuple(-1), nullptr);
  EXPECT_EQ(buffer->ColorTuple(0, 0), nullptr);

  // Vertex copies take the groups both layouts hold.
  qz::qzAttributes narrow;
  narrow.SetPositionChannels(2);
  qzPointer<qzVertexBuffer> flat = new qzVertexBuffer(narrow, 2);
  // A buffer that already has a format refuses a new one, since its vertices are laid out by the
  // old.
  EXPECT_FALSE(flat->setVertexFormat(positionsAndNormals(), 2));
  // Vertex 1 of the source goes to slot 0, cut to the two position channels the target has. The
  // two refusals below are a source index and a target index one past the end.
  EXPECT_TRUE(flat->copyVertex(buffer, 1, 0));
  EXPECT_EQ(flat->Position2(0), Wm4::Vector2<float>(3, 4));
  EXPECT_FALSE(flat->copyVertex(buffer, 5, 0));
  EXPECT_FALSE(flat->copyVertex(buffer, 0, 2));
  // The swap exchanges the format and the count as well as the data. Swapping back matters,
  // because the comparison after this needs the five-vertex buffer in its old place.
  EXPECT_TRUE(flat->swapVertexBuffer(*buffer));
  EXPECT_EQ(flat->GetVertexQuantity(), 5);
  EXPECT_TRUE(flat->swapVertexBuffer(*buffer));

  // The copy has its own data, so editing it leaves the source alone. Equality allows a small
  // difference: 0.00005 passes, 0.001 more does not.
  qzPointer<qzVertexBuffer> near = new qzVertexBuffer(buffer.get());
  near->Position3(0)[0] += 0.00005f;
  EXPECT_TRUE(near->Equals(buffer));
  near->Position3(0)[0] += 0.001f;
  EXPECT_FALSE(near->Equals(buffer));
}

TEST(VertexBuffer, ArraysBeyondTheIntByteCountAreRefusedWhole) {
  // One vertex of positions and colours per sample of six maps of 4096 x
  // 4096: 2.4 GB, which the int byte count wraps to a negative size.
  qz::qzAttributes wide;
  wide.SetPositionChannels(3);
  wide.SetColorChannels(0, 3);
  // 100663296 vertices of 24 bytes are 2415919104 bytes, above the int limit of 2147483647. The
  // vertex count itself still fits an int, so only the product overflows.
  const int huge = 6 * 4096 * 4096;
  LogCapture log;

  qzPointer<qzVertexBuffer> made = new qzVertexBuffer(wide, huge);
  EXPECT_EQ(made->GetVertexQuantity(), 0);
  EXPECT_EQ(made->GetChannelQuantityByte(), 0);
  EXPECT_EQ(made->getDataByte(), nullptr);
  EXPECT_TRUE(log.has(qz::WARNING, "geometry", "100663296 vertices of 24 bytes do not fit one buffer"));

  // A refused resize or format leaves the buffer as it was.
  qzPointer<qzVertexBuffer> kept = sampleVertices(3);
  // Vertex 2 is read back afterwards to show that the old array is still there and not just the
  // old count.
  kept->resizeVertexBuffer(huge);
  EXPECT_EQ(kept->GetVertexQuantity(), 3);
  EXPECT_EQ(kept->GetChannelQuantityByte(), 3 * kept->GetVertexSizeByte());
  EXPECT_EQ(kept->Position3(2), V(2, 4, -2));
  qzPointer<qzVertexBuffer> unformatted = new qzVertexBuffer();
  EXPECT_FALSE(unformatted->setVertexFormat(wide, huge));
  EXPECT_EQ(unformatted->GetVertexSizeByte(), 0);
  EXPECT_TRUE(unformatted->setVertexFormat(wide, 2));
  EXPECT_EQ(unformatted->GetChannelQuantityByte(), 48);

  // An adopted array: refused past the byte count (kept by the caller),
  // taken with its count and sizes otherwise.
  std::unique_ptr<std::byte[]> adopted(new std::byte[24]());
  // The raw address is kept to show that adopting takes over this very array without copying it.
  // Ownership moves only on success: the refused call must leave the pointer with the caller, and
  // the accepted one empties it.
  const std::byte* given = adopted.get();
  EXPECT_FALSE(unformatted->adoptVertexArray(adopted, huge));
  ASSERT_NE(adopted, nullptr);
  EXPECT_EQ(unformatted->GetChannelQuantityByte(), 48);
  ASSERT_TRUE(unformatted->adoptVertexArray(adopted, 1));
  EXPECT_EQ(adopted, nullptr);
  EXPECT_EQ(unformatted->getDataByte(), given);
  EXPECT_EQ(unformatted->GetVertexQuantity(), 1);
  EXPECT_EQ(unformatted->GetChannelQuantityByte(), 24);
  std::unique_ptr<std::byte[]> nothing;
  EXPECT_FALSE(unformatted->adoptVertexArray(nothing, 1));
  EXPECT_EQ(unformatted->GetVertexQuantity(), 1);

  // A count set by hand: the format copied has no vertex, and no array
  // that the byte count could not announce is built.
  kept->SetVertexQuantity(huge);
  qzPointer<qzVertexBuffer> copy = new qzVertexBuffer();
  kept->copyVertexFormat(*copy);
  EXPECT_EQ(copy->GetVertexQuantity(), 0);
  EXPECT_EQ(copy->GetChannelQuantityByte(), 0);
  kept->SetVertexQuantity(3);
  qzPointer<qzVertexBuffer> none = new qzVertexBuffer();
  none->SetVertexQuantity(huge);
  // Starting from 7 shows that the refusal writes 0 and does not merely leave the value alone.
  int bytes = 7;
  std::byte* array = nullptr;
  none->BuildCompatibleArray(wide, false, bytes, array);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(array, nullptr);
}

TEST(IndexBuffer, SizesOfOverAGigaIndexAreCountedWide) {
  // 2^30 32-bit indices, counted by hand (no array): 4 GB.
  qzIndexBuffer buffer;
  // 2^30 indices of four bytes are 2^32 bytes, which would wrap to 0 in 32 bits. The 64-bit size
  // is exact, while the 32-bit one stops at its largest value.
  buffer.SetIndexQuantity(1 << 30);
  EXPECT_EQ(buffer.GetByteSize(), std::uint64_t(4) << 30);
  EXPECT_EQ(buffer.getCPUSize(), 0xFFFFFFFFu);
  // The background load reads back as many bytes as the handler says.
  std::unique_ptr<qz::qzDynamicLoadingResourceHandler> handler(buffer.createHandler());
  EXPECT_EQ(handler->mCPUSize, std::uint64_t(4) << 30);
  // The stream's int measure cannot hold the record: the save is refused.
  qz::qzBaseStream measure;
  measure.SetVersion(qzStreamVersion(6, 31));
  EXPECT_EQ(buffer.GetDiskUsed(measure), -1);
  // The count is put back because there is no array behind it.
  buffer.SetIndexQuantity(0);
}

/// A scene file of a node with one leaf carrying both buffers, in a
/// private temporary folder.
class SceneFile {
public:
  SceneFile() {
    // The pattern is a writable array because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/qzBufferTest.XXXXXX";
    mFolder = ::mkdtemp(pattern);
    mPath = mFolder + "/scene.qeb";
  }
  // The file goes first, since rmdir refuses a folder that is not empty.
  ~SceneFile() {
    ::unlink(mPath.c_str());
    ::rmdir(mFolder.c_str());
  }
  // The function returns nothing so that the fatal assertion inside it compiles. A failure ends
  // this call and not the test that made it.
  void save(qz::qzRttiInterface* root) {
    std::ofstream out(mPath, std::ios::binary);
    qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
    DeviceStream stream;
    stream.SetVersion(kCurrent);
    // The buffers saved learn where their data now lies, as with the file
    // stream.
    stream.setFilenameToLoad(mPath);
    stream.InsertTopLevel(root);
    ASSERT_TRUE(stream.Save(device, mPath, false));
  }
  /// The loaded root, or null.
  qzPointer<qz::qzNode> load(const std::string& path) {
    std::ifstream in(mPath, std::ios::binary);
    qz::qzIoDeviceStdStreamProxy device(&in, nullptr);
    DeviceStream stream;
    if (!stream.Load(device, path)) return nullptr;
    return dynamic_cast<qz::qzNode*>(stream.GetObjectAt(0));
  }
  qzPointer<qz::qzNode> load() { return load(mPath); }
  void truncate(off_t size) { ASSERT_EQ(::truncate(mPath.c_str(), size), 0); }
  void remove() { ::unlink(mPath.c_str()); }

private:
  std::string mFolder;
  std::string mPath;
};

struct Scene {
  // Both nodes exist by the time this body runs, as member initialisers come first. The indices
  // stay between 0 and 99 and so point at the 100 vertices.
  Scene() {
    leaf->mVertices = sampleVertices(100);
    leaf->mIndices = new qzIndexBuffer(300, qzIndexBuffer::IBT_32);
    for (int i = 0; i < 300; ++i) (*leaf->mIndices)[i] = (i * 7) % 100;
    root->attachChild(leaf);
  }
  qzPointer<qz::qzNode> root = new qz::qzNode();
  qzPointer<TestLeaf> leaf = new TestLeaf();
};

// Accepts a null root, so the result of a failed load can be passed straight in and caught by one
// null check.
TestLeaf* leafOf(qz::qzNode* root) { return root ? dynamic_cast<TestLeaf*>(root->getChild(0)) : nullptr; }

TEST(BufferLazyLoad, DataLeftInTheFileLoadsLaterEqualToAnEagerLoad) {
  BufferRegistry registry;
  Scene scene;
  SceneFile file;
  file.save(scene.root);
  qzPointer<qz::qzNode> eager = file.load();
  ASSERT_NE(leafOf(eager), nullptr);
  ASSERT_TRUE(leafOf(eager)->mVertices->isCPUResident());

  // With the policy off, loading leaves the buffers' data in the file. The eager copy above was
  // loaded before the switch and serves as the reference.
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzVertexBuffer::TYPE, false);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzIndexBuffer::TYPE, false);
  qzPointer<qz::qzNode> lazy = file.load();
  TestLeaf* leaf = leafOf(lazy);
  ASSERT_NE(leaf, nullptr);
  EXPECT_FALSE(leaf->mVertices->isCPUResident());
  EXPECT_FALSE(leaf->mIndices->isCPUResident());

  // Saving a buffer whose data is in the file writes it and leaves it there,
  // also when the loader controls it.
  leaf->mVertices->setResourceState(qz::qzDynamicLoadingResource::DRS_CONTROLLED);
  SceneFile copy;
  copy.save(lazy);
  leaf->mVertices->setResourceState(qz::qzDynamicLoadingResource::DRS_UNDEFINED);
  EXPECT_FALSE(leaf->mVertices->isCPUResident());
  EXPECT_FALSE(leaf->mIndices->isCPUResident());
  // The policies go back on so that the copy is read completely and its data can be compared at
  // once.
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzVertexBuffer::TYPE, true);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzIndexBuffer::TYPE, true);
  qzPointer<qz::qzNode> reloaded = copy.load();
  ASSERT_NE(leafOf(reloaded), nullptr);
  EXPECT_TRUE(leafOf(reloaded)->mIndices->Equals(scene.leaf->mIndices));
  EXPECT_TRUE(leafOf(reloaded)->mVertices->Equals(scene.leaf->mVertices));

  // A worker, driven by the controller over a request client.
  TestEngine engine;
  // This client is allocated with new because the controller takes ownership and deletes it; a
  // client on the stack would be destroyed twice.
  auto* client = new TestCoreClient();
  client->add(7, leaf);
  {
    qz::qzResourceController controller(&engine, 2);
    controller.startProcessing({client});
    EXPECT_EQ(client->producerCount(), 1u);
    // The update is called inside the polled condition so that the controller keeps advancing
    // while the test waits. Both buffers have to be resident, as they are separate requests.
    ASSERT_TRUE(waitUntil([&] {
      controller.updateController(nullptr);
      return leaf->mVertices->isCPUResident() && leaf->mIndices->isCPUResident();
    }));
    // The bit must be set on the leaf and also on its parent: a finished load has to be noticed
    // from the root.
    EXPECT_EQ(leaf->getDirtinessFlags() & 0x1000u, 0x1000u);  // marked for a redraw
    EXPECT_EQ(lazy->getDirtinessFlags() & 0x1000u, 0x1000u);
    EXPECT_TRUE(leaf->mVertices->Equals(leafOf(eager)->mVertices));
    EXPECT_TRUE(leaf->mIndices->Equals(leafOf(eager)->mIndices));
    // The counts are those of the scheduler's last pass.
    EXPECT_TRUE(waitUntil([&] {
      controller.updateController(nullptr);
      return !controller.isWorking();
    }));
  }
  // The controller deleted its client.
}

TEST(BufferLazyLoad, AMissingOrShortFileLeavesTheDataAbsent) {
  BufferRegistry registry;
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzVertexBuffer::TYPE, false);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzIndexBuffer::TYPE, false);
  Scene scene;
  SceneFile file;
  file.save(scene.root);
  // Loads on the calling thread and returns the result code, so the failures below need no
  // waiting.
  const auto readBack = [](qz::qzDynamicLoadingResource* resource) {
    qz::qzRendererInterface::LoadCPUData(resource);
    return resource->getLastLoadReturnCode();
  };

  qzPointer<qz::qzNode> lazy = file.load();
  TestLeaf* leaf = leafOf(lazy);
  ASSERT_NE(leaf, nullptr);
  // The index data alone takes 1 + 4 + 299 = 304 bytes, so a file of 200 bytes, or none, cannot
  // hold it. The scene was loaded before the cut, so the buffers still expect their data at the
  // old place.
  file.truncate(std::ifstream("/dev/null").good() ? 200 : 0);
  EXPECT_EQ(readBack(leaf->mIndices), Handler::RET_FILE_ERROR);
  EXPECT_EQ(readBack(leaf->mVertices), Handler::RET_FILE_ERROR);
  EXPECT_FALSE(leaf->mIndices->isCPUResident());
  // What cannot be read cannot be saved.
  SceneFile copy;
  {
    std::ostringstream sink;
    qz::qzIoDeviceStdStreamProxy device(nullptr, &sink);
    DeviceStream stream;
    stream.SetVersion(kCurrent);
    stream.InsertTopLevel(lazy);
    // The save must report failure instead of writing a record with its data left out.
    EXPECT_FALSE(stream.Save(device, "copy.qeb", false));
  }
  file.remove();
  EXPECT_EQ(readBack(leaf->mIndices), Handler::RET_FILE_ERROR);

  file.save(scene.root);
  qzPointer<qz::qzNode> unnamed = file.load("");
  ASSERT_NE(leafOf(unnamed), nullptr);
  // Without a file path the data is read at once.
  EXPECT_TRUE(leafOf(unnamed)->mVertices->isCPUResident());
  qzPointer<qzIndexBuffer> alone = new qzIndexBuffer();
  // A buffer with a count but no file to read from gets a code of its own, so it can be told from
  // a file that is missing or short.
  alone->SetIndexQuantity(3);
  EXPECT_EQ(readBack(alone), Handler::RET_NO_FILE);
}

// A tool that makes a mesh's data resident for its work and then replaces
// the mesh's buffer must not free the data of a buffer that is gone.
TEST(BufferLazyLoad, ReplacingALoadedBufferLeavesNoGuardOnIt) {
  BufferRegistry registry;
  qzPointer<qz::qzNode> root = new qz::qzNode();
  root->attachChild(new qz::qzGeometry(sampleVertices(3), indices({0, 1, 2})));
  SceneFile file;
  file.save(root);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzVertexBuffer::TYPE, false);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzIndexBuffer::TYPE, false);
  qzPointer<qz::qzNode> lazy = file.load();
  ASSERT_NE(lazy, nullptr);
  auto* mesh = dynamic_cast<qz::qzGeometry*>(lazy->getChild(0));
  ASSERT_NE(mesh, nullptr);
  ASSERT_FALSE(mesh->getVertexBuffer()->isCPUResident());
  const qzPointer<qz::qzGeometry> reference(new qz::qzGeometry(sampleVertices(3), indices({0, 1, 2})));
  // The call needs the mesh's data, so it loads it, and it then gives the mesh a new vertex buffer
  // with colours. The checks after it would touch freed data if the old buffer's release reached
  // the new one.
  qz::qzMeshUtils::ComputeError(*mesh, *reference);
  ASSERT_NE(mesh->getVertexBuffer(), nullptr);
  EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 3);
  // The sample vertices have no colours, so finding colour set 0 proves that the buffer was
  // replaced.
  EXPECT_TRUE(mesh->getVertexBuffer()->GetAttributes().HasColor(0));
  EXPECT_EQ(mesh->getVertexBuffer()->Position3(1), reference->getVertexBuffer()->Position3(1));
}

TEST(ResourceControllers, StatisticsUsersAndTheSynchronousController) {
  BufferRegistry registry;
  TestEngine engine;
  qzPointer<TestLeaf> leaf = new TestLeaf();
  leaf->mVertices = sampleVertices(2);
  {
    qz::qzResourceController controller(&engine, 1);
    controller.updateController(nullptr);
    // Statistics stay empty until the collector asks for details; the text is refreshed by the
    // next update, not by the change of level.
    EXPECT_EQ(controller.getStats(), "");
    engine.mStats.setInfoLevel(qz::qzStatisticsCollector::LEVEL_DETAILS);
    controller.updateController(nullptr);
    EXPECT_EQ(controller.getStats(),
              "Pending Requests : 0\nWT  Requests : 0\nFinalize Requests : 0\nDeferred Requests : 0\n");
    EXPECT_EQ(controller.getMaxFinalizeRequestDurationPerFrame(), 10u);
    leaf->mVertices->setResourceState(qz::qzDynamicLoadingResource::DRS_CONTROLLED);
    // The controller was not given a client here, and the buffer keeps the state that was set by
    // hand.
    controller.setResourceUncontrolled(leaf->mVertices);
    EXPECT_EQ(leaf->mVertices->getResourceState(), qz::qzDynamicLoadingResource::DRS_CONTROLLED);
  }

  // No controller takes this client over, so it can live on the stack.
  TestCoreClient client;
  client.add(1, leaf);
  const std::uint64_t id = leaf->mVertices->getResourceID();
  EXPECT_EQ(client.getDynamicResourceFromID(id, false), leaf->mVertices.get());
  client.forget(1);
  // The flags are cleared after forgetting the leaf, so a lookup that still marked it dirty would
  // show.
  leaf->Clean_Flags();
  EXPECT_EQ(client.getDynamicResourceFromID(id, true), nullptr);
  EXPECT_EQ(leaf->getDirtinessFlags(), 0u);
  // Removal is idempotent: an ID that was not registered, or whose leaf is already forgotten, also
  // answers true.
  EXPECT_TRUE(client.removeDynamicResourceFromID(999, 1));
  EXPECT_TRUE(client.removeDynamicResourceFromID(id, 1));
  // Both flags start as the opposite of what is expected, which proves that the call writes them.
  // The request to build is reported once and is gone on the second query.
  bool build = false, update = true;
  client.schedulingthread_getClientStatus(build, update);
  EXPECT_TRUE(build);
  EXPECT_FALSE(update);
  client.schedulingthread_getClientStatus(build, update);
  EXPECT_FALSE(build);

  // The synchronous controller reads the visible renderables' data.
  qzPointer<TestLeaf> visible = new TestLeaf();
  visible->mIndices = new qzIndexBuffer();
  Scene scene;
  SceneFile file;
  file.save(scene.root);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzIndexBuffer::TYPE, false);
  qzPointer<qz::qzNode> lazy = file.load();
  ASSERT_NE(leafOf(lazy), nullptr);
  ASSERT_FALSE(leafOf(lazy)->mIndices->isCPUResident());
  engine.mProducer.mVisible = {leafOf(lazy)};
  qz::qzBasicResourceController basic(&engine);
  // One update is enough here and nothing is polled, because this controller reads the data within
  // the call.
  basic.updateController(nullptr);
  EXPECT_TRUE(leafOf(lazy)->mIndices->Equals(scene.leaf->mIndices));
  EXPECT_EQ(lazy->getDirtinessFlags() & 0x1000u, 0x1000u);
}

} // namespace
} // namespace qztest
