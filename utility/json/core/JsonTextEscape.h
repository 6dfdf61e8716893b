#pragma once

// The JSON escaping of UTF-8 text, shared by JsonKit and JsonQtKit (each
// compiles its own copy). Control characters and U+007F to U+009F become
// escapes, '"' and '\' are escaped, everything else is copied, "/" included.
// The text is validated on the way by utfcpp's decoder: an invalid sequence
// stops the escaping there.

#include <qzSystem/qzIoDevice.h>

#include <utf8.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qz::json {

namespace escape_detail {

/// Bytes copied as they are: printable ASCII except '"' and '\'.
constexpr std::array<bool, 256> makePlain() {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x7F; ++c) table[c] = c != '"' && c != '\\';
  return table;
}
inline constexpr std::array<bool, 256> kPlain = makePlain();

template <class Sink> void putEscape(Sink& sink, std::uint32_t codePoint) {
  char text[6] = {'\\', 0, 0, 0, 0, 0};
  switch (codePoint) {
  case 0x08:
    text[1] = 'b';
    break;
  case 0x09:
    text[1] = 't';
    break;
  case 0x0A:
    text[1] = 'n';
    break;
  case 0x0C:
    text[1] = 'f';
    break;
  case 0x0D:
    text[1] = 'r';
    break;
  case 0x22:
    text[1] = '"';
    break;
  case 0x5C:
    text[1] = '\\';
    break;
  default: {
    static constexpr char kHex[] = "0123456789ABCDEF";
    text[1] = 'u';
    text[2] = kHex[(codePoint >> 12) & 0xF];
    text[3] = kHex[(codePoint >> 8) & 0xF];
    text[4] = kHex[(codePoint >> 4) & 0xF];
    text[5] = kHex[codePoint & 0xF];
    sink.append(text, 6);
    return;
  }
  }
  sink.append(text, 2);
}

} // namespace escape_detail

/// Escapes [begin, end) into sink, which offers append(const char*, size_t).
/// On invalid UTF-8 it stops and returns false, the code points before the
/// bad sequence having been written; errorText (if given) receives utfcpp's
/// message, or "Unknown error".
template <class Sink>
bool EscapeJsonTextTo(const char* begin, const char* end, Sink& sink, std::string* errorText) {
  const char* p = begin;
  while (p < end) {
    const char* run = p;
    while (p < end && escape_detail::kPlain[static_cast<unsigned char>(*p)]) ++p;
    if (p != run) sink.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const auto lead = static_cast<unsigned char>(*p);
    if (lead < 0x80) {
      escape_detail::putEscape(sink, lead);
      ++p;
      continue;
    }
    const char* next = p;
    std::uint32_t codePoint;
    try {
      codePoint = utf8::next(next, end);
    } catch (const utf8::exception& failure) {
      if (errorText) *errorText = failure.what();
      return false;
    } catch (...) {
      if (errorText) *errorText = "Unknown error";
      return false;
    }
    if (codePoint <= 0x9F)
      escape_detail::putEscape(sink, codePoint);
    else
      sink.append(p, static_cast<std::size_t>(next - p));
    p = next;
  }
  return true;
}

/// The same onto a device.
bool EscapeJsonText(const char* begin, const char* end, qzIoDevice* device,
                    std::string* errorText = nullptr);

} // namespace qz::json
