#pragma once

#include <qzOpenSSL/qzOpenSSLExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

enum Base64CharSet : std::int32_t {
  /// A-Z a-z 0-9 + /, padding written and required.
  BASE64_STANDARD = 0,
  /// Standard alphabet, no padding written, padding optional when decoding.
  BASE64_STANDARD_NO_PADDING = 1,
  /// - in place of +, _ in place of /, padding written and required.
  BASE64_URL = 2,
  /// URL-safe alphabet without padding (as in JSON web tokens).
  BASE64_URL_NO_PADDING = 3,
};

/// Encodes without line breaks. An empty input gives true and an empty text;
/// an unknown character set leaves the standard text and gives false.
QZOPENSSL_EXPORT bool base64Encode(const std::uint8_t* data, std::uint64_t length,
                                   std::string& text, Base64CharSet charSet);
/// Decodes a text without line breaks; false for characters outside the
/// alphabet, padding the set does not allow, or lengths no encoder writes.
QZOPENSSL_EXPORT bool base64Decode(const std::string& text, std::string& bytes,
                                   Base64CharSet charSet);
QZOPENSSL_EXPORT bool base64Decode(const std::string& text, std::vector<std::uint8_t>& bytes,
                                   Base64CharSet charSet);
QZOPENSSL_EXPORT bool base64Decode(const char* text, std::uint64_t length,
                                   std::vector<std::uint8_t>& bytes, Base64CharSet charSet);
/// A new UUID's 16 bytes in Base64 (22 or 24 characters); empty when the
/// system cannot make one.
QZOPENSSL_EXPORT std::string base64CreateUuid(Base64CharSet charSet);

} // namespace qz
