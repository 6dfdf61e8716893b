/*
 * Checks that a byte array holds exactly one streamed QVariant before Qt is asked to read it. Fits
 * puts a cursor on the array; variant and value then call each other down through nested
 * containers, and the reading helpers compare with the end before they move the cursor. The first
 * step that does not fit returns false, which is passed straight up and ends the walk.
 */
#include "UserDataCheck.h"

#include <QMetaType>

#include <cstring>

namespace {

// The fewest bytes a value of each container's elements takes: a variant's
// type and null flag; a text's or a byte array's length.
constexpr std::size_t kSmallestVariant = 5;
constexpr std::size_t kSmallestSized = 4;
// A key's length plus a variant's header, 4 + 5 = 9 bytes: 90 bytes left admit at most 10 entries.
constexpr std::size_t kSmallestMapEntry = kSmallestSized + kSmallestVariant;

// Values of a fixed size in the stream (floats go as doubles: the stream's
// default precision).
std::size_t fixedSize(std::uint32_t type) {
  switch (type) {
  case QMetaType::Bool:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar: return 1;
  case QMetaType::QChar:
  case QMetaType::Short:
  case QMetaType::UShort: return 2;
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::QTime: return 4;
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::Double:
  case QMetaType::Float:
  case QMetaType::QDate:
  case QMetaType::QSize:
  case QMetaType::QPoint: return 8;
  case QMetaType::QUuid:
  case QMetaType::QRect:
  case QMetaType::QSizeF:
  case QMetaType::QLine:
  case QMetaType::QPointF: return 16;
  case QMetaType::QRectF:
  case QMetaType::QLineF: return 32;
  // Zero means "no fixed size": value() reads it as false and goes on to its own switch.
  default: return 0;
  }
}

// The stream's UTF-16 units (big-endian) equal the Latin-1 text.
bool isBigEndianText(const QByteArray& units, const char* latin1) {
  const std::size_t length = std::strlen(latin1);
  if (static_cast<std::size_t>(units.size()) != 2 * length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (units[int(2 * i)] != 0 || units[int(2 * i + 1)] != latin1[i]) return false;
  return true;
}

} // namespace

UserDataCheck::UserDataCheck(const char* data, std::size_t size)
    : mAt(reinterpret_cast<const unsigned char*>(data)), mEnd(mAt + size) {}

bool UserDataCheck::Fits(const QByteArray& bytes) {
  UserDataCheck walk(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return walk.variant(0) && walk.mAt == walk.mEnd;
}

bool UserDataCheck::skip(std::size_t count) {
  // Compares with the distance left rather than moving the pointer first, so a huge count can
  // never carry it past the end.
  if (static_cast<std::size_t>(mEnd - mAt) < count) return false;
  mAt += count;
  return true;
}

bool UserDataCheck::readU32(std::uint32_t& value) {
  if (mEnd - mAt < 4) return false;
  value = (std::uint32_t(mAt[0]) << 24) | (std::uint32_t(mAt[1]) << 16) |
          (std::uint32_t(mAt[2]) << 8) | std::uint32_t(mAt[3]);
  mAt += 4;
  return true;
}

bool UserDataCheck::readU8(std::uint8_t& value) {
  if (mAt == mEnd) return false;
  value = *mAt++;
  return true;
}

bool UserDataCheck::sized(bool utf16, QByteArray* raw) {
  std::uint32_t length = 0;
  if (!readU32(length)) return false;
  // Must precede the parity test, which all ones would fail as odd; `raw` stays as the caller left
  // it.
  if (length == 0xFFFFFFFFu) return true; // null
  if (utf16 && (length & 1u) != 0) return false;
  const unsigned char* start = mAt;
  if (!skip(length)) return false;
  if (raw) *raw = QByteArray(reinterpret_cast<const char*>(start), static_cast<int>(length));
  return true;
}

bool UserDataCheck::count(std::size_t smallest, std::uint32_t& elements) {
  // The count is read first, so the bytes left are those after it. Dividing avoids an overflowing
  // product: 20 bytes at 9 per entry allow 2, and 3 is refused.
  return readU32(elements) && elements <= static_cast<std::size_t>(mEnd - mAt) / smallest;
}

bool UserDataCheck::variant(int depth) {
  if (depth > kMaxDepth) return false;
  std::uint32_t type = 0;
  std::uint8_t isNull = 0;
  // The null flag is only stepped over: a null variant of a known type still carries its value in
  // the stream.
  if (!readU32(type) || !readU8(isNull)) return false;
  // An invalid variant carries nothing more; a user type would carry its
  // name and a form only its own code knows.
  if (type == QMetaType::UnknownType) return true;
  return value(type, depth);
}

bool UserDataCheck::value(std::uint32_t type, int depth) {
  if (const std::size_t size = fixedSize(type)) return skip(size);
  std::uint32_t elements = 0;
  switch (type) {
  case QMetaType::QString:
  case QMetaType::QLocale: return sized(true);
  case QMetaType::QByteArray:
  case QMetaType::QUrl: return sized(false);
  case QMetaType::QBitArray: {
    std::uint32_t bits = 0;
    // 11 bits take (11 + 7) / 8 = 2 bytes. The sum is widened first, since in 32 bits 0xFFFFFFFF +
    // 7 would wrap to 6 and ask for no bytes.
    return readU32(bits) && skip((std::size_t(bits) + 7) / 8);
  }
  case QMetaType::QDateTime: {
    std::uint8_t spec = 0;
    // Eight bytes of day, four of time, one of spec; local and UTC values end there, at 13 bytes.
    if (!skip(8 + 4) || !readU8(spec)) return false;
    if (spec == Qt::OffsetFromUTC) return skip(4);
    if (spec != Qt::TimeZone) return true;
    // A zone is its id; a fixed offset writes a marker id, then its own id,
    // offset, name, abbreviation, country and comment.
    QByteArray id;
    if (!sized(true, &id)) return false;
    if (!isBigEndianText(id, "OffsetFromUtc")) return true;
    return sized(true) && skip(4) && sized(true) && sized(true) && skip(4) && sized(true);
  }
  // A variant directly inside a variant counts as a level too, or a chain of them would escape the
  // depth limit.
  case QMetaType::QVariant: return variant(depth + 1);
  case QMetaType::QStringList:
  case QMetaType::QByteArrayList:
    if (!count(kSmallestSized, elements)) return false;
    for (std::uint32_t i = 0; i < elements; ++i)
      if (!sized(type == QMetaType::QStringList)) return false;
    return true;
  case QMetaType::QVariantList:
    if (!count(kSmallestVariant, elements)) return false;
    for (std::uint32_t i = 0; i < elements; ++i)
      if (!variant(depth + 1)) return false;
    return true;
  case QMetaType::QVariantMap:
  case QMetaType::QVariantHash:
    if (!count(kSmallestMapEntry, elements)) return false;
    for (std::uint32_t i = 0; i < elements; ++i)
      if (!sized(true) || !variant(depth + 1)) return false;
    return true;
  // A type of unknown form cannot be stepped over, so the whole value is refused.
  default: return false;
  }
}
