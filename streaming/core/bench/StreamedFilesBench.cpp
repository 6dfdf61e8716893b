// LZMA loads of a visiblers file (200k visiblers, 1.2M packed ids, their
// boxes) and a low-definition file (300k groups), beside liblzma decoding
// the same compressed bytes into memory (the stored stream is the LZMA
// properties and data; liblzma reads it once the legacy header's unknown
// size is put in). Bytes are the uncompressed content.

#include <LiveGenCore/DynamicLowDefBox.h>
#include <LiveGenCore/DynamicLowDefClientConnexityData.h>
#include <LiveGenCore/DynamicLowDefFileStreaming.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>
#include <LiveGenCore/ofVisiblerIdTranslator.h>

#include <benchmark/benchmark.h>

#include <lzma.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Both fixture files are saved and loaded with this one method, and liblzmaDecode only understands
// files written with it.
const auto kLzma = of::ofBuildProperties::CL_Lzma;

std::string folder() {
  // The static runs mkdtemp once, so both fixture files land in the same new directory. mkdtemp
  // overwrites the X characters in place, hence the local, mutable string.
  static const std::string path = [] {
    std::string pattern = "/tmp/livegen-bench.XXXXXX";
    return std::string(::mkdtemp(pattern.data()));
  }();
  return path;
}

std::string readAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Gives an axis-aligned box with half-extents 1, 2 and 3. Only the centre is random, and the
// braces fix the order of its three draws, so a given seed repeats the same boxes.
Wm4::Box3<float> randomBox(std::mt19937& random) {
  std::uniform_real_distribution<float> coordinate(-1000, 1000);
  return {{coordinate(random), coordinate(random), coordinate(random)}, Wm4::Vector3<float>::UNIT_X,
          Wm4::Vector3<float>::UNIT_Y, Wm4::Vector3<float>::UNIT_Z, 1, 2, 3};
}

const std::string& visiblersFile() {
  static const std::string path = [] {
    std::mt19937 random(3);
    ofVisibler::ofVisiblerIdTranslator translator;
    std::vector<Wm4::Box3<float>> boxes;
    for (std::uint32_t v = 0; v < 200000; ++v) {
      // The offset is taken before anything is pushed, so it points at the visibler's leading 5.
      // Each visibler adds six words: visibler 0 starts at 0, visibler 1 at 6, visibler 2 at 12.
      translator.mVisiblerOffsets.push_back(std::uint32_t(translator.mPackedGeomIds.size()));
      // This must equal the number of ids the next loop appends.
      translator.mPackedGeomIds.push_back(5);
      // Visibler 10 draws its ids from 30 to 79 and visibler 11 from 33 to 82, so neighbours share
      // ids and one visibler may repeat an id.
      for (int k = 0; k < 5; ++k) translator.mPackedGeomIds.push_back(v * 3 + std::uint32_t(random() % 50));
      boxes.push_back(randomBox(random));
    }
    const std::string file = folder() + "/visiblers.vis.compressed";
    ofVisibler::FileStreaming::SaveVisiblersUtf8(file, kLzma, translator, boxes);
    return file;
  }();
  return path;
}

const std::string& lowDefFile() {
  static const std::string path = [] {
    std::mt19937 random(5);
    std::vector<of::DynamicLowDef::ClientConnexityData> groups;
    // Four consecutive groups share a source model and every fifth group is an occluder. Group 10,
    // for example, gets model 2, material 10 and the occluder flag. Materials stop at 299, well
    // inside their 16-bit field.
    for (std::uint32_t i = 0; i < 300000; ++i)
      groups.emplace_back(of::DynamicLowDef::Box(randomBox(random)), i / 4, i % 300, i % 5 == 0);
    const std::string file = folder() + "/DynamicLowDef.bin.compressed";
    of::DynamicLowDef::FileStreaming::SaveDynamicLowDefUtf8(file, kLzma, groups);
    return file;
  }();
  return path;
}

