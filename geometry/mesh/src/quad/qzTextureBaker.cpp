// Texel-exact baking: each texel that a low triangle touches in texture
// space is clipped against the triangle, sampled in proportion to the part
// covered (at random points of that part, by the fan of the clipped
// polygon), and each sample casts a ray along the interpolated low normal
// to the high surface. A texel's value is the coverage-weighted mean of its
// samples; missed samples count as zero.

#include <qzMeshLib/qzTextureBaker.h>

#include "core/qzRandomDraw.h"
#include "processing/qzTriangleList.h"
#include "quad/qzBakerVertexAccess.h"
#include "quad/qzTexelCoverage.h"

#include <qzMeshLib/SafeNormalize.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzCommonAddOns/qzQBVH.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Matrix3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using tVector2f = Wm4::Vector2<float>;
using tVector3f = Wm4::Vector3<float>;

// Sums and weights live here across bakes: each bakeCurrentMesh adds to them, and finalizeTexture
// turns them into the image.
struct qzTextureBaker::tBakerState {
  // Row by row, the channels of a texel side by side: weighted sums while baking, means after
  // finalizeTexture.
  std::vector<float> mAccumulation;
  // Coverage summed per texel. Zero marks a texel that no triangle touched, which is what
  // fillEmptySpace looks for.
  std::vector<float> mWeights;
  qz::qzPointer<qz::qzImage> mImage;
  std::uint32_t mChannelCount = 0;
  const qz::qzTriMesh* mHighMesh = nullptr;
  const qz::qzTriMesh* mLowMesh = nullptr;
  std::uint32_t mTexCoordChannel = 0;
  std::uint32_t mWidth = 0;
  std::uint32_t mHeight = 0;
  // Ray reach as a fraction of the low mesh's bounding box diagonal: 0.1 on a diagonal of 10 gives
  // 1.
  float mRayDistanceFactor = 0.1f;
  // Samples per unit of coverage. A whole texel has coverage 2, so 4 means 8 rays there.
  std::uint32_t mSamplesPerTexel = 4;
  tShaderFunction mShader = nullptr;
  tImgData mInputImage;
};

qzTextureBaker::qzTextureBaker(unsigned width, unsigned height, unsigned channels,
                               unsigned texCoordChannel, tShaderFunction shader,
                               const std::string& name)
    : mState(nullptr) {
  // The image counts its pixels in an int.
  const std::uint64_t texels = std::uint64_t(width) * height;
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass this test.
  if (texels > std::uint64_t(std::numeric_limits<int>::max()))
    throw std::length_error("qzTextureBaker: a texture of " + std::to_string(width) + " x " +
                            std::to_string(height) + " texels is larger than an image can be");
  // Held until every allocation has succeeded: a throwing constructor runs
  // no destructor.
  std::unique_ptr<tBakerState> state(new tBakerState);
  tBakerState& s = *state;
  s.mAccumulation.assign(texels * channels, 0.0f);
  s.mWeights.assign(texels, 0.0f);
  s.mChannelCount = channels;
  s.mTexCoordChannel = texCoordChannel;
  s.mWidth = width;
  s.mHeight = height;
  s.mShader = shader;
  // At least three bytes a texel, as the format says, whatever the channels.
  std::unique_ptr<unsigned char[]> pixels(new unsigned char[texels * std::max(3u, channels)]());
  s.mImage =
      new qz::qzImage(qz::qzImage::IT_RGB888, int(width), int(height), pixels.get(), name.c_str());
  // Given up only once the image exists and has taken the block over; had its constructor thrown,
  // the block would still be freed here.
  pixels.release();
  mState = state.release();
}

qzTextureBaker::~qzTextureBaker() { delete mState; }

// Only the pointers are kept, so both meshes must outlive the bakeCurrentMesh call that uses them.
void qzTextureBaker::setCurrentMeshPair(const qz::qzTriMesh* high, const qz::qzTriMesh* low) {
  mState->mHighMesh = high;
  mState->mLowMesh = low;
}

void qzTextureBaker::setInputImageData(const tImgData& image) { mState->mInputImage = image; }

