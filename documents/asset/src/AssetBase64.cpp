#include "AssetBase64.h"

#include <qzOpenSSL/qzBase64.h>

#include <string>
#include <vector>

namespace kv::asset {

QString EncodeBase64(const QByteArray& bytes) {
  std::string text;
  if (!qz::base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                        static_cast<std::uint64_t>(bytes.size()), text, qz::BASE64_STANDARD))
    return QString::fromLatin1(bytes.toBase64());
  return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

QByteArray DecodeBase64(const QByteArray& text) {
  std::vector<std::uint8_t> bytes;
  if (!qz::base64Decode(text.constData(), static_cast<std::uint64_t>(text.size()), bytes,
                        qz::BASE64_STANDARD))
    return QByteArray::fromBase64(text);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

} // namespace kv::asset
