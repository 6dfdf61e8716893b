// Reading scenes through the two file transports: the buffered object-stream
// file at several buffer sizes, and the container stream, which reads each
// value straight from its device (or from the top of a filter chain), with
// no filter and with one pass-through XOR filter. Bytes per second against
// the in-memory buffer reader of the same records.

#include "IoTestSupport.h"

#include <qzSceneGraph/qzFileStream.h>
#include <qzSceneGraph/qzUniversalStream.h>

#include <benchmark/benchmark.h>

#include <iostream>
#include <string>

namespace {

using namespace qztest;

// A node over 200 leaves of 2000 vertices: about 5 MB of records.
const qz::qzPointer<qz::qzNode>& scene() {
  static qz::qzPointer<qz::qzNode> root = [] {
    qz::qzPointer<qz::qzNode> node = new qz::qzNode();
    for (int i = 0; i < 100; ++i) node->attachChild(smallScene(2000, float(i)));
    return node;
  }();
  return root;
}

void BM_FileStreamLoad(benchmark::State& state) {
  SceneRegistry registry;
  std::string bytes = saveQeb({scene().get()});
  for (auto _ : state) {
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    std::cout.setstate(std::ios::failbit); // the buffer-size warning
    qz::qzFileStream stream(std::int32_t(state.range(0)));
    std::cout.clear();
    if (!stream.Load(device, "bench")) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_FileStreamLoad)->Arg(4096)->Arg(65536)->Arg(1048576)->Unit(benchmark::kMillisecond);

void BM_ContainerLoad(benchmark::State& state) {
  SceneRegistry registry;
  XorFilter filter(7, qz::qzIoDeviceDelegable::DELEGABLE_READ_WRITE, 0x5A);
  qz::qzUniversalStream stream;
  stream.registerIoDeviceDelegable(&filter);
  stream.SetVersion(qz::qzStreamVersion::Output());
  if (state.range(0)) stream.setSaveDelegableChain({7});
  stream.InsertTopLevel(scene().get());
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> out(bytes);
  if (!stream.Save(out, "bench", false)) state.SkipWithError("save failed");
  for (auto _ : state) {
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    if (!stream.Load(device, "bench")) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_ContainerLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BufferLoad(benchmark::State& state) {
  SceneRegistry registry;
  const std::string bytes = saveQeb({scene().get()});
  for (auto _ : state) {
    qz::qzBaseStream stream;
    stream.SetVersion(qz::qzStreamVersion::Output());
    if (!stream.Load(bytes.data() + 9, bytes.size() - 9)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_BufferLoad)->Unit(benchmark::kMillisecond);

} // namespace
