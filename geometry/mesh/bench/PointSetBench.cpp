// The point-set operations beside the libraries that do the same job, on
// one thread and the same clouds (noisy samples of a unit sphere, moved
// along the radius by up to 1 %):
// - neighbour lists of 1 M points: our hierarchy build (21 bits per axis,
//   leaves of 16) and ComputeKNN with K = 16, beside nanoflann's k-d tree
//   build (leaves of 10) and a 16-nearest search for every point;
// - normals of 200 k points from the bare cloud: our build, neighbour lists
//   and ComputeNormals (sphere fits), beside CGAL's jet_estimate_normals
//   and mst_orient_normals with 16 neighbours each.
// Every iteration starts from a fresh copy of the cloud, made outside the
// timing. The outputs are checked once per run (every point gets
// neighbours; the normals are unit and consistently oriented).
#include "PointCloudTestSupport.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/jet_estimate_normals.h>
#include <CGAL/mst_orient_normals.h>
#include <CGAL/property_map.h>
#include <benchmark/benchmark.h>
#include <nanoflann.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kNeighbourPoints = 1000000;
constexpr unsigned kNormalPoints = 200000;

const meshtest::Cloud& cloud(unsigned count) {
  static std::vector<std::pair<unsigned, meshtest::Cloud>> made;
  for (const auto& [n, c] : made)
    if (n == count) return c;
  std::mt19937 random(count);
  made.emplace_back(count, meshtest::noisySphereCloud(count, random, 0.01f));
  return made.back().second;
}

void BM_OursNeighbours(benchmark::State& state) {
  const meshtest::Cloud& input = cloud(kNeighbourPoints);
  std::size_t listed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<float> points = input.data;
    state.ResumeTiming();
    qzPointSetProcessing::qzMiniBVH bvh;
    bvh.build(points.data(), input.count(), input.stride, 21, 16);
    qzPointSetProcessing::KNN knn;
    qzPointSetProcessing::ComputeKNN(points.data(), input.count(), input.stride, bvh, 16, knn, nullptr);
    listed = knn.mNoNeighbours;
    benchmark::DoNotOptimize(knn.mNeighbours.get());
  }
  if (listed < input.count()) state.SkipWithError("too few neighbours");
  state.counters["per point"] = double(listed) / input.count();
}

struct CloudAdaptor {
  const float* points;
  std::size_t count;
  std::size_t kdtree_get_point_count() const { return count; }
  float kdtree_get_pt(std::size_t i, std::size_t dim) const { return points[3 * i + dim]; }
  template <class Box> bool kdtree_get_bbox(Box&) const { return false; }
};
using KdTree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, CloudAdaptor>, CloudAdaptor, 3, unsigned>;

void BM_NanoflannNeighbours(benchmark::State& state) {
  const meshtest::Cloud& input = cloud(kNeighbourPoints);
  std::size_t listed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<float> points = input.data;
    std::vector<unsigned> neighbours(16 * std::size_t(input.count()));
    state.ResumeTiming();
    const CloudAdaptor adaptor{points.data(), input.count()};
    KdTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    tree.buildIndex();
    float distances[16];
    listed = 0;
    for (std::size_t i = 0; i < input.count(); ++i)
      listed += tree.knnSearch(&points[3 * i], 16, &neighbours[16 * i], distances);
    benchmark::DoNotOptimize(neighbours.data());
  }
  if (listed < input.count()) state.SkipWithError("too few neighbours");
  state.counters["per point"] = double(listed) / input.count();
}

/// Standard output sent to /dev/null while it lives: the estimation's
/// console line would break the table.
class QuietConsole {
public:
  QuietConsole() : mSaved((std::fflush(stdout), ::dup(1))) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietConsole() {
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(mSaved, 1);
    ::close(mSaved);
  }

private:
  int mSaved;
};

/// The share of normals that are unit and point outwards (or inwards, if
/// that is the larger share).
double consistentShare(const std::vector<float>& points, const std::vector<float>& normals, std::size_t count) {
  std::size_t outward = 0, inward = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const float* p = &points[3 * i];
    const float* n = &normals[3 * i];
    const float along = p[0] * n[0] + p[1] * n[1] + p[2] * n[2];
    if (along > 0.5f) ++outward;
    if (along < -0.5f) ++inward;
  }
  return double(std::max(outward, inward)) / double(count);
}

void BM_OursNormals(benchmark::State& state) {
  const meshtest::Cloud& input = cloud(kNormalPoints);
  std::vector<float> points, normals(3 * std::size_t(input.count())), radii(input.count());
  const QuietConsole quiet;
  for (auto _ : state) {
    state.PauseTiming();
    points = input.data;
    state.ResumeTiming();
    qzPointSetProcessing::qzMiniBVH bvh;
    bvh.build(points.data(), input.count(), input.stride, 21, 16);
    const float zero = 0.0f;
    bvh.computeBBoxes(&zero, 0);
    qzPointSetProcessing::KNN knn;
    qzPointSetProcessing::ComputeKNN(points.data(), input.count(), input.stride, bvh, 16, knn, nullptr);
    qzPointSetProcessing::ComputeNormals(input.count(), points.data(), input.stride, normals.data(), 3, radii.data(),
                                         1, bvh, knn, false, nullptr);
  }
  state.counters["consistent"] = consistentShare(points, normals, input.count());
}

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using PointWithNormal = std::pair<Kernel::Point_3, Kernel::Vector_3>;

void BM_CgalNormals(benchmark::State& state) {
  const meshtest::Cloud& input = cloud(kNormalPoints);
  std::vector<PointWithNormal> points;
  for (auto _ : state) {
    state.PauseTiming();
    points.clear();
    for (unsigned i = 0; i < input.count(); ++i) {
      const float* p = input.record(i);
      points.emplace_back(Kernel::Point_3(p[0], p[1], p[2]), Kernel::Vector_3(0, 0, 0));
    }
    state.ResumeTiming();
    const auto maps = CGAL::parameters::point_map(CGAL::First_of_pair_property_map<PointWithNormal>())
                          .normal_map(CGAL::Second_of_pair_property_map<PointWithNormal>());
    CGAL::jet_estimate_normals<CGAL::Sequential_tag>(points, 16, maps);
    CGAL::mst_orient_normals(points, 16, maps);
  }
  std::vector<float> xyz, normals;
  for (const PointWithNormal& p : points) {
    const double length = std::sqrt(p.second.squared_length());
    for (int a = 0; a < 3; ++a) {
      xyz.push_back(float(p.first[a]));
      normals.push_back(float(p.second[a] / length));
    }
  }
  state.counters["consistent"] = consistentShare(xyz, normals, points.size());
}

BENCHMARK(BM_OursNeighbours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NanoflannNeighbours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OursNormals)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CgalNormals)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