namespace {

/// The tangent frame of a low triangle from its positions and texture points.
void fillTangentFrame(const tVector3f (&p)[3], const tVector2f (&uv)[3],
                      qzTextureBaker::tNativeTriangleData& data) {
  // Solves dp = ds * t + dt * b for the two edges. With dp1 = (1, 0, 0) over ds1 = 0.5 and dp2 =
  // (0, 1, 0) over dt2 = 0.25, det is 0.125, t is (2, 0, 0) and b is (0, 4, 0). t and b keep this
  // length, position per unit of texture; only n is normalised.
  const tVector3f dp1 = p[1] - p[0], dp2 = p[2] - p[0];
  const float ds1 = uv[1][0] - uv[0][0], dt1 = uv[1][1] - uv[0][1];
  const float ds2 = uv[2][0] - uv[0][0], dt2 = uv[2][1] - uv[0][1];
  const float det = dt2 * ds1 - dt1 * ds2;
  tVector3f t, b;
  if (det == 0.0f) {
    const float largest = std::numeric_limits<float>::max();
    t = tVector3f(largest, largest, largest);
    b = t;
  } else {
    t = (dp1 * dt2 - dp2 * dt1) / det;
    b = (dp2 * ds1 - dp1 * ds2) / det;
  }
  tVector3f n = t.Cross(b);
  SafeNormalize(n);
  // t, b and n become the columns, so the frame takes tangent space to the space of the positions
  // and its inverse goes back.
  const Wm4::Matrix3<float> frame(t, b, n, true);
  Wm4::Matrix3<float> inverse = frame.Inverse();
  // A frame of infinite products has a NaN determinant, which the inverse's
  // singularity test does not catch: singular all the same.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(inverse(r, c))) inverse = Wm4::Matrix3<float>(true);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      data.mTangentFrame[r][c] = frame(r, c);
      data.mInverseTangentFrame[r][c] = inverse(r, c);
    }
}

float randomUnit() { return float(qz::impl::randomDraw()) / float(qz::impl::kRandomDrawMax); }

// A buffer object alone is not enough: its storage must be there too.
bool hasData(const qz::qzTriMesh& mesh) {
  const qz::qzVertexBuffer* vertices = mesh.getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = mesh.getIndexBuffer().get();
  return vertices && indices && vertices->getDataByte() && indices->getData();
}

} // namespace

