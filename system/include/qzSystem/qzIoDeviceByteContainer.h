#pragma once

#include <qzSystem/qzIoDevice.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace qz {

/// A byte device over a contiguous container that the caller owns and keeps
/// alive longer than the device: std::string, std::vector<char>, QByteArray or
/// any container with size(), resize() and data(). Reading and writing keep
/// separate positions, like a string stream: writing overwrites in place and
/// grows the container past its end (never shrinks it); reading never moves
/// the write position.
///
/// A failed seek sets a sticky error flag. A write that would grow the
/// container beyond what its size type can count, or that the container
/// cannot grow to (its resize throws, as when memory runs out), sets the flag
/// too and writes nothing; writeBytes never throws. One thread at a time.
template <class Container> class qzIoDeviceByteContainer : public qzIoDevice {
public:
  explicit qzIoDeviceByteContainer(Container& container) : mContainer(&container) {}
  ~qzIoDeviceByteContainer() override = default;

  std::uint64_t readBytes(char* destination, std::uint64_t count) override {
    const std::uint64_t size = sizeOf();
    if (mReadPosition >= size) return 0;
    const std::uint64_t n = count < size - mReadPosition ? count : size - mReadPosition;
    if (n == 0) return 0;
    std::memcpy(destination, mContainer->data() + mReadPosition, n);
    mReadPosition += n;
    return n;
  }

  /// Lends the container's own bytes; a write may move them.
  std::uint64_t lendBytes(const char*& data, std::uint64_t count) override {
    data = nullptr;
    const std::uint64_t size = sizeOf();
    if (mReadPosition >= size || count == 0) return 0;
    const std::uint64_t n = count < size - mReadPosition ? count : size - mReadPosition;
    data = reinterpret_cast<const char*>(mContainer->data()) + mReadPosition;
    mReadPosition += n;
    return n;
  }

  std::uint64_t writeBytes(const char* source, std::uint64_t count) override {
    if (count == 0) return 0;
    if (count > kMaxSize || mWritePosition > kMaxSize - count) {
      mError = true;
      return 0;
    }
    const std::uint64_t end = mWritePosition + count;
    if (end > sizeOf()) {
      // Writers call this from destructors and flushes that cannot let an
      // exception through; the failure is reported through the flag.
      try {
        mContainer->resize(static_cast<tSize>(end));
      } catch (...) {
        mError = true;
        return 0;
      }
    }
    std::memcpy(mContainer->data() + mWritePosition, source, count);
    mWritePosition = end;
    return count;
  }

  bool hasError() const override { return mError; }
  bool atEnd() const override { return mReadPosition >= sizeOf(); }
  bool seekg(std::int64_t offset, SeekStart start) override {
    return seek(mReadPosition, offset, start);
  }
  bool seekp(std::int64_t offset, SeekStart start) override {
    return seek(mWritePosition, offset, start);
  }
  std::uint64_t tellg() override { return mReadPosition; }
  /// The container's size, not the write position.
  std::uint64_t tellp() override { return sizeOf(); }

private:
  using tSize = decltype(std::declval<Container&>().size());
  static constexpr std::uint64_t kMaxSize =
      static_cast<std::uint64_t>(std::numeric_limits<tSize>::max());

  std::uint64_t sizeOf() const { return static_cast<std::uint64_t>(mContainer->size()); }

  bool seek(std::uint64_t& position, std::int64_t offset, SeekStart start) {
    std::uint64_t base = 0;
    switch (start) {
    case FROM_BEGIN:
      base = 0;
      break;
    case FROM_CURRENT:
      base = position;
      break;
    case FROM_END:
      base = sizeOf();
      break;
    default:
      mError = true;
      return good();
    }
    // Unsigned arithmetic: a target before the start wraps above the size.
    const std::uint64_t target = base + static_cast<std::uint64_t>(offset);
    const std::uint64_t size = sizeOf();
    if (target > size) {
      mError = true;
      position = size;
    } else {
      position = target;
    }
    return good();
  }

  Container* mContainer;
  std::uint64_t mReadPosition = 0;
  std::uint64_t mWritePosition = 0;
  bool mError = false;
};

} // namespace qz
