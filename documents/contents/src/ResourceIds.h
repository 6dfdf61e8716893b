#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QtEndian>

#include <string>

namespace kv::client::resourceids {

/// The content-addressed id of a picture kept as a container resource:
/// prefix, then Base64 (standard, padded) of the SHA-1 digest of the bytes
/// followed by their size as a 32-bit little-endian integer, then "." and
/// the extension. Equal bytes share one resource.
inline QByteArray ContentAddressedId(const char* prefix, const QByteArray& data,
                                     const std::string& extension) {
  QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha1);
  char size[4];
  qToLittleEndian<qint32>(static_cast<qint32>(data.size()), size);
  digest.append(size, 4);
  return QByteArray(prefix) + digest.toBase64() + '.' +
         QByteArray(extension.data(), static_cast<int>(extension.size()));
}

} // namespace kv::client::resourceids
