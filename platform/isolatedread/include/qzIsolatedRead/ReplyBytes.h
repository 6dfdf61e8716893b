#pragma once

// The byte form in which a child hands its answer back: values as the
// machine holds them (both sides are one build on one machine), texts and
// arrays behind their lengths. The reader checks every length against
// what is left before it allocates or copies, so a damaged answer gives a
// clean failure, never a large allocation or a read past its end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace qz::isolated {

/// Appends to one string. One thread at a time.
class ReplyWriter {
public:
  template <class T> void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    mBytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void text(std::string_view text) {
    value(std::uint64_t(text.size()));
    mBytes.append(text.data(), text.size());
  }
  /// count elements, without their count (the caller writes it where the
  /// reader needs it first).
  template <class T> void array(const T* data, std::uint64_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (count > 0) mBytes.append(reinterpret_cast<const char*>(data), std::size_t(count) * sizeof(T));
  }
  /// Room for count more bytes, so that a large answer is not copied as
  /// it grows.
  void reserve(std::uint64_t count) { mBytes.reserve(mBytes.size() + std::size_t(count)); }
  std::string& bytes() { return mBytes; }

private:
  std::string mBytes;
};

/// Reads what a ReplyWriter wrote. Once a read fails every later one fails
/// too (ok() tells). One thread at a time; the bytes must outlive it.
class ReplyReader {
public:
  explicit ReplyReader(std::string_view bytes) : mBytes(bytes) {}

  template <class T> bool value(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!take(sizeof v)) return false;
    std::memcpy(&v, mBytes.data() + mAt - sizeof v, sizeof v);
    return true;
  }
  bool text(std::string& text) {
    std::uint64_t length = 0;
    if (!value(length) || !holds(length, 1)) return fail();
    text.assign(mBytes.data() + mAt, std::size_t(length));
    mAt += std::size_t(length);
    return true;
  }
  template <class T> bool array(T* data, std::uint64_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!holds(count, sizeof(T))) return fail();
    if (count > 0) std::memcpy(data, mBytes.data() + mAt, std::size_t(count) * sizeof(T));
    mAt += std::size_t(count) * sizeof(T);
    return true;
  }
  /// Whether count elements of size bytes can still follow: the test to
  /// make before allocating for a count read from the answer.
  bool holds(std::uint64_t count, std::size_t size) const {
    return mOk && size > 0 && count <= (mBytes.size() - mAt) / size;
  }
  bool ok() const { return mOk; }
  bool atEnd() const { return mOk && mAt == mBytes.size(); }
  bool fail() { return mOk = false; }

private:
  bool take(std::size_t count) {
    if (!mOk || count > mBytes.size() - mAt) return fail();
    mAt += count;
    return true;
  }

  std::string_view mBytes;
  std::size_t mAt = 0;
  bool mOk = true;
};

} // namespace qz::isolated
