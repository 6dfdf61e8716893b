// Normal re-encoding of 1M vertices (position + xyz32 normal) into the two
// 16-bit formats, beside meshoptimizer's octahedral filter encoding the same
// normals to 16-bit (the library the field uses for compact normals). Items
// are vertices.

#include <LiveGenCore/ofNormalFormat.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kVertices = 1 << 20;

qz::qzVertexBuffer& source() {
  static qz::qzPointer<qz::qzVertexBuffer> buffer = [] {
    qz::qzAttributes attributes;
    attributes.SetPositionChannels(3);
    attributes.SetNormalChannels(3);
    auto* created = new qz::qzVertexBuffer(attributes, kVertices);
    std::mt19937 random(7);
    std::normal_distribution<float> gauss;
    for (int i = 0; i < kVertices; ++i) {
      Wm4::Vector3<float> n(gauss(random), gauss(random), gauss(random));
      n.Normalize();
      created->Position3(i) = {float(i), 1.0f, 2.0f};
      created->Normal3(i) = n;
    }
    return qz::qzPointer<qz::qzVertexBuffer>(created);
  }();
  return *buffer;
}

void convertTo(benchmark::State& state, of::ofBuildProperties::NormalFormat format) {
  qz::qzVertexBuffer& input = source();
  qz::qzAttributes layout = input.GetAttributes();
  of::normalformat::UpdateVertexAttribute(layout, of::ofBuildProperties::NF_xyz32, format);
  std::vector<std::byte> output(std::size_t(layout.GetChannelQuantityByte()) * kVertices);
  for (auto _ : state) {
    of::normalformat::ConvertPositionAndNormal(input, of::ofBuildProperties::NF_xyz32, format, output.data(), layout);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}

void OursXyz32ToXyz16(benchmark::State& state) { convertTo(state, of::ofBuildProperties::NF_xyz16); }
BENCHMARK(OursXyz32ToXyz16)->Unit(benchmark::kMillisecond);

void OursXyz32ToXy16(benchmark::State& state) { convertTo(state, of::ofBuildProperties::NF_xy16); }
BENCHMARK(OursXyz32ToXy16)->Unit(benchmark::kMillisecond);

// meshoptimizer wants four floats per vector; the gather into that form is
// done once, outside the timing, so only its encoder is measured.
void MeshoptEncodeFilterOct16(benchmark::State& state) {
  qz::qzVertexBuffer& input = source();
  std::vector<float> normals(std::size_t(kVertices) * 4);
  for (int i = 0; i < kVertices; ++i) {
    const Wm4::Vector3<float> n = input.Normal3(i);
    for (int c = 0; c < 3; ++c) normals[std::size_t(i) * 4 + std::size_t(c)] = n[c];
    normals[std::size_t(i) * 4 + 3] = 1.0f;
  }
  std::vector<std::int16_t> output(std::size_t(kVertices) * 4);
  for (auto _ : state) {
    meshopt_encodeFilterOct(output.data(), kVertices, 8, 16, normals.data());
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(MeshoptEncodeFilterOct16)->Unit(benchmark::kMillisecond);

} // namespace
