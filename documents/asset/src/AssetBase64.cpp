#include "AssetBase64.h"

#include <qzOpenSSL/qzBase64.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kv::asset {

QString EncodeBase64(const QByteArray& bytes) {
  // Encoded a piece at a time straight into the text, so that a large
  // resource needs no second copy of its whole text on the way.
  constexpr int kPiece = 3 << 14;
  const int size = bytes.size();
  QString text;
  text.reserve(static_cast<int>(4 * ((static_cast<qint64>(size) + 2) / 3)));
  std::string piece;
  for (int done = 0; done < size; done += kPiece) {
    if (!qz::base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.constData() + done),
                          static_cast<std::uint64_t>(std::min(kPiece, size - done)), piece,
                          qz::BASE64_STANDARD))
      return QString::fromLatin1(bytes.toBase64());
    text.append(QLatin1String(piece.data(), static_cast<int>(piece.size())));
  }
  return text;
}

QByteArray DecodeBase64(const QString& text) {
  // Strictly formed text is decoded a piece at a time straight into the
  // bytes. Every piece but the last holds whole groups and no padding, the
  // last at least one group and whatever padding the text has, so each
  // piece is strictly formed exactly when the whole text is.
  constexpr int kPiece = 4 << 14;
  const int length = text.size();
  QByteArray bytes(static_cast<int>(3 * static_cast<qint64>(length) / 4), Qt::Uninitialized);
  char* out = bytes.data();
  std::vector<std::uint8_t> decoded;
  for (int done = 0; done < length;) {
    const int rest = length - done;
    const bool last = rest < 2 * kPiece;
    const int piece = last ? rest : kPiece;
    // Latin-1 turns every character outside ASCII into one that is not
    // Base64, as UTF-8 does, so the same texts are strictly formed.
    const QByteArray latin = QStringView(text).mid(done, piece).toLatin1();
    if (!qz::base64Decode(latin.constData(), static_cast<std::uint64_t>(latin.size()), decoded,
                          qz::BASE64_STANDARD) ||
        (!last && decoded.size() != 3 * static_cast<std::size_t>(piece) / 4))
      return QByteArray::fromBase64(text.toUtf8());
    if (!decoded.empty()) std::memcpy(out, decoded.data(), decoded.size());
    out += decoded.size();
    done += piece;
  }
  bytes.resize(static_cast<int>(out - bytes.data()));
  return bytes;
}

} // namespace kv::asset