// Adds the current pair to the running sums without clearing them, so several pairs can be baked
// into one texture. finalizeTexture divides those sums in place and therefore belongs after the
// last bake.
void qzTextureBaker::bakeCurrentMesh() {
  tBakerState& s = *mState;
  if (!s.mHighMesh) {
    std::cerr << "error: invalid HD mesh" << std::endl;
    return;
  }
  if (!s.mLowMesh) return;
  const qz::qzTriMesh& high = *s.mHighMesh;
  qz::meshlib::tTriangleList low;
  if (!qz::meshlib::readTriangleList(*s.mLowMesh, "bakeCurrentMesh", low)) return;
  // The bake writes the low normals: the pair is handed in as constant
  // because nothing else of the low mesh changes.
  qz::qzTriMesh& lowMesh = const_cast<qz::qzTriMesh&>(*s.mLowMesh);
  qz::qzVertexBuffer& lowVertices = *lowMesh.getVertexBuffer();
  if (lowVertices.GetAttributes().GetNormalChannels() != 3) {
    std::cerr << "error: LQ mesh has no normals" << std::endl;
    return;
  }
  // Normals supplied by the caller are discarded: they are cleared, then rebuilt from the low
  // geometry, and the rays follow the rebuilt ones. This has already happened when a later check
  // returns early.
  for (std::uint32_t v = 0; v < low.vertices; ++v)
    lowVertices.Normal3(int(v)) = tVector3f(0.0f, 0.0f, 0.0f);
  qz::qzMeshUtils::RecomputeNormals(lowMesh);

  qzBBox lowBox;
  for (std::uint32_t v = 0; v < low.vertices; ++v)
    lowBox.selfUnion(qzBBox(lowVertices.Position3(int(v))));
  // Without vertices the box was never given a point, so its diagonal is not used.
  const float maxDistance =
      low.vertices ? s.mRayDistanceFactor * (lowBox.getMaxPoint() - lowBox.getMinPoint()).Length()
                   : 0.0f;

  if (!hasData(high)) {
    std::cerr << "error : HQ mesh has no data" << std::endl;
    return;
  }
  qzQBVH rays;
  {
    // The binary tree and its builder are needed only until the QBVH has been built from them, so
    // the block frees them before the sampling starts.
    qzGenericBVH binary;
    const qzBVHTriangleContainer triangles(&high);
    qzLinearGenericBVHBuilder builder;
    builder.setMaxPrimitivesPerLeaf(12);
    builder.setPrimitives(triangles);
    builder.build(binary, nullptr, 10);
    rays.buildFromBVH(qzQBVH::eTrianglesEquations, binary, high);
  }
  // clipTexel divides by both sizes, and there would be no texel to write.
  if (s.mWidth == 0 || s.mHeight == 0) return;

  const float w = float(s.mWidth), h = float(s.mHeight);
  const unsigned channels = s.mChannelCount;
  // Room for three values even when the texture has fewer channels, so a shader that writes a full
  // colour stays in bounds; only the first `channels` values are added up.
  std::vector<float> out(std::max(3u, channels));
  tNativeTriangleData data{};
  data.mLowMesh = s.mLowMesh;
  data.mInputImage = &s.mInputImage;
  for (std::uint32_t t = 0; t < low.triangles; ++t) {
    setProgressValue(float(t) / float(low.triangles));
    const int corner[3] = {int(low.corners[3 * t]), int(low.corners[3 * t + 1]),
                           int(low.corners[3 * t + 2])};
    tVector2f uv[3];
    tVector3f p[3], n[3];
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
      uv[k] = qz::meshlib::texturePoint(lowVertices, s.mTexCoordChannel, corner[k]);
      p[k] = lowVertices.Position3(corner[k]);
      n[k] = lowVertices.Normal3(corner[k]);
      finite = finite && std::isfinite(uv[k][0]) && std::isfinite(uv[k][1]);
    }
    // Texel ranges cannot be taken from NaN or infinite coordinates.
    if (!finite) continue;
    // Twice the signed area in texture space. The sign is kept because the barycentric numerators
    // below carry the same one, so mirrored triangles give correct coordinates.
    const float area = (uv[1] - uv[0]).DotPerp(uv[2] - uv[0]);
    if (area == 0.0f) continue;
    fillTangentFrame(p, uv, data);
    data.mTriangle = t;

    // The third point of each call is the opposite corner, which makes the line positive inside
    // for either winding.
    const qz::meshlib::tEdgeLine lines[3] = {qz::meshlib::edgeLine(uv[0], uv[1], uv[2]),
                                             qz::meshlib::edgeLine(uv[1], uv[2], uv[0]),
                                             qz::meshlib::edgeLine(uv[2], uv[0], uv[1])};
    // Coordinates so large that an edge line overflows clip no texel.
    if (!std::all_of(std::begin(lines), std::end(lines), [](const qz::meshlib::tEdgeLine& l) {
          return std::isfinite(l.a) && std::isfinite(l.b) && std::isfinite(l.d);
        }))
      continue;
    const float sMin = std::min({uv[0][0], uv[1][0], uv[2][0]}),
                sMax = std::max({uv[0][0], uv[1][0], uv[2][0]});
    const float tMin = std::min({uv[0][1], uv[1][1], uv[2][1]}),
                tMax = std::max({uv[0][1], uv[1][1], uv[2][1]});
    const unsigned x0 = qz::meshlib::clampedCell(w * sMin, s.mWidth),
                   x1 = qz::meshlib::clampedCell(w * sMax, s.mWidth, 1);
    const unsigned y0 = qz::meshlib::clampedCell(h * tMin, s.mHeight),
                   y1 = qz::meshlib::clampedCell(h * tMax, s.mHeight, 1);
    // Both ends are included. The box also holds texels the triangle misses, and clipTexel rejects
    // those.
    for (unsigned x = x0; x <= x1; ++x)
      for (unsigned y = y0; y <= y1; ++y) {
        qz::meshlib::tTexelPolygon polygon;
        if (!qz::meshlib::clipTexel(x, y, s.mWidth, s.mHeight, lines, polygon)) continue;
        const qz::meshlib::tTexelFan fan = qz::meshlib::fanOf(polygon, s.mWidth, s.mHeight);
        // An overflowing clip: a NaN weight would keep the texel from ever
        // being divided.
        if (!std::isfinite(fan.coverage)) continue;
        const std::size_t texel = std::size_t(y) * s.mWidth + x;
        // A clip that rounding left without area (zero or negative
        // coverage) takes one sample, as any sliver does; a whole texel
        // takes twice the samples per unit.
        const float scaled = float(s.mSamplesPerTexel) * fan.coverage;
        // With 4 samples per texel, coverage 2 gives 8 samples, 0.6 gives 2 (from 2.4) and 0.1
        // gives 1. The cap holds the count at 8 if rounding lifts the coverage above 2.
        const unsigned count =
            scaled >= 1.0f ? unsigned(std::min(scaled, 2.0f * float(s.mSamplesPerTexel))) : 1u;
        // The samples share the coverage equally, two of 0.3 for a coverage of 0.6, so a full set
        // of hits adds up to what mWeights receives.
        const float weight = fan.coverage / float(count);
        for (unsigned sample = 0; sample < count; ++sample) {
          const float r0 = randomUnit();
          float r1 = randomUnit(), r2 = randomUnit();
          // r0 picks the fan triangle by its share of the area: with cumulative shares 0.25 and 1,
          // r0 = 0.6 picks j = 1. The bound on j stops at the last triangle even if rounding
          // leaves its share below r0.
          int j = 0;
          while (j + 1 < fan.triangles && !(r0 <= fan.cumulative[j])) ++j;
          // Folds the unit square onto the triangle, keeping the points uniform: (0.8, 0.7)
          // becomes (0.2, 0.3), which leaves 0.5 for the third corner.
          if (r1 + r2 > 1.0f) {
            r1 = 1.0f - r1;
            r2 = 1.0f - r2;
          }
          const tVector2f q = polygon.corners[0] * r1 + polygon.corners[j + 1] * r2 +
                              polygon.corners[j + 2] * (1.0f - r1 - r2);
          // Barycentric coordinates of q in the whole low triangle, not in the fan triangle it was
          // drawn from; l0 is 1 at uv[0] and l1 is 1 at uv[1].
          const float l0 = (uv[1] - q).DotPerp(uv[2] - q) / area;
          const float l1 = (q - uv[0]).DotPerp(uv[2] - uv[0]) / area;
          const float l2 = 1.0f - l0 - l1;
          data.mU = l0;
          data.mV = l1;
          const tVector3f origin = p[0] * l0 + p[1] * l1 + p[2] * l2;
          tVector3f direction = -(n[0] * l0 + n[1] * l1 + n[2] * l2);
          // Opposed corner normals can cancel out. The sample then has no direction and counts as
          // a miss.
          if (SafeNormalize(direction) == 0.0f) continue;
          float distance = maxDistance;
          tVector2f barycentrics;
          unsigned hit = 0xFFFFFFFFu;
          if (!rays.intersectRaySymmetric(origin, direction, distance, barycentrics, hit)) continue;
          // Cleared for each hit, so a channel the shader leaves alone adds zero and not the
          // previous sample's value.
          std::fill(out.begin(), out.end(), 0.0f);
          s.mShader(high, hit, barycentrics[0], barycentrics[1], data, channels, out.data());
          for (unsigned c = 0; c < channels; ++c)
            s.mAccumulation[texel * channels + c] += weight * out[c];
        }
        // Added once per triangle and texel, even if every ray missed: such a texel turns dark but
        // does not count as empty.
        s.mWeights[texel] += fan.coverage;
      }
  }
}

