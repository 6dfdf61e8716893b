// The removal-direction search of one contact pair as the contact diagram
// runs it: 20,000 contact samples (two buffers of 10,000 pairs, a pin in a
// hole standing on a shoulder) scored over the 906,015 direction samples of
// subdivision 300 and a great circle of 1687, then the six checks against
// the samples, on one thread. The search runs once per pair in contact; no
// other library offers it, so there is no peer to run beside it. The sums
// (centerSystems, which walks the samples once) are timed apart.

#include <qzInverseKinematicsLib/qzMotionDetect.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

using V3f = Wm4::Vector3<float>;
using V3d = Wm4::Vector3<double>;

constexpr int kPairsPerSide = 10000;

/// One side's pairs: 60 % on the pin's side (radius 5, height 20), 40 % on
/// the shoulder (the ring 5 to 12 at z = 0, the pin's part above it). The
/// normals are those of the side's own part, the matches' reversed.
qz::qzPointer<qz::qzVertexBuffer> side(bool pinSide, std::mt19937& random) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  attributes.SetTCoordChannels(0, 3);
  attributes.SetPSizeChannels(1);
  qz::qzPointer<qz::qzVertexBuffer> out = new qz::qzVertexBuffer(attributes, 2 * kPairsPerSide);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float sense = pinSide ? 1.0f : -1.0f;
  for (int i = 0; i < kPairsPerSide; ++i) {
    const float angle = 6.2831855f * unit(random);
    const V3f radial(std::cos(angle), std::sin(angle), 0.0f);
    V3f p, n;
    if (i % 5 < 3) {
      p = 5.0f * radial + V3f(0, 0, 20.0f * unit(random));
      n = sense * radial;
    } else {
      p = (5.0f + 7.0f * unit(random)) * radial;
      n = V3f(0, 0, -sense);
    }
    for (const auto& [v, normal] : {std::pair(2 * i, n), std::pair(2 * i + 1, -n)}) {
      out->Position3(v) = p;
      out->Normal3(v) = normal;
      out->TCoord3(0, v) = normal;
      out->PSize1(v) = 0.01f;
    }
  }
  return out;
}

struct Contact {
  Contact() {
    std::mt19937 random(218);
    pin = side(true, random);
    hole = side(false, random);
    detect.generateDirectionSamples(300);
  }
  void fill() {
    detect.clearSystems();
    detect.pushContactPoints(pin.get());
    detect.pushContactPoints(hole.get());
    detect.centerSystems();
  }
  qz::qzPointer<qz::qzVertexBuffer> pin, hole;
  qzMotionDetect detect;
};

Contact& contact() {
  static Contact shared;
  return shared;
}

void BM_RemovalDirection(benchmark::State& state) {
  Contact& c = contact();
  c.fill();
  V3d directions[3];
  bool both[3];
  unsigned int found = 0;
  for (auto _ : state) {
    found = c.detect.computeRemovalDirection(directions, both);
    benchmark::DoNotOptimize(directions);
  }
  state.counters["directions"] = double(c.detect.getDirectionSamples().size());
  state.counters["found"] = double(found);
}
BENCHMARK(BM_RemovalDirection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CenterSystems(benchmark::State& state) {
  Contact& c = contact();
  for (auto _ : state) {
    c.fill();
    benchmark::DoNotOptimize(c.detect.getCenter());
  }
}
BENCHMARK(BM_CenterSystems)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
