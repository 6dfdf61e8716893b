// Unpacking a packed build (QZ_BENCH_PARCELA_MB of entries, 2048 by default)
// beside the raw pipeline over the same plain bytes: the file read in 1 MiB
// pieces, EVP AES-256-CBC, LzmaDec, the bytes written to a file.

#include <MigrationEngine/BuildPacker.h>

#include "ParcelaTestPacker.h"

#include <qzSystem/qzDirUtils.h>

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <LzmaDec.h>
#include <LzmaEnc.h>

#include "RawLzmaSdk.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Gives the size in bytes of the plain stream: 2048 << 20 is 2147483648 by default. Both packages
// are made from this many generated bytes, and both benchmarks report their rate over it, so the
// two results compare directly. The variable is read again on each call while the packages are
// built once and kept, so it must not change during a run.
std::uint64_t PlainSize() {
  const char* text = std::getenv("QZ_BENCH_PARCELA_MB");
  return (text ? std::strtoull(text, nullptr, 10) : 2048) << 20;
}

// Bytes that compress about as geometry does (to roughly a half): a
// xorshift stream folded onto 16 values, restarted every 4 KiB.
void Fill(std::uint64_t offset, char* data, std::size_t count) {
  // A xorshift state of zero would stay zero. The block number is below 2^52 and the constant has
  // higher bits set, so the seed is never zero.
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ (offset >> 12);
  for (std::size_t i = 0; i < count; ++i) {
    if (((offset + i) & 4095) == 0) state = 0x9E3779B97F4A7C15ull ^ ((offset + i) >> 12);
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The low four bits pick a letter from 'a' to 'p': 0 gives 'a', 15 gives 'p'.
    data[i] = static_cast<char>('a' + (state & 15));
  }
}

// A private folder for the packages and their output, removed at exit.
struct BenchFolder {
  std::string mPath;
  BenchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/qz-parcela-bench.XXXXXX";
    // mkdtemp replaces the X's in place, hence the writable buffer. On failure mPath stays empty
    // and the destructor removes nothing.
    if (mkdtemp(pattern.data())) mPath = pattern;
  }
  ~BenchFolder() {
    if (!mPath.empty()) qz::qzDirUtils::ClearFolderUtf8(mPath, true);
  }
};

const std::string& Folder() {
  static const BenchFolder folder;
  return folder.mPath;
}

// Built on the first call and reused afterwards; an empty path means that packing failed.
const std::string& Package() {
  static const std::string path = [] {
    const std::string file = Folder() + "/bench.parcela";
    parcelatest::Entry entry;
    entry.mName = "data.bin";
    entry.mSize = PlainSize();
    entry.mFill = [](std::uint64_t offset, char* data, std::size_t count) {
      Fill(offset, data, count);
      return true;
    };
    qz::qzVariant::qzVariantMapImpl properties;
    properties["buildid"] = std::string("{bench}");
    parcelatest::PackOptions options;
    options.mLzmaLevel = 1;
    return parcelatest::WriteParcela(file, "bench", properties, {entry}, options) ? file : std::string();
  }();
  return path;
}

void UnpackParcela(benchmark::State& state) {
  // This first call does the packing, before the loop, so its cost stays out of the timing.
  if (Package().empty()) state.SkipWithError("package not written");
  for (auto _ : state) {
    const std::string out = Folder() + "/out";
    // UnpackParcela wants an existing, empty folder, so each pass makes it and clears it again
    // with the clock paused.
    qz::qzDirUtils::MkpathUtf8(out);
    kv::migration::buildpacker::ParcelaHeader header;
    std::string error;
    // The pass phrase must be the one given to WriteParcela. The time includes the key derivation
    // and the HMAC check, which the raw pipeline does not have.
    if (!kv::migration::buildpacker::UnpackParcela(Package(), "bench", out, header, error))
      state.SkipWithError(error.c_str());
    state.PauseTiming();
    qz::qzDirUtils::ClearFolderUtf8(out, true);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlainSize()));
}

struct GeneratedIn {
  // Must stay the first member: the callback gets the address of the face and casts it to the
  // whole struct. The same holds for CipherOut.
  ISeqInStream mFace;
  std::uint64_t mAt;
};
struct CipherOut {
  ISeqOutStream mFace;
  EVP_CIPHER_CTX* mContext;
  std::ofstream* mFile;
  std::vector<unsigned char> mBuffer;
};

// On entry *size is the room in the buffer, on return the bytes given. Once mAt reaches
// PlainSize() it becomes 0, which tells the encoder that the input has ended.
SRes ReadGenerated(void* p, void* buffer, std::size_t* size) {
  auto* in = static_cast<GeneratedIn*>(p);
  *size = static_cast<std::size_t>(std::min<std::uint64_t>(*size, PlainSize() - in->mAt));
  Fill(in->mAt, static_cast<char*>(buffer), *size);
  in->mAt += *size;
  return SZ_OK;
}

