// The per-frame upload of a material state table of one million entries
// (RG8, 1024 x 977 texels, 2 MB): streamed through the orphaned pixel-unpack
// buffer beside the direct copy from the CPU array, and the CPU side of a
// frame that changes every entry. Each upload is finished (glFinish) inside
// the timing, so the figure holds the whole transfer.
//
// Needs an X display: run under `xvfb-run -a bin/qzRenderingBench`.

#include "GLTestContext.h"

#include <qzRendering/qzGPUTextureBuffer.h>
#include <qzRendering/qzMaterialStateTable.h>

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

using qz::qzGPUTextureBuffer;

constexpr std::uint32_t kEntries = 1000000;

void uploadStateTable(benchmark::State& state, qzGPUTextureBuffer::GPUBehavio behaviour) {
  std::string error;
  if (!qztest::GLTestContext::makeCurrent(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  qzGPUTextureBuffer buffer(qzGPUTextureBuffer::TWO_CHANNELS, qzGPUTextureBuffer::GPU_UNSIGNED_BYTE,
                            qzGPUTextureBuffer::ALIGN_4, behaviour);
  buffer.resizeBuffer(kEntries);
  if (buffer.empty()) {
    state.SkipWithError("no texture buffer");
    return;
  }
  std::memset(buffer.editData(), 0, std::size_t(buffer.getRealCPUBufferSizeByte()));
  std::uint16_t frame = 0;
  for (auto _ : state) {
    // One changed entry per frame: the upload is the whole table either way.
    ++frame;
    std::memcpy(buffer.editData() + 2 * (frame % kEntries), &frame, 2);
    buffer.uploadBufferToGPU();
    glFinish();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(buffer.getDataSizeByte()));
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error during the uploads");
}

void BM_StateTableUploadPixelBuffer(benchmark::State& state) {
  uploadStateTable(state, qzGPUTextureBuffer::PIXEL_BUFFER_UPLOAD);
}
BENCHMARK(BM_StateTableUploadPixelBuffer)->Unit(benchmark::kMillisecond);

void BM_StateTableUploadDirect(benchmark::State& state) { uploadStateTable(state, qzGPUTextureBuffer::DIRECT_UPLOAD); }
BENCHMARK(BM_StateTableUploadDirect)->Unit(benchmark::kMillisecond);

// The writers' side of a frame that recolours every instance.
void BM_StateTableSetAllEntries(benchmark::State& state) {
  qz::qzMaterialStateTable table(nullptr, "bench");
  table.initialize(kEntries - 1);
  std::uint16_t value = 0;
  for (auto _ : state) {
    table.setMaterialIndexForAll(++value);
    benchmark::DoNotOptimize(table.getGPUBuffer().getData());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_StateTableSetAllEntries)->Unit(benchmark::kMicrosecond);

} // namespace