// channelMap, when given, holds one entry per channel: a source channel counted from 1, negative
// to invert it. {3, 2, -1} swaps the first and third channels and stores the old first one as 1 -
// value.
void qzTextureBaker::finalizeTexture(bool fillEmpty, const int* channelMap) {
  tBakerState& s = *mState;
  const unsigned channels = s.mChannelCount;
  const std::size_t texels = s.mWeights.size();
  // The mapping may read a channel it has already replaced, so each texel is put together here and
  // copied back whole.
  std::vector<float> mapped(channels);
  for (std::size_t i = 0; i < texels; ++i) {
    float* values = s.mAccumulation.data() + i * channels;
    const float weight = s.mWeights[i];
    for (unsigned j = 0; j < channels; ++j) {
      long long source = j;
      bool inverted = false;
      if (channelMap) {
        // Entry 0 names no channel: source -1 reads as 0.
        source = std::llabs((long long)channelMap[j]) - 1;
        inverted = channelMap[j] < 0;
      }
      float value = source >= 0 && source < (long long)channels ? values[source] : 0.0f;
      // Untouched texels are neither divided nor inverted. They stay 0, which fillEmptySpace
      // relies on when it adds neighbours onto them.
      if (weight > 0.0f) {
        value /= weight;
        if (inverted) value = 1.0f - value;
      }
      mapped[j] = value;
    }
    std::copy(mapped.begin(), mapped.end(), values);
  }
  if (fillEmpty) fillEmptySpace();
  unsigned char* pixels = s.mImage->GetData();
  for (std::size_t k = 0; k < s.mAccumulation.size(); ++k) {
    const float scaled = 256.0f * s.mAccumulation[k];
    // 0.5 becomes 128, and 1 would become 256, so it is capped to land on 255. The negated test
    // sends NaN to 0 along with the negatives.
    pixels[k] = !(scaled > 0.0f) ? 0 : (unsigned char)(std::min(255.99998f, scaled));
  }
}

