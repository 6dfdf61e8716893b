// A largest screenshot tile (2048 x 2048) reduced by 4, three and four
// channels, box mean and nearest neighbour, beside OpenCV's cv::resize
// (INTER_AREA, INTER_NEAREST) on the same buffers. OpenCV runs on one
// thread, as the reduction does: the figure that counts is the ratio.

#include <QzIppLib/QzIppLib.h>

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kSource = 2048;
constexpr int kFactor = 4;
constexpr int kTarget = kSource / kFactor;

struct Buffers {
  explicit Buffers(int channels) : channels(channels) {
    source.resize(std::size_t(kSource) * kSource * channels);
    target.resize(std::size_t(kTarget) * kTarget * channels);
    std::mt19937 random(42);
    // Keeps the low 8 bits of each random number. The seed is fixed, so the pixels are the same in
    // every run.
    for (auto& b : source) b = Ipp8u(random());
  }
  int channels;
  std::vector<Ipp8u> source;
  std::vector<Ipp8u> target;
};

// Both sets are built on the first call and live until the program ends. The benchmarks call this
// before their timed loops, so filling the pixels is not measured, and both libraries read the
// same source.
Buffers& buffers(int channels) {
  static Buffers three(3), four(4);
  return channels == 3 ? three : four;
}

void QzIpp(benchmark::State& state) {
  const int channels = int(state.range(0));
  const int interpolation = int(state.range(1));
  Buffers& b = buffers(channels);
  const IppiRect srcRoi{0, 0, kSource, kSource}, dstRoi{0, 0, kTarget, kTarget};
  int size = 0;
  ippiResizeGetBufSize(srcRoi, dstRoi, channels, interpolation, &size);
  // Nearest neighbour reports size 0 and runs with a null buffer, which ippsFree ignores.
  // Super-sampling three channels needs 2048 * 3 * 2 + 1 = 12289 bytes.
  Ipp8u* work = size ? ippsMalloc_8u(size) : nullptr;
  const auto call = channels == 3 ? ippiResizeSqrPixel_8u_C3R : ippiResizeSqrPixel_8u_C4R;
  for (auto _ : state) {
    // The factors are target over source, 0.25 here, and must be reciprocals of whole numbers with
    // both shifts 0, or the call returns an error status.
    const IppStatus status = call(b.source.data(), {kSource, kSource}, kSource * channels, srcRoi, b.target.data(),
                                  kTarget * channels, dstRoi, 1.0 / kFactor, 1.0 / kFactor, 0, 0, interpolation,
                                  work);
    if (status != ippStsNoErr) state.SkipWithError("resize failed");
    benchmark::DoNotOptimize(b.target.data());
  }
  ippsFree(work);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b.source.size()));
}

void OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  const int channels = int(state.range(0));
  const int interpolation = state.range(1) == IPPI_INTER_SUPER ? cv::INTER_AREA : cv::INTER_NEAREST;
  Buffers& b = buffers(channels);
  // These matrices wrap the existing vectors without copying or owning them, with rows packed end
  // to end.
  const cv::Mat source(kSource, kSource, CV_8UC(channels), b.source.data());
  cv::Mat target(kTarget, kTarget, CV_8UC(channels), b.target.data());
  for (auto _ : state) {
    // The target already has the requested size and type, so OpenCV writes into it instead of
    // allocating a new image in each iteration.
    cv::resize(source, target, target.size(), 0, 0, interpolation);
    benchmark::DoNotOptimize(target.data);
  }
  // Counts source bytes, as the other benchmark does, so the two throughputs can be compared
  // directly.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b.source.size()));
}

void arguments(benchmark::internal::Benchmark* b) {
  // Registers four cases per library. The order within Args must match range(0) and range(1) in
  // the benchmarks, and the names below.
  for (int interpolation : {int(IPPI_INTER_SUPER), int(IPPI_INTER_NN)})
    for (int channels : {3, 4}) b->Args({channels, interpolation});
  b->ArgNames({"channels", "interpolation"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(QzIpp)->Apply(arguments);
BENCHMARK(OpenCV)->Apply(arguments);

} // namespace
