#include <qzOpenSSL/qzBase64.h>

#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace qz {

namespace {

struct BioChain {
  BIO* mBase64 = BIO_new(BIO_f_base64());
  BIO* mMemory = nullptr;
  ~BioChain() { BIO_free_all(mBase64 ? mBase64 : mMemory); }
  bool link() {
    if (!mBase64 || !mMemory) return false;
    BIO_set_flags(mBase64, BIO_FLAGS_BASE64_NO_NL);
    BIO_push(mBase64, mMemory);
    return true;
  }
};

bool isUrlSafe(Base64CharSet set) { return set == BASE64_URL || set == BASE64_URL_NO_PADDING; }
bool isUnpadded(Base64CharSet set) {
  return set == BASE64_STANDARD_NO_PADDING || set == BASE64_URL_NO_PADDING;
}

} // namespace

bool base64Encode(const std::uint8_t* data, std::uint64_t length, std::string& text,
                  Base64CharSet charSet) {
  text.clear();
  if (!data || length == 0) return true;
  BioChain chain;
  chain.mMemory = BIO_new(BIO_s_mem());
  if (!chain.link()) return false;
  for (std::uint64_t done = 0; done < length;) {
    const int piece = static_cast<int>(std::min<std::uint64_t>(length - done, INT_MAX / 2));
    const int written = BIO_write(chain.mBase64, data + done, piece);
    if (written <= 0) {
      if (!BIO_should_retry(chain.mBase64)) return false;
      continue;
    }
    done += static_cast<std::uint64_t>(written);
  }
  if (BIO_flush(chain.mBase64) != 1) return false;
  char* encoded = nullptr;
  const long size = BIO_get_mem_data(chain.mMemory, &encoded);
  text.assign(encoded, static_cast<std::size_t>(size));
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
    return std::string(text, length).find_first_not_of('=') != std::string::npos;
  const auto decoded = static_cast<std::uint64_t>(signedDecoded);
  const std::uint64_t padded = 4 * ((decoded + 2) / 3);
  if (padded < length) return false;
  std::string work(text, length);
  if (charSet == BASE64_STANDARD || charSet == BASE64_URL) {
    if (padded != length) return false;
  } else if (isUnpadded(charSet)) {
    if (padded - length > 2) return false;
    work.append(padded - length, '=');
  } else {
    return false;
  }
  if (isUrlSafe(charSet)) {
    std::replace(work.begin(), work.end(), '-', '+');
    std::replace(work.begin(), work.end(), '_', '/');
  }
  // OpenSSL's filter skips characters outside the alphabet in some
  // positions; the alphabet is checked first so that no such text decodes.
  const auto outside = [](char c) {
    return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
             c == '+' || c == '/' || c == '=');
  };
  if (std::any_of(work.begin(), work.end(), outside)) return false;
  const std::size_t firstPad = work.find('=');
  if (firstPad != std::string::npos && work.find_first_not_of('=', firstPad) != std::string::npos)
    return false;
  // A last group has at most two padding characters; OpenSSL's filter would
  // turn further ones into bytes the text does not hold.
  if (firstPad != std::string::npos && work.size() - firstPad > 2) return false;
  if (work.size() > static_cast<std::size_t>(INT_MAX)) return false;
  BioChain chain;
  chain.mMemory = BIO_new_mem_buf(work.data(), static_cast<int>(work.size()));
  if (!chain.link()) return false;
  bytes.resize(decoded);
  std::uint64_t done = 0;
  while (done < decoded) {
    const int piece = static_cast<int>(std::min<std::uint64_t>(decoded - done, INT_MAX / 2));
    const int got = BIO_read(chain.mBase64, bytes.data() + done, piece);
    if (got <= 0) {
      if (BIO_should_retry(chain.mBase64)) continue;
      bytes.clear();
      return false;
    }
    done += static_cast<std::uint64_t>(got);
  }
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
