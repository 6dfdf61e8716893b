#pragma once

// Walks the bytes of a hand-over value before Qt reads them.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

/// Qt's stream reader reserves a list's announced count before it reads a
/// single element, so a few bytes from another process could make it ask
/// for any amount of memory (and a deep nest of lists could exhaust the
/// stack). This walk checks, without allocating, that the bytes hold one
/// value of the Qt 5.15 stream form in which every length and count fits in
/// the bytes that are left, nested at most kMaxDepth deep.
///
/// It knows the types a hand-over holds: numbers, characters, texts, byte
/// and bit arrays, dates and times (time zones included), URLs, locales,
/// UUIDs, the geometry values of QtCore, nested variants, and lists, string
/// lists, byte-array lists, maps and hashes of these. Any other type is
/// refused. Any thread.
class UserDataCheck {
public:
  static constexpr int kMaxDepth = 64;

  static bool Fits(const QByteArray& bytes);

private:
  UserDataCheck(const char* data, std::size_t size);

  bool variant(int depth);
  bool value(std::uint32_t type, int depth);
  bool skip(std::size_t count);
  bool readU32(std::uint32_t& value);
  bool readU8(std::uint8_t& value);
  /// A QString (`utf16`: an even length) or a QByteArray: a 32-bit length
  /// (all ones for null), then that many bytes, copied to `raw` when given.
  bool sized(bool utf16, QByteArray* raw = nullptr);
  /// A 32-bit count of elements that each take at least `smallest` bytes.
  bool count(std::size_t smallest, std::uint32_t& elements);

  const unsigned char* mAt;
  const unsigned char* mEnd;
};