std::size_t WriteCiphered(void* p, const void* data, std::size_t size) {
  auto* out = static_cast<CipherOut*>(p);
  // CBC holds back an incomplete block and may add it to a later output, so a call can give up to
  // 15 bytes more than it took, or none: a first write of 5 bytes yields length 0.
  out->mBuffer.resize(size + 32);
  int length = 0;
  EVP_EncryptUpdate(out->mContext, out->mBuffer.data(), &length, static_cast<const unsigned char*>(data),
                    static_cast<int>(size));
  out->mFile->write(reinterpret_cast<const char*>(out->mBuffer.data()), length);
  // The encoder takes a smaller count as a write error, so this is the plain size taken, not the
  // ciphered length.
  return size;
}

const unsigned char kKey[32] = {1, 2, 3};
const unsigned char kIv[16] = {4, 5, 6};

// LZMA (level 1, end mark) of the same plain bytes, enciphered, in a file.
const std::string& RawPackage() {
  static const std::string path = [] {
    const std::string file = Folder() + "/raw.bin";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, kKey, kIv);
    CipherOut sink{{&WriteCiphered}, context, &out, {}};
    GeneratedIn source{{&ReadGenerated}, 0};
    qzbench::RawLzmaEncode(&source.mFace, &sink.mFace, 1, &qzbench::gRawLzmaHeap);
    unsigned char last[32];
    int length = 0;
    // Writes the last block with its padding, 1 to 16 bytes, which EVP_DecryptFinal_ex expects.
    EVP_EncryptFinal_ex(context, last, &length);
    out.write(reinterpret_cast<const char*>(last), length);
    EVP_CIPHER_CTX_free(context);
    return file;
  }();
  return path;
}

void RawAesLzmaDecode(benchmark::State& state) {
  const std::string& path = RawPackage();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::ofstream out(Folder() + "/raw.out", std::ios::binary | std::ios::trunc);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, kKey, kIv);
    std::vector<unsigned char> cipher(1 << 20);
    std::vector<unsigned char> plain((1 << 20) + 32);
    std::vector<unsigned char> decoded(1 << 20);
    CLzmaDec decoder;
    // Clears the decoder's pointers, so that LzmaDec_Free is valid even if nothing was allocated.
    LzmaDec_Construct(&decoder);
    bool started = false;
    std::uint64_t total = 0;
    ELzmaStatus status = LZMA_STATUS_NOT_FINISHED;
    while (in && status != LZMA_STATUS_FINISHED_WITH_MARK) {
      in.read(reinterpret_cast<char*>(cipher.data()), static_cast<std::streamsize>(cipher.size()));
      int length = 0;
      EVP_DecryptUpdate(context, plain.data(), &length, cipher.data(), static_cast<int>(in.gcount()));
      // A short read marks the end of the file. If the file is an exact multiple of 1 MiB, one
      // more read gives 0 bytes and still leads here, releasing the block that the decryption held
      // back to check its padding.
      if (in.gcount() < static_cast<std::streamsize>(cipher.size())) {
        int tail = 0;
        EVP_DecryptFinal_ex(context, plain.data() + length, &tail);
        length += tail;
      }
      std::size_t at = 0;
      // The stream opens with the LZMA properties, which set the dictionary size; they are
      // consumed once, and decoding starts after them.
      if (!started && length >= LZMA_PROPS_SIZE) {
        LzmaDec_Allocate(&decoder, plain.data(), LZMA_PROPS_SIZE, &qzbench::gRawLzmaHeap);
        LzmaDec_Init(&decoder);
        at = LZMA_PROPS_SIZE;
        started = true;
      }
      while (at < static_cast<std::size_t>(length) && status != LZMA_STATUS_FINISHED_WITH_MARK) {
        // Both sizes go in as limits and come back as bytes consumed and produced. One piece can
        // decode to more than the 1 MiB output buffer, so the loop goes on from the new position.
        SizeT inSize = length - at;
        SizeT outSize = decoded.size();
        if (LzmaDec_DecodeToBuf(&decoder, decoded.data(), &outSize, plain.data() + at, &inSize,
                                LZMA_FINISH_ANY, &status) != SZ_OK)
          break;
        at += inSize;
        total += outSize;
        out.write(reinterpret_cast<const char*>(decoded.data()), static_cast<std::streamsize>(outSize));
      }
    }
    LzmaDec_Free(&decoder, &qzbench::gRawLzmaHeap);
    EVP_CIPHER_CTX_free(context);
    if (total != PlainSize()) state.SkipWithError("raw stream not decoded");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlainSize()));
}

// One iteration, as a single pass already handles the whole stream; wall-clock time also counts
// waits for the disk.
BENCHMARK(UnpackParcela)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawAesLzmaDecode)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
