// Transforming point arrays: the transformation's array form against Eigen's
// affine transform over the same points. Both read and write 24 bytes a
// point (float), so beyond the caches both are bound by memory bandwidth.

#include <qzSceneGraph/qzGenericTransformation.h>

#include <Wm4/Quaternion.h>

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using Transform = qz::qzGenericTransformation<float>;
using V3 = Wm4::Vector3<float>;

// Times one affine map over arrays of random points, through the transformation class and through
// Eigen. Points come from a fixed seed, so runs of equal size read equal input. The map is built
// either from rotation, scale and translation or as one general matrix, and the runs share the
// same throughput counters.
std::vector<V3> makePoints(std::size_t count) {
  std::mt19937 engine(7u);
  std::uniform_real_distribution<float> uniform(-100.0f, 100.0f);
  std::vector<V3> points(count);
  for (V3& p : points) p = V3(uniform(engine), uniform(engine), uniform(engine));
  return points;
}

Transform makeTransform(bool general) {
  Transform t;
  Wm4::Matrix3<float> rotation;
  // The axis is divided by its length because the axis-angle form of a quaternion needs a unit
  // axis.
  Wm4::Quaternion<float>(V3(1, 2, 3) / V3(1, 2, 3).Length(), 0.7f).ToRotationMatrix(rotation);
  t.SetRotate(rotation);
  t.SetScale(V3(1.5f, 0.5f, 2.0f));
  t.SetTranslate(V3(10, -20, 30));
  // Rotation times the diagonal scale is the same linear map as the separate parts, so the two
  // forms differ in representation and not in the intended result.
  if (general) t.SetMatrix(rotation.TimesDiagonal(V3(1.5f, 0.5f, 2.0f)));
  return t;
}

void setCounters(benchmark::State& state, std::size_t count) {
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
  // The factor 2 counts the read and the write: 1024 points make 24,576 bytes per iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * 2 * sizeof(V3)));
}

void applyForward(benchmark::State& state, bool general) {
  const std::size_t count = std::size_t(state.range(0));
  const std::vector<V3> in = makePoints(count);
  std::vector<V3> out(count);
  const Transform t = makeTransform(general);
  for (auto _ : state) {
    t.ApplyForward(int(count), in.data(), out.data(), true);
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the output as observed, so the stores can't be dropped between
    // iterations.
    benchmark::ClobberMemory();
  }
  setCounters(state, count);
}

void BM_ApplyForwardRS(benchmark::State& state) { applyForward(state, false); }
void BM_ApplyForwardGeneral(benchmark::State& state) { applyForward(state, true); }

void BM_ApplyInverseRS(benchmark::State& state) {
  const std::size_t count = std::size_t(state.range(0));
  const std::vector<V3> in = makePoints(count);
  std::vector<V3> out(count);
  const Transform t = makeTransform(false);
  for (auto _ : state) {
    t.ApplyInverse(int(count), in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setCounters(state, count);
}

void BM_EigenAffine(benchmark::State& state) {
  const std::size_t count = std::size_t(state.range(0));
  const std::vector<V3> points = makePoints(count);
  // One point per column; Eigen stores columns contiguously by default, so the floats lie in the
  // same order as in the V3 arrays.
  Eigen::Matrix3Xf in(3, count), out(3, count);
  for (std::size_t i = 0; i < count; ++i)
    in.col(Eigen::Index(i)) << points[i][0], points[i][1], points[i][2];
  // The general form holds scale inside its matrix, so copying matrix and translation carries over
  // the whole map.
  const Transform t = makeTransform(true);
  Eigen::Affine3f affine = Eigen::Affine3f::Identity();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) affine.linear()(r, c) = t.GetMatrix()(r, c);
    affine.translation()(r) = t.GetTranslate()[r];
  }
  for (auto _ : state) {
    // Without noalias Eigen would evaluate the product into a temporary first; skipping that is
    // valid because in and out are separate matrices.
    out.noalias() = affine * in;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setCounters(state, count);
}

} // namespace

// At 12 bytes a point, the sizes give arrays of 12 KiB and 12 MiB each for input and output.
BENCHMARK(BM_ApplyForwardRS)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_ApplyForwardGeneral)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_ApplyInverseRS)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_EigenAffine)->Arg(1 << 10)->Arg(1 << 20);
