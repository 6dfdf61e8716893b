// Feeds an arbitrary byte string to the prefetch stream parser in pieces of
// random sizes (the first byte seeds them; the next two say how many files
// were requested, their keys follow). Whatever the input, the parser stops
// cleanly, never hands on more files than requested nor a file of another
// size than its header said, and cutting the same stream differently gives
// the same files.

#include "PrefetchStreamParser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Seen {
  std::vector<std::pair<std::size_t, std::size_t>> files;
  static bool Take(std::vector<char>& file, std::size_t index, void* self) {
    static_cast<Seen*>(self)->files.emplace_back(index, file.size());
    return true;
  }
};

Seen parse(const std::vector<std::uint64_t>& keys, const std::uint8_t* stream, std::size_t size, unsigned seed,
           bool& ok, bool& complete) {
  ofLoader::impl::PrefetchStreamParser parser;
  Seen seen;
  parser.reset(&keys, &Seen::Take, &seen);
  std::minstd_rand random(seed);
  std::size_t at = 0;
  ok = true;
  while (at < size && ok) {
    const std::size_t piece = std::min<std::size_t>(size - at, 1 + random() % 40);
    ok = parser.feed(reinterpret_cast<const char*>(stream + at), piece);
    at += piece;
  }
  complete = ok && parser.complete();
  if (seen.files.size() > keys.size() || (complete && seen.files.size() != keys.size())) std::abort();
  return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned seed = data[0];
  const std::size_t count = std::min<std::size_t>(data[1] | (data[2] << 8), (size - 3) / 8);
  std::vector<std::uint64_t> keys(count);
  // An input that requests no file leaves the key list without storage.
  if (count > 0) std::memcpy(keys.data(), data + 3, count * 8);
  const std::uint8_t* stream = data + 3 + count * 8;
  const std::size_t length = size - 3 - count * 8;
  bool ok1 = false, ok2 = false, complete1 = false, complete2 = false;
  const Seen first = parse(keys, stream, length, seed, ok1, complete1);
  const Seen second = parse(keys, stream, length, seed + 1, ok2, complete2);
  if (first.files != second.files || ok1 != ok2 || complete1 != complete2) std::abort();
  // Each delivered file had the size its header announced.
  std::size_t offset = 0;
  for (const auto& [index, fileSize] : first.files) {
    std::uint32_t announced = 0;
    std::memcpy(&announced, stream + offset, 4);
    if (announced != fileSize) std::abort();
    offset += 12 + fileSize;
  }
  return 0;
}
