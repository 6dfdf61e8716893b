#pragma once

#include <cstdint>
#include <fstream>
#include <ios>
#include <memory>

namespace MultiPassSimplification {

/// Where one mesh's cost log lies in the dump file, and the reading state of
/// the cost sorting over it. The disk writer of the first pass fills the
/// position, stream, remaining bytes, read position and entry count once the
/// log is on disk; the cost sorting owns the rest. The initialisers are the
/// state the job scheduler creates an entry in. Used by one thread at a time.
struct tDumpedCostList {
  /// The cost sorting's read buffer, or null.
  std::unique_ptr<std::uint8_t[]> mReadBuffer;
  /// Start of the record's entries not yet read (offset -1: nothing dumped).
  std::streampos mStreamPosition = std::streampos(std::streamoff(-1));
  /// The dump stream; borrowed from the whole-scene driver.
  std::fstream* mStream = nullptr;
  /// Bytes valid in the read buffer.
  std::uint64_t mBufferFill = 0;
  /// Next byte to read in the buffer.
  std::uint64_t mBufferCursor = ~std::uint64_t(0);
  /// Bytes of the record's entries not yet read from the file.
  std::uint64_t mRemainingBytes = 0;
  /// Entries taken so far.
  std::uint64_t mReadPosition = ~std::uint64_t(0);
  std::uint64_t mEntryCount = 0;
  /// The entry at the read position: negated cost, triangles removed.
  float mCurrentKey = 0.0f;
  std::uint32_t mCurrentCount = 0;
};

} // namespace MultiPassSimplification