// Grows the baked area outwards ring by ring. level is 0 for baked texels, otherwise the pass that
// fills the texel, and each new texel becomes the weighted mean of neighbours from earlier passes.
void qzTextureBaker::fillEmptySpace() {
  tBakerState& s = *mState;
  const long long width = s.mWidth, height = s.mHeight, texels = width * height;
  const unsigned channels = s.mChannelCount;
  constexpr int kNoLevel = -1;
  std::vector<int> level(std::size_t(texels), kNoLevel);
  for (long long i = 0; i < texels; ++i)
    if (s.mWeights[std::size_t(i)] > 0.0f) level[std::size_t(i)] = 0;

  // Neighbours of texel i in visiting order: left, right, up, up-left,
  // up-right, down, down-left, down-right; -1 outside the image.
  struct tNeighbour {
    long long dx, dy;
    bool straight;
  };
  static constexpr tNeighbour kNeighbours[8] = {{-1, 0, true},   {1, 0, true},   {0, -1, true},
                                                {-1, -1, false}, {1, -1, false}, {0, 1, true},
                                                {-1, 1, false},  {1, 1, false}};
  const auto neighbour = [&](long long i, const tNeighbour& d) -> long long {
    const long long x = i % width + d.dx, y = i / width + d.dy;
    // x and y are tested separately, so the left neighbour of column 0 is outside and not the end
    // of the row above.
    return x < 0 || x >= width || y < 0 || y >= height ? -1 : y * width + x;
  };

  std::vector<long long> list;
  // The first ring: empty texels with a baked texel directly beside, above or below them. One that
  // touches only diagonally waits for a later pass.
  for (long long i = 0; i < texels; ++i) {
    if (level[std::size_t(i)] != kNoLevel) continue;
    for (const tNeighbour& d : kNeighbours) {
      if (!d.straight) continue;
      const long long n = neighbour(i, d);
      if (n >= 0 && level[std::size_t(n)] == 0) {
        level[std::size_t(i)] = 1;
        list.push_back(i);
        break;
      }
    }
  }
  std::vector<long long> next;
  // Stops when a pass reaches nothing new. If nothing was baked the list starts empty and the
  // texture stays as it is.
  for (int pass = 1; !list.empty(); ++pass) {
    next.clear();
    for (const long long b : list) {
      float* values = s.mAccumulation.data() + std::size_t(b) * channels;
      float& weight = s.mWeights[std::size_t(b)];
      for (const tNeighbour& d : kNeighbours) {
        const long long n = neighbour(b, d);
        if (n < 0) continue;
        int& nLevel = level[std::size_t(n)];
        const float* other = s.mAccumulation.data() + std::size_t(n) * channels;
        // Texels of the current pass are left out, so the result does not depend on their order in
        // the list. kNoLevel is also below pass and needs its own test.
        if (nLevel != kNoLevel && nLevel < pass) {
          // A diagonal neighbour is about 1.414 texels away and counts by the inverse. One
          // straight neighbour at 1 and one diagonal at 0 give 1 / 1.707, about 0.59.
          const float share = d.straight ? 1.0f : 0.707f;
          for (unsigned c = 0; c < channels; ++c) values[c] += share * other[c];
          weight += share;
        } else if (d.straight && nLevel == kNoLevel) {
          // Marked as soon as it is found, so that a second neighbour cannot queue it again.
          nLevel = pass + 1;
          next.push_back(n);
        }
      }
      // A queued texel has at least one straight neighbour from the pass before, the one that
      // queued it, so there is a share to divide by.
      for (unsigned c = 0; c < channels; ++c) values[c] /= weight;
    }
    list.swap(next);
  }
}

// Returns a new image with its own pixels, which later bakes do not touch. The pixels are all zero
// until finalizeTexture has run.
qz::qzImage* qzTextureBaker::getImage() const {
  const qz::qzImage& own = *mState->mImage;
  auto* copy = new qz::qzImage(own.GetFormat(), own.GetBound(0), own.GetBound(1), nullptr,
                               own.GetName().c_str());
  copy->AllocateData();
  std::memcpy(copy->GetData(), own.GetData(), std::size_t(copy->GetByteSize()));
  return copy;
}
