#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace of {

/// Whole-table operations over the state bytes of the visual-state table,
/// done block by block with the widest registers the processor offers.
///
/// The updater works on the padded CPU copies of the table's buffers: both
/// must hold at least `getBlockCount() * getBlockSize()` bytes, which a
/// padding to a multiple of 32 bytes guarantees for every updater, so all
/// updaters touch the same bytes and give the same results. The buffers are
/// not owned. The shadow buffer may be null (no comparison then). Used by
/// one thread at a time.
class LIVEGENGRAPHICS_EXPORT ofVisualStateTableBufferUpdaterInterface {
public:
  enum tKind : std::uint8_t { AVX2 = 0, SSE2 = 1, UInt64 = 2 };

  virtual ~ofVisualStateTableBufferUpdaterInterface();
  ofVisualStateTableBufferUpdaterInterface(const ofVisualStateTableBufferUpdaterInterface&) = delete;
  ofVisualStateTableBufferUpdaterInterface& operator=(const ofVisualStateTableBufferUpdaterInterface&) = delete;

  /// byte = value | (byte & ~mask).
  virtual void updateAll(std::uint8_t mask, std::uint8_t value) = 0;
  /// byte &= ~bits.
  virtual void resetAll(std::uint8_t bits) = 0;
  /// byte |= bits.
  virtual void setAll(std::uint8_t bits) = 0;
  /// For every byte: changed |= state ^ shadow, used |= state, shadow =
  /// state. Without a shadow buffer (or states) the outputs are untouched.
  virtual void copyAndCompare(std::uint8_t& changedBits, std::uint8_t& usedBits) = 0;

  tKind getKind() const { return mKind; }
  /// "AVX2", "SSE2" or "UInt64".
  const char* getName() const;
  std::size_t getBlockSize() const { return mBlockSize; }
  std::size_t getBlockCount() const { return mBlockCount; }

  /// The updater the processor runs best (AVX2, else SSE2, else UInt64),
  /// unless a kind was forced; an AVX2 request on a processor without it
  /// falls back to SSE2. `elementCount` is the table's element count.
  static std::unique_ptr<ofVisualStateTableBufferUpdaterInterface> Create(std::uint8_t* states,
                                                                          std::uint8_t* shadow,
                                                                          std::size_t elementCount);
  /// Creates exactly the given kind; null when the processor lacks it.
  static std::unique_ptr<ofVisualStateTableBufferUpdaterInterface>
  CreateKind(tKind kind, std::uint8_t* states, std::uint8_t* shadow, std::size_t elementCount);
  static bool IsKindAvailable(tKind kind);

protected:
  ofVisualStateTableBufferUpdaterInterface(tKind kind, std::size_t blockSize, std::uint8_t* states,
                                           std::uint8_t* shadow, std::size_t elementCount);

  std::uint8_t* mStates;
  std::uint8_t* mShadow;
  std::size_t mBlockCount;

private:
  tKind mKind;
  std::size_t mBlockSize;
};

namespace impl {
/// The AVX2 updater lives in its own source, compiled for AVX2; only called
/// once the processor reported it.
std::unique_ptr<ofVisualStateTableBufferUpdaterInterface>
createAvx2BufferUpdater(std::uint8_t* states, std::uint8_t* shadow, std::size_t elementCount);
} // namespace impl

} // namespace of
