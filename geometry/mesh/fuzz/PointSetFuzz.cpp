// Arbitrary clouds (NaN, infinities, duplicates, 1 to 64 points, K 0 to
// 300, any grid and leaf size) through the hierarchy, the neighbour lists,
// the normal estimation and the point-set query: the tree stays sound, the
// lists index the cloud, the in-use marks are clear afterwards, and the
// normals of a cloud of moderate finite coordinates are unit or zero.
#include <qzMeshLib/qzPointSetProcessing.h>
#include <qzMeshLib/qzPointSetQuery.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reports on stderr, since stdout is sent to the null device at start-up, then aborts so that the
// fuzzer records the input as a failure.
void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "point sets: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The normal estimation writes one console line per call.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 5, kPoint = 3 * sizeof(float);
  // Demanding one whole point keeps count at 1 or more, so the element addresses taken below
  // exist.
  if (size < kHeader + kPoint) return 0;
  const unsigned K = unsigned(data[0] | (data[1] << 8)) % 301;
  const bool planeFits = (data[2] & 1) != 0;
  // Floats per point, 3 to 6. A byte of 5 sets planeFits by its bit 0 and gives 3 + 2 = 5 here.
  const unsigned stride = 3 + ((data[2] >> 1) & 3);
  const unsigned bits = data[3], leaf = data[4];
  // Bytes short of a whole point are ignored: 30 bytes give (30 - 5) / 12 = 2 points and leave one
  // over.
  const unsigned count = unsigned(std::min<std::size_t>((size - kHeader) / kPoint, 64));
  std::vector<float> points(std::size_t(count) * stride, 0.5f);
  bool moderate = true;
  for (unsigned i = 0; i < count; ++i) {
    std::memcpy(&points[std::size_t(i) * stride], data + kHeader + i * kPoint, kPoint);
    // A NaN or infinite coordinate fails the comparison, so it clears the flag as a huge one does.
    for (int a = 0; a < 3; ++a) moderate = moderate && std::fabs(points[std::size_t(i) * stride + a]) < 1e6f;
  }

  qzPointSetProcessing::qzMiniBVH bvh;
  bvh.build(points.data(), count, stride, bits, leaf);
  require(bvh.check(), "unsound hierarchy");
  const float zero = 0.0f;
  bvh.computeBBoxes(&zero, 0);
  // Taken after the build and before the neighbour search, so it holds the order that the lists
  // and normals index. The later checks compare bytes because a NaN never equals itself as a
  // float.
  const std::vector<float> sorted = points;
  qzPointSetProcessing::KNN knn;
  qzPointSetProcessing::ComputeKNN(points.data(), count, stride, bvh, K, knn, nullptr);
  require(std::memcmp(sorted.data(), points.data(), sorted.size() * sizeof(float)) == 0, "marks left set");
  std::uint64_t total = 0;
  for (unsigned i = 0; i < count; ++i) {
    // Each point has a pair in mRanges, its list length and then its offset. Lengths 3, 0, 2 need
    // offsets 0, 3, 3 and a total of 5.
    require(knn.mRanges[2 * i + 1] == total, "list offset");
    // K may reach 300, so this also covers requests above the limit.
    require(knn.mRanges[2 * i] <= 254, "list longer than the heap");
    for (unsigned k = 0; k < knn.mRanges[2 * i]; ++k)
      require(knn.mNeighbours[total + k] < count, "neighbour outside the cloud");
    total += knn.mRanges[2 * i];
  }
  require(total == knn.mNoNeighbours, "list total");

  std::vector<float> normals(3 * std::size_t(count)), radii(count);
  qzPointSetProcessing::ComputeNormals(count, points.data(), stride, normals.data(), 3, radii.data(), 1, bvh, knn,
                                       planeFits, nullptr);
  require(std::memcmp(sorted.data(), points.data(), sorted.size() * sizeof(float)) == 0, "marks left set");
  if (moderate)
    for (unsigned i = 0; i < count; ++i) {
      const float* n = &normals[3 * std::size_t(i)];
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // A NaN length fails both tests and aborts too.
      require(length == 0.0f || std::fabs(length - 1.0f) < 1e-4f, "normal neither unit nor zero");
    }

  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices(new qz::qzVertexBuffer(layout, int(count)));
  for (unsigned i = 0; i < count; ++i) {
    // Positions come from the copy so that point i meets normal i; the stride's extra floats are
    // dropped.
    const float* p = &sorted[std::size_t(i) * stride];
    vertices->Position3(int(i)) = Wm4::Vector3<float>(p[0], p[1], p[2]);
    vertices->Normal3(int(i)) = Wm4::Vector3<float>(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
  }
  qzPointSetQuery query(vertices.get());
  query.computePointRadii();
  const qz::qzVertexBuffer* normalised = query.getVertices();
  for (unsigned i = 0; i < count; ++i) {
    // Queries use the positions and point sizes of the query's own buffer, as the layout above
    // sets no size channel.
    const Wm4::Vector3<float> x = normalised->Position3(int(i));
    require(query.getNearestVertex(x, i) < count, "nearest vertex outside the cloud");
    require(query.getNoPointsInSphere(x, normalised->PSize1(int(i))) <= count, "more points than the cloud");
  }
  return 0;
}
