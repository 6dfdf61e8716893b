// The per-frame work of placing search result call-outs: squared distances
// from the camera to every target, the targets' indices sorted by ascending
// distance, and the projection of the 64 nearest. The sort is also timed
// alone beside Boost.Sort's stable spinsort on the same keys and indices.

#include <QzIppLib/QzIppLibVector.h>

#include <benchmark/benchmark.h>

#include <boost/sort/spinsort/spinsort.hpp>

#include <array>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kNearest = 64;

// Owns the five ipps buffers and frees them in the destructor, so copying is deleted: a copy would
// free the same pointers twice.
struct Targets {
  explicit Targets(int count)
      : count(count), x(ippsMalloc_32f(count)), y(ippsMalloc_32f(count)), z(ippsMalloc_32f(count)),
        order(ippsMalloc_32s(count)) {
    // The fixed seed gives the same coordinates for a given count, so both sort benchmarks work on
    // identical keys.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-5000.0f, 5000.0f);
    for (int i = 0; i < count; ++i) {
      px.push_back(coordinate(random));
      py.push_back(coordinate(random));
      pz.push_back(coordinate(random));
    }
    int size = 0;
    // The work buffer depends on the number of keys, so its size is asked for before it is
    // allocated.
    ippsSortRadixIndexGetBufferSize_32f(count, &size);
    buffer = ippsMalloc_8u(size);
  }
  ~Targets() {
    for (void* p : {static_cast<void*>(x), static_cast<void*>(y), static_cast<void*>(z),
                    static_cast<void*>(order), static_cast<void*>(buffer)})
      ippsFree(p);
  }
  Targets(const Targets&) = delete;
  Targets& operator=(const Targets&) = delete;

  // Leaves px, py and pz untouched, since the projection reads them later, and works in x, y and
  // z. With the camera at the origin, a target at (3, 4, 12) gives squares 9, 16 and 144; y then
  // becomes 25 and z 169.
  void squaredDistances(float cx, float cy, float cz) {
    ippsSubC_32f(px.data(), cx, x, count);
    ippsSubC_32f(py.data(), cy, y, count);
    ippsSubC_32f(pz.data(), cz, z, count);
    ippsMul_32f_I(x, x, count);
    ippsMul_32f_I(y, y, count);
    ippsMul_32f_I(z, z, count);
    ippsAdd_32f_I(x, y, count);
    ippsAdd_32f_I(y, z, count);
  }
  // Holds distances only after squaredDistances has run, and the next call overwrites them.
  const Ipp32f* distance() const { return z; }

  int count;
  std::vector<float> px, py, pz;
  Ipp32f *x, *y, *z; // z ends as the squared distance
  Ipp32s* order;
  Ipp8u* buffer = nullptr;
};

void Placement(benchmark::State& state) {
  Targets targets(int(state.range(0)));
  // Column-major 4 x 4 matrix: the translation is in elements 12 to 14, and w comes from elements
  // 3, 7, 11 and 15, which here makes it 1 - z.
  const std::array<float, 16> m{0.9f, 0.1f, 0, 0, -0.1f, 0.9f, 0, 0, 0, 0, 1, -1, 3, 4, 5, 1};
  float camera = 0;
  for (auto _ : state) {
    camera += 1.0f; // a camera that moves every frame
    targets.squaredDistances(camera, -camera, 0.5f * camera);
    // The keys are adjacent floats, hence a stride of 4 bytes. The sort writes the indices afresh,
    // so order needs no preparation between frames.
    ippsSortRadixIndexAscend_32f(targets.distance(), 4, targets.order, targets.count,
                                 targets.buffer);
    float sum = 0;
    for (int i = 0; i < kNearest && i < targets.count; ++i) {
      // The sorted value is an index into the original coordinates, not into x, y and z, which
      // hold intermediate results by now.
      const int t = targets.order[i];
      const float x = targets.px[std::size_t(t)], y = targets.py[std::size_t(t)],
                  z = targets.pz[std::size_t(t)];
      const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
      sum += (m[0] * x + m[4] * y + m[8] * z + m[12]) / w +
             (m[1] * x + m[5] * y + m[9] * z + m[13]) / w;
    }
    // Using the sum keeps the compiler from dropping the projection loop as dead code.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RadixIndexSort(benchmark::State& state) {
  Targets targets(int(state.range(0)));
  targets.squaredDistances(1, 2, 3);
  // The sort reads the keys without changing them, so every iteration does the same work on
  // distances computed once before the timing.
  for (auto _ : state) {
    ippsSortRadixIndexAscend_32f(targets.distance(), 4, targets.order, targets.count,
                                 targets.buffer);
    benchmark::DoNotOptimize(targets.order[0]);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void SpinsortIndexSort(benchmark::State& state) {
  Targets targets(int(state.range(0)));
  targets.squaredDistances(1, 2, 3);
  const float* keys = targets.distance();
  std::vector<Ipp32s> order(std::size_t(targets.count));
  for (auto _ : state) {
    // Refilled inside the timed loop because spinsort reorders the indices in place; without this,
    // later iterations would sort input already in order. The radix sort also produces its indices
    // itself, so the two timings cover the same job.
    std::iota(order.begin(), order.end(), 0);
    boost::sort::spinsort(order.begin(), order.end(),
                          [keys](Ipp32s a, Ipp32s b) { return keys[a] < keys[b]; });
    benchmark::DoNotOptimize(order[0]);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(Placement)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RadixIndexSort)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpinsortIndexSort)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