/// liblzma on the file's bytes: the legacy header is the five properties and
/// an unknown size (eight 0xFF bytes), then the data.
std::size_t liblzmaDecode(const std::string& stored, std::vector<std::uint8_t>& out) {
  // With the size unknown, the decoder finds the end of the data by the end marker in the stream,
  // not by a byte count.
  std::string legacy = stored.substr(0, 5) + std::string(8, '\xFF') + stored.substr(5);
  lzma_stream stream = LZMA_STREAM_INIT;
  // UINT64_MAX lifts the decoder's memory limit, so a large dictionary is not refused.
  if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) return 0;
  stream.next_in = reinterpret_cast<const std::uint8_t*>(legacy.data());
  stream.avail_in = legacy.size();
  std::size_t produced = 0;
  lzma_ret ret = LZMA_OK;
  while (ret == LZMA_OK) {
    // Starting empty, the buffer grows to 1 MiB, then 3, then 7. A resize may move the storage, so
    // next_out is set again on each round.
    if (produced == out.size()) out.resize(out.size() * 2 + (1 << 20));
    stream.next_out = out.data() + produced;
    stream.avail_out = out.size() - produced;
    ret = lzma_code(&stream, LZMA_FINISH);
    produced = out.size() - stream.avail_out;
  }
  lzma_end(&stream);
  // A stream that stops before its end marker counts as a failure, even if some bytes came out.
  return ret == LZMA_STREAM_END ? produced : 0;
}

void BM_LoadVisiblersLzma(benchmark::State& state) {
  // The file is built here, before the loop, so its generation and compression stay out of the
  // timing.
  const std::string& path = visiblersFile();
  ofVisibler::ofVisiblerIdTranslator translator;
  std::vector<Wm4::Box3<float>> boxes;
  for (auto _ : state) {
    if (!ofVisibler::FileStreaming::LoadVisiblersUtf8(path, kLzma, &translator, &boxes)) state.SkipWithError("load");
  }
  // For 200,000 offsets, 1,200,000 ids and 200,000 boxes this is 12 + 5,600,000 + 12,000,000 =
  // 17,600,012 bytes per iteration.
  state.SetBytesProcessed(std::int64_t(state.iterations()) *
                          std::int64_t(12 + 4 * (translator.mVisiblerOffsets.size() + translator.mPackedGeomIds.size()) +
                                       60 * boxes.size()));
}

void BM_LoadDynamicLowDefLzma(benchmark::State& state) {
  const std::string& path = lowDefFile();
  std::vector<of::DynamicLowDef::ClientConnexityData> groups;
  for (auto _ : state) {
    if (!of::DynamicLowDef::FileStreaming::LoadDynamicLowDefUtf8(path, kLzma, groups)) state.SkipWithError("load");
  }
  // 46 is FileStreaming::sRecordSize; 300,000 groups make 13,800,008 bytes per iteration.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(8 + 46 * groups.size()));
}

void liblzmaOn(benchmark::State& state, const std::string& path) {
  std::vector<std::uint8_t> out;
  std::size_t produced = 0;
  for (auto _ : state) {
    // The file is read again inside the timed loop, since the loaders it is compared with also
    // start from a path. The buffer outlives the loop, so it only has to grow in the first
    // iteration.
    produced = liblzmaDecode(readAll(path), out);
    if (produced == 0) state.SkipWithError("liblzma");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(produced));
}

void BM_LiblzmaVisiblers(benchmark::State& state) { liblzmaOn(state, visiblersFile()); }
void BM_LiblzmaDynamicLowDef(benchmark::State& state) { liblzmaOn(state, lowDefFile()); }

} // namespace

BENCHMARK(BM_LoadVisiblersLzma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiblzmaVisiblers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDynamicLowDefLzma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiblzmaDynamicLowDef)->Unit(benchmark::kMillisecond);
