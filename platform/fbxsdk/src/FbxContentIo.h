#pragma once

// Typed writes and checked reads of object content over an FbxStream. The
// content only lives while one program runs (it goes to a peripheral and
// comes back), so values are in the machine's own byte order; reads still
// check every count against what the stream really gives, since a damaged
// block file can give anything.

#include <fbxsdk/FbxStream.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace fbxsdk_impl {

/// Stream requests stay well below the stream's 2^31-byte limit.
inline constexpr std::size_t kContentChunkBytes = std::size_t(1) << 30;

class ContentWriter {
public:
  explicit ContentWriter(FbxStream& stream) : mStream(stream) {}

  bool ok() const { return mOk; }

  void bytes(const void* data, std::size_t size) {
    const auto* cursor = static_cast<const char*>(data);
    while (mOk && size > 0) {
      const int chunk = static_cast<int>(std::min(size, kContentChunkBytes));
      mOk = mStream.Write(cursor, chunk) == chunk;
      cursor += chunk;
      size -= static_cast<std::size_t>(chunk);
    }
  }
  template <class T> void value(const T& item) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&item, sizeof(T));
  }
  void text(const std::string& item) {
    count(item.size());
    bytes(item.data(), item.size());
  }
  template <class T> void array(const T* items, std::size_t size) {
    static_assert(std::is_trivially_copyable_v<T>);
    count(size);
    if (size > 0) bytes(items, size * sizeof(T));
  }
  /// Counts are 31-bit: everything the content holds is indexed by int.
  void count(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) mOk = false;
    value(static_cast<std::uint32_t>(size));
  }

private:
  FbxStream& mStream;
  bool mOk = true;
};

class ContentReader {
public:
  explicit ContentReader(FbxStream& stream) : mStream(stream) {}

  bool ok() const { return mOk; }
  void fail() { mOk = false; }

  bool bytes(void* data, std::size_t size) {
    auto* cursor = static_cast<char*>(data);
    while (mOk && size > 0) {
      const int chunk = static_cast<int>(std::min(size, kContentChunkBytes));
      mOk = mStream.Read(cursor, chunk) == chunk;
      cursor += chunk;
      size -= static_cast<std::size_t>(chunk);
    }
    return mOk;
  }
  template <class T> bool value(T& item) {
    static_assert(std::is_trivially_copyable_v<T>);
    return bytes(&item, sizeof(T));
  }
  bool count(std::size_t& size) {
    std::uint32_t raw = 0;
    if (!value(raw) || raw > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return mOk = false;
    size = raw;
    return true;
  }
  bool text(std::string& item) {
    std::size_t size = 0;
    if (!count(size)) return false;
    item.clear();
    // Grows with what arrives, never with what the count claims.
    constexpr std::size_t kStep = 1 << 16;
    while (mOk && item.size() < size) {
      const std::size_t at = item.size();
      item.resize(std::min(size, at + kStep));
      bytes(item.data() + at, item.size() - at);
    }
    return mOk;
  }
  template <class T> bool array(std::vector<T>& items) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::size_t size = 0;
    if (!count(size)) return false;
    items.clear();
    constexpr std::size_t kStep = (std::size_t(1) << 20) / sizeof(T) + 1;
    while (mOk && items.size() < size) {
      const std::size_t at = items.size();
      items.resize(std::min(size, at + kStep));
      bytes(items.data() + at, (items.size() - at) * sizeof(T));
    }
    return mOk;
  }

private:
  FbxStream& mStream;
  bool mOk = true;
};

} // namespace fbxsdk_impl
