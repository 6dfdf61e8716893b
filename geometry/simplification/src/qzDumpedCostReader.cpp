#include "qzDumpedCostReader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

namespace MultiPassSimplification {

namespace {

void endList(tDumpedCostList& list) { list.mReadPosition = list.mEntryCount; }

/// The next buffer-full of the list's bytes. False when none is left: the
/// list's bytes are all read, or the file, cut or changed since it was
/// written, holds no more of them.
bool refill(tDumpedCostList& list) {
  if (!list.mReadBuffer || !list.mStream) return false;
  const std::uint64_t wanted = std::min(list.mBufferFill, list.mRemainingBytes);
  if (wanted == 0) return false;
  std::fstream& stream = *list.mStream;
  // An earlier list's short read left the stream failed; this one seeks anew.
  stream.clear();
  stream.seekg(list.mStreamPosition);
  if (!stream) return false;
  stream.read(reinterpret_cast<char*>(list.mReadBuffer.get()), std::streamsize(wanted));
  const std::uint64_t got = std::uint64_t(std::max<std::streamsize>(stream.gcount(), 0));
  if (got == 0) return false;
  list.mBufferFill = got;
  list.mBufferCursor = 0;
  list.mStreamPosition += std::streamoff(got);
  // A file cut short ends the list after the bytes it still had; the buffer
  // never serves bytes a read did not bring.
  list.mRemainingBytes = got < wanted ? 0 : list.mRemainingBytes - got;
  return true;
}

/// `size` bytes from the buffer, refilling as often as needed (a buffer may
/// be smaller than one entry).
bool takeBytes(tDumpedCostList& list, std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    if (list.mBufferCursor >= list.mBufferFill && !refill(list)) return false;
    const std::size_t count = std::size_t(std::min<std::uint64_t>(size, list.mBufferFill - list.mBufferCursor));
    std::memcpy(out, list.mReadBuffer.get() + list.mBufferCursor, count);
    list.mBufferCursor += count;
    out += count;
    size -= count;
  }
  return true;
}

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

/// Reads the entry at the buffer cursor into the current entry.
bool readEntry(tDumpedCostList& list) {
  std::uint8_t head[5];
  if (!takeBytes(list, head, sizeof head)) return false;
  float key;
  std::memcpy(&key, head, sizeof key);
  std::uint32_t count = head[4];
  if (count == 0xFF) {
    std::uint8_t wide[4];
    if (!takeBytes(list, wide, sizeof wide)) return false;
    count = littleEndian32(wide);
  }
  list.mCurrentKey = key;
  list.mCurrentCount = count;
  return true;
}

} // namespace

void ShareReadBuffers(tDumpableEdgeCostMap& lists, std::uint64_t budget) {
  std::vector<std::pair<std::uint64_t, tDumpedCostList*>> sorted;
  sorted.reserve(lists.size());
  for (auto& [mesh, list] : lists) sorted.emplace_back(list.mRemainingBytes, &list);
  std::sort(sorted.begin(), sorted.end());

  const std::uint64_t n = sorted.size();
  std::uint64_t left = std::max(5 * n, budget);
  for (std::uint64_t i = 0; i < n; ++i) {
    tDumpedCostList& list = *sorted[i].second;
    list.mReadBuffer.reset();
    list.mBufferFill = 0;
    list.mBufferCursor = ~std::uint64_t(0);
    const std::uint64_t bytes = sorted[i].first;
    if (bytes == 0) continue;
    const std::uint64_t share = std::max<std::uint64_t>(1, left / (n - i));
    const std::uint64_t pieces = (bytes + share - 1) / share;
    const std::uint64_t size = (bytes + pieces - 1) / pieces;
    list.mReadBuffer = std::make_unique<std::uint8_t[]>(size);
    list.mBufferFill = size;
    list.mBufferCursor = size;
    left -= std::min(left, size);
  }

  for (auto& [mesh, list] : lists) {
    // Lists the writer never filled (offset -1) or that got no buffer take
    // no part, whatever their counts say.
    if (!list.mReadBuffer || !HasEntriesLeft(list) || !readEntry(list)) endList(list);
  }
}

void AdvanceDumpedCostList(tDumpedCostList& list) {
  if (!HasEntriesLeft(list)) {
    endList(list);
    return;
  }
  ++list.mReadPosition;
  if (!HasEntriesLeft(list) || !readEntry(list)) endList(list);
}

} // namespace MultiPassSimplification
