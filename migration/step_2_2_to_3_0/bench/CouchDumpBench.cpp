// A package's "data.cdb" rewritten from pack version 2 to 3 (LZMA body in,
// LZMA level 9 out) beside the LZMA SDK doing the part of that work that
// costs: decoding the same body and encoding its bytes at level 9, in
// memory. QZ_BENCH_BYTES bytes of records of about 1 KiB (default 1 GiB);
// one iteration per case, the input written first, untimed. The rewrite
// also parses and writes every document and goes through its part files
// and the output file on disk ($TMPDIR): the ratio carries that cost.
// Both sides encode on one thread (the SDK is built single-threaded).
// Each case runs once by itself (no flag needed); a shorter run:
//   QZ_BENCH_BYTES=16777216 build/dev/bin/Step_2_2_to_3_0Bench

#include "MigrationStep_2_2_to_3_0.h"

#include <qzCompress/qzCompressInit.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>

#include <LzmaDec.h>
#include <LzmaEnc.h>

#include "RawLzmaSdk.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::uint32_t kLzma = 259;
constexpr int kOutputLevel = 9;
constexpr std::size_t kDocumentSize = 1024;

std::uint64_t BodyBytes() {
  const char* text = std::getenv("QZ_BENCH_BYTES");
  return text ? std::strtoull(text, nullptr, 10) : (1ull << 30);
}

// Documents that compress like a build's: the same fields everywhere,
// values from small vocabularies and counters, every kind of the pack.
std::string Document(std::uint64_t index) {
  static const char* const types[] = {"partmetadata", "linkmetadata", "attacheddocument", "conf",
                                      "projectdocument"};
  static const char* const owners[] = {"alice", "bob", "carol", "dave"};
  std::string document = "{\"_id\":\"doc" + std::to_string(index) + "\",\"_rev\":\"" +
                         std::to_string(1 + index % 7) + "-x\",\"type\":\"" + types[index % 5] +
                         "\",\"owner\":\"" + owners[index % 4] + "\",\"items\":[";
  for (std::uint64_t item = 0; document.size() < kDocumentSize - 64; ++item)
    document += "{\"pid\":" + std::to_string((index * 31 + item * 7) % 50000) +
                ",\"visible\":" + ((index + item) % 3 ? "true" : "false") + "},";
  return document + "{}]}";
}

struct Input {
  ~Input() {
    std::error_code ignored;
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
  }
  std::string mFolder;
  std::string mPath;
  /// The LZMA stream of the body, as the pack holds it after its header.
  std::string mBody;
  std::uint64_t mPlainBytes = 0;
  std::uint64_t mDocuments = 0;
  bool mOk = false;
};

void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

const Input& TheInput() {
  static const Input input = [] {
    Input made;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/qzcdbbench.XXXXXX";
    if (!::mkdtemp(pattern.data())) return made;
    made.mFolder = pattern;
    made.mPath = made.mFolder + "/data.cdb";
    std::ofstream file(made.mPath, std::ios::binary | std::ios::trunc);
    std::string header;
    PutU32(header, 2);
    PutU32(header, kLzma);
    file.write(header.data(), header.size());
    qz::qzIoDeviceStdStreamProxy device(nullptr, &file);
    auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(kLzma, 5, 1u << 22);
    if (!compressor || !compressor->beginDelegation(&device)) return made;
    std::string record;
    while (made.mPlainBytes < BodyBytes()) {
      const std::string document = Document(made.mDocuments++);
      record.clear();
      PutU32(record, static_cast<std::uint32_t>(document.size()));
      record += document;
      compressor->writeBytes(record.data(), record.size());
      made.mPlainBytes += record.size();
    }
    if (!compressor->endDelegation() || !file.flush()) return made;
    file.close();
    std::ifstream in(made.mPath, std::ios::binary);
    in.seekg(8);
    made.mBody.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    made.mOk = true;
    return made;
  }();
  return input;
}

bool HaveInput(benchmark::State& state) {
  if (TheInput().mOk) return true;
  state.SkipWithError("input not written");
  return false;
}

void RewriteDump(benchmark::State& state) {
  if (!HaveInput(state)) return;
  const Input& input = TheInput();
  const std::string output = input.mFolder + "/data.cdb.bak";
  for (auto _ : state) {
    MigrationStep_2_2_to_3_0 step;
    if (!step.migrateCouchDbDump(input.mPath, output)) state.SkipWithError("rewrite failed");
  }
  state.counters["out MiB"] = double(std::filesystem::file_size(output)) / (1 << 20);
  std::filesystem::remove(output);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.mPlainBytes));
}

// The SDK's input stream that decodes the body on demand.
struct DecodingStream {
  ISeqInStream mFace;
  const std::string* mBody;
  std::size_t mAt = LZMA_PROPS_SIZE;
  CLzmaDec mDecoder;
  bool mDone = false;
  std::uint64_t mDecoded = 0;
};

SRes ReadDecoded(void* p, void* buffer, std::size_t* size) {
  auto* in = static_cast<DecodingStream*>(p);
  SizeT produced = 0;
  while (produced == 0 && !in->mDone) {
    SizeT inSize = in->mBody->size() - in->mAt;
    SizeT outSize = *size;
    ELzmaStatus status = LZMA_STATUS_NOT_FINISHED;
    if (LzmaDec_DecodeToBuf(&in->mDecoder, static_cast<Byte*>(buffer), &outSize,
                            reinterpret_cast<const Byte*>(in->mBody->data() + in->mAt), &inSize,
                            LZMA_FINISH_ANY, &status) != SZ_OK)
      return SZ_ERROR_DATA;
    in->mAt += inSize;
    produced = outSize;
    in->mDone = status == LZMA_STATUS_FINISHED_WITH_MARK || (inSize == 0 && outSize == 0);
  }
  *size = produced;
  in->mDecoded += produced;
  return SZ_OK;
}

struct CountingSink {
  ISeqOutStream mFace;
  std::uint64_t mBytes = 0;
};

std::size_t Count(void* p, const void*, std::size_t size) {
  static_cast<CountingSink*>(p)->mBytes += size;
  return size;
}

void LzmaSdkDecodeEncode(benchmark::State& state) {
  if (!HaveInput(state)) return;
  const Input& input = TheInput();
  std::uint64_t encoded = 0;
  for (auto _ : state) {
    DecodingStream in;
    in.mFace.Read = &ReadDecoded;
    in.mBody = &input.mBody;
    LzmaDec_Construct(&in.mDecoder);
    LzmaDec_Allocate(&in.mDecoder, reinterpret_cast<const Byte*>(input.mBody.data()),
                     LZMA_PROPS_SIZE, &qzbench::gRawLzmaHeap);
    LzmaDec_Init(&in.mDecoder);
    CountingSink out{{&Count}};
    if (qzbench::RawLzmaEncode(&in.mFace, &out.mFace, kOutputLevel, &qzbench::gRawLzmaHeap) != SZ_OK ||
        in.mDecoded != input.mPlainBytes)
      state.SkipWithError("raw decode and encode failed");
    LzmaDec_Free(&in.mDecoder, &qzbench::gRawLzmaHeap);
    encoded = out.mBytes;
  }
  state.counters["out MiB"] = double(encoded) / (1 << 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.mPlainBytes));
}

struct Start {
  Start() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeCompress();
  }
};
const Start sStart;

} // namespace

BENCHMARK(RewriteDump)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(LzmaSdkDecodeEncode)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
