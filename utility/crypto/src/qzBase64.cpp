#include <qzOpenSSL/qzBase64.h>

#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

// OpenSSL's block coder, called on whole groups: it takes and answers int
// lengths, so long inputs go through in pieces of whole groups.
constexpr std::uint64_t kEncodePiece = std::uint64_t(3) << 28; // 4 << 28 characters out
constexpr std::uint64_t kDecodePiece = std::uint64_t(4) << 28; // 3 << 28 bytes out
// URL-safe text is turned into the standard alphabet this much at a time.
constexpr std::size_t kTranslatePiece = 4 << 12;

bool isUrlSafe(Base64CharSet set) { return set == BASE64_URL || set == BASE64_URL_NO_PADDING; }
bool isUnpadded(Base64CharSet set) {
  return set == BASE64_STANDARD_NO_PADDING || set == BASE64_URL_NO_PADDING;
}

char standardLetter(char c) { return c == '-' ? '+' : c == '_' ? '/' : c; }
char sameLetter(char c) { return c; }

/// Decodes `count` characters, a multiple of 4, into 3 bytes a group. The
/// block coder reads "=" as zero bits wherever it stands, answers another
/// count for text outside the standard alphabet (it trims white space at the
/// ends and refuses any other character), so the count checks the alphabet.
bool decodeGroups(const char* text, std::uint64_t count, std::uint8_t* out) {
  for (std::uint64_t done = 0; done < count;) {
    const std::uint64_t piece = std::min(count - done, kDecodePiece);
    const int got = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(text + done),
                                    static_cast<int>(piece));
    if (got < 0 || static_cast<std::uint64_t>(got) != 3 * (piece / 4)) return false;
    out += got;
    done += piece;
  }
  return true;
}

/// The same for URL-safe text, through a small buffer of standard letters
/// ("+" and "/" stand for themselves too).
bool decodeUrlGroups(const char* text, std::uint64_t count, std::uint8_t* out) {
  char standard[kTranslatePiece];
  for (std::uint64_t done = 0; done < count;) {
    const auto piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kTranslatePiece));
    std::transform(text + done, text + done + piece, standard, standardLetter);
    if (!decodeGroups(standard, piece, out)) return false;
    out += 3 * (piece / 4);
    done += piece;
  }
  return true;
}

} // namespace

bool base64Encode(const std::uint8_t* data, std::uint64_t length, std::string& text,
                  Base64CharSet charSet) {
  text.clear();
  if (!data || length == 0) return true;
  const std::uint64_t encoded = 4 * ((length + 2) / 3);
  // Each piece ends with a zero byte, which the next piece overwrites.
  text.resize(encoded + 1);
  auto* out = reinterpret_cast<unsigned char*>(text.data());
  for (std::uint64_t done = 0; done < length;) {
    const std::uint64_t piece = std::min(length - done, kEncodePiece);
    out += EVP_EncodeBlock(out, data + done, static_cast<int>(piece));
    done += piece;
  }
  text.resize(encoded);
  if (charSet < BASE64_STANDARD || charSet > BASE64_URL_NO_PADDING) return false;
  if (isUnpadded(charSet)) text.erase(text.find_last_not_of('=') + 1);
  if (isUrlSafe(charSet)) {
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
  }
  return true;
}

bool base64Decode(const char* text, std::uint64_t length, std::vector<std::uint8_t>& bytes,
                  Base64CharSet charSet) {
  bytes.clear();
  if (length < 2 || !text) return true;
  auto signedDecoded = static_cast<std::int64_t>(3 * length / 4);
  if (text[length - 1] == '=') {
    --signedDecoded;
    if (text[length - 2] == '=') --signedDecoded;
  }
  if (signedDecoded <= 0)
    return std::find_if(text, text + length, [](char c) { return c != '='; }) != text + length;
  const auto decoded = static_cast<std::uint64_t>(signedDecoded);
  const std::uint64_t padded = 4 * ((decoded + 2) / 3);
  if (padded < length) return false;
  if (charSet == BASE64_STANDARD || charSet == BASE64_URL) {
    if (padded != length) return false;
  } else if (!isUnpadded(charSet) || padded - length > 2) {
    return false;
  }
  // The text as the coder reads it is the given one followed by the padding
  // that an unpadded set leaves out: "=" may only end it, at most twice, so
  // that every group decodes to what the text holds.
  const char* const end = text + length;
  const char* const firstPad = static_cast<const char*>(std::memchr(text, '=', length));
  if (firstPad && (padded - static_cast<std::uint64_t>(firstPad - text) > 2 ||
                   std::any_of(firstPad, end, [](char c) { return c != '='; })))
    return false;

  bytes.resize(decoded);
  // Every group but the last straight into the bytes; the last one, which
  // may hold padding (written or left out), through a group of its own so
  // that the coder's bytes for the padding land outside.
  const bool urlSafe = isUrlSafe(charSet);
  const std::uint64_t leading = padded - 4;
  char last[4] = {'=', '=', '=', '='};
  std::transform(text + leading, end, last, urlSafe ? standardLetter : sameLetter);
  std::uint8_t lastBytes[3];
  if (!(urlSafe ? decodeUrlGroups : decodeGroups)(text, leading, bytes.data()) ||
      !decodeGroups(last, 4, lastBytes)) {
    bytes.clear();
    return false;
  }
  std::copy_n(lastBytes, decoded - 3 * (leading / 4), bytes.data() + 3 * (leading / 4));
  return true;
}

bool base64Decode(const std::string& text, std::vector<std::uint8_t>& bytes,
                  Base64CharSet charSet) {
  return base64Decode(text.data(), text.size(), bytes, charSet);
}

bool base64Decode(const std::string& text, std::string& bytes, Base64CharSet charSet) {
  std::vector<std::uint8_t> decoded;
  const bool ok = base64Decode(text.data(), text.size(), decoded, charSet);
  bytes.assign(decoded.begin(), decoded.end());
  return ok;
}

std::string base64CreateUuid(Base64CharSet charSet) {
  const std::string hex = qzSystemUtils::CreateUuid(false);
  std::string raw;
  if (hex.empty() || !qzStringUtils::FromHex(hex.data(), hex.size(), raw)) return {};
  std::string text;
  base64Encode(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), text, charSet);
  return text;
}

} // namespace qz
