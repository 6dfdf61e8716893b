// The binary data stream and the write-side filter adapter over memory,
// against memcpy of the same bytes: the ratio shows the per-value overhead.

#include <qzSystem/qzDataStream.h>
#include <qzSystem/qzIoDeviceDelegable.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzIoDeviceWriteStreamModifier.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <vector>

namespace {

// At 4 bytes each this is 40,000,000 bytes per iteration, the same amount in the write, read and
// memcpy runs, so their rates compare directly.
constexpr std::size_t kFloats = 10'000'000;

void BM_DataStreamWriteFloats(benchmark::State& state) {
  const auto order = static_cast<qz::qzDataStream::Endianness>(state.range(0));
  for (auto _ : state) {
    // The output is created inside the timed loop, so growing its buffer is part of the measured
    // cost.
    std::ostringstream out;
    qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
    qz::qzDataStream stream(&device, order);
    for (std::size_t i = 0; i < kFloats; ++i) stream << static_cast<float>(i);
    // Using the final position keeps the writes from being optimised away.
    benchmark::DoNotOptimize(out.tellp());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFloats * 4));
}
// The argument is cast to the byte order, so the two runs show what the order costs.
BENCHMARK(BM_DataStreamWriteFloats)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DataStreamReadFloats(benchmark::State& state) {
  // Holds exactly as many bytes as the loop below reads. The string stream takes its own copy in
  // each iteration, and that copy is timed too.
  std::string bytes(kFloats * 4, '\0');
  for (auto _ : state) {
    std::istringstream in(bytes);
    qz::qzIoDeviceStdStreamProxy device(&in, nullptr);
    qz::qzDataStream stream(&device, qz::qzDataStream::LittleEndian);
    float value = 0;
    for (std::size_t i = 0; i < kFloats; ++i) stream >> value;
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFloats * 4));
}
BENCHMARK(BM_DataStreamReadFloats)->Unit(benchmark::kMillisecond);

void BM_MemcpyBaseline(benchmark::State& state) {
  // Both buffers are allocated outside the loop, so only the copy itself is timed.
  std::vector<float> source(kFloats, 1.0f);
  std::vector<char> target(kFloats * 4);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), target.size());
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFloats * 4));
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

// Hands its source's bytes through unchanged.
class PassThroughReadFilter : public qz::qzIoDeviceDelegable {
public:
  PassThroughReadFilter() : qzIoDeviceDelegable(DELEGABLE_READ, 1) {}
  std::uint64_t readBytes(char* d, std::uint64_t n) override {
    // Passes on the source's own count, and 0 while no source is set.
    return mSource ? mSource->readBytes(d, n) : 0;
  }
  std::uint64_t writeBytes(const char*, std::uint64_t) override { return 0; }
  bool hasError() const override { return false; }
  bool atEnd() const override { return false; }
  bool seekg(std::int64_t, SeekStart) override { return false; }
  bool seekp(std::int64_t, SeekStart) override { return false; }
  std::uint64_t tellg() override { return 0; }
  std::uint64_t tellp() override { return 0; }
  // The source is borrowed, not owned. It stays set after endDelegation until clearDelegation
  // drops it.
  bool beginDelegation(qzIoDevice* source) override {
    mSource = source;
    return true;
  }
  bool endDelegation() override { return true; }
  void clearDelegation() override { mSource = nullptr; }

private:
  qzIoDevice* mSource = nullptr;
};

// Pushes 100 MiB through the modifier in pieces: 25600 writes of 4096 bytes or 100 writes of 1
// MiB, which separates the cost per call from the cost per byte. A piece size must divide the
// total, or the last write would go beyond it and the reported bytes would be too few.
void BM_WriteStreamModifier100MB(benchmark::State& state) {
  const std::size_t piece = static_cast<std::size_t>(state.range(0));
  const std::size_t total = 100u * 1024u * 1024u;
  std::vector<char> chunk(piece, 'x');
  for (auto _ : state) {
    // Declared before the modifier that points to it, so it is destroyed after it.
    PassThroughReadFilter filter;
    qz::qzIoDeviceWriteStreamModifier modifier(&filter);
    std::ostringstream out;
    qz::qzIoDeviceStdStreamProxy target(nullptr, &out);
    modifier.beginDelegation(&target);
    for (std::size_t at = 0; at < total; at += piece) modifier.writeBytes(chunk.data(), piece);
    // Ending the delegation belongs to the timed work, so bytes passed on only at the end are
    // counted as well.
    modifier.endDelegation();
    benchmark::DoNotOptimize(out.tellp());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_WriteStreamModifier100MB)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace
