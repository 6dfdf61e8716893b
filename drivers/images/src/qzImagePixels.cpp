/*
 * Moves pixels between QImage and qzImage storage, reversing the rows on the way in and, when
 * asked, on the way out. Pixels mostly travel as one RGBA word: rgbaWord and lookUpTable make it
 * from Qt data, rgbaAt from qzImage data, and put or storeWord writes it. 24-bit Qt rows already
 * hold R, G, B in that order and are copied as bytes. copyFromQt does not check its input, so a
 * caller settles the format and sizes the buffer first, while toQt checks its image itself. No
 * state is kept between calls.
 */
#include "qzImagePixels.h"

#include <QVector>

#include <array>
#include <cstring>

namespace qz::impl {

namespace {

// The answer 0 stands for a layout that toQt cannot read, such as a compressed one, and makes it
// return a null image.
int bytesPerPixelOf(qzImage::FormatMode format) {
  switch (format) {
  case qzImage::IT_RGB888:
    return 3;
  case qzImage::IT_RGBA8888:
    return 4;
  case qzImage::IT_RED8UI:
  case qzImage::IT_RED8UI_NORMALIZED:
    return 1;
  default:
    return 0;
  }
}

// A 32-bit Qt pixel (0xAARRGGBB in a native word) as the bytes R, G, B, A of
// a little-endian word: the red and blue bytes swap places.
inline std::uint32_t rgbaWord(std::uint32_t argb) {
  // For example 0xff112233 (R 0x11, G 0x22, B 0x33) keeps 0xff002200, gains 0x11 at the bottom and
  // 0x330000 above it: 0xff332211, stored as the bytes 11 22 33 ff.
  return (argb & 0xff00ff00u) | ((argb >> 16) & 0xffu) | ((argb & 0xffu) << 16);
}

inline void storeWord(unsigned char* out, std::uint32_t word) { std::memcpy(out, &word, 4); }

// Three-byte output is written byte by byte, because storing a whole word would spill into the
// next pixel and, at the last one, past the end of the row.
template <int OutBytes> void put(unsigned char* out, std::uint32_t rgba) {
  if constexpr (OutBytes == 4) {
    storeWord(out, rgba);
  } else {
    out[0] = static_cast<unsigned char>(rgba);
    out[1] = static_cast<unsigned char>(rgba >> 8);
    out[2] = static_cast<unsigned char>(rgba >> 16);
  }
}

// One row of 32-bit Qt pixels; opaque forces alpha 255. The rows never
// overlap, which lets the compiler work on several pixels at once.
template <int OutBytes>
void rowFrom32(const unsigned char* __restrict in, int width, bool opaque,
               unsigned char* __restrict out) {
  // The mask is ORed in, so 0 leaves the source alpha alone. The top byte of a Format_RGB32 pixel
  // is not an alpha value and has to be overwritten.
  const std::uint32_t alpha = opaque ? 0xff000000u : 0u;
  for (int x = 0; x < width; ++x) {
    std::uint32_t argb;
    std::memcpy(&argb, in + 4 * x, 4);
    put<OutBytes>(out + OutBytes * x, rgbaWord(argb) | alpha);
  }
}

template <int OutBytes> void rowFrom24(const unsigned char* in, int width, unsigned char* out) {
  if constexpr (OutBytes == 3) {
    std::memcpy(out, in, std::size_t(width) * 3);
  } else {
    for (int x = 0; x < width; ++x) {
      out[4 * x] = in[3 * x];
      out[4 * x + 1] = in[3 * x + 1];
      out[4 * x + 2] = in[3 * x + 2];
      out[4 * x + 3] = 0xff;
    }
  }
}

// The table covers all 256 byte values, so an index from the file needs no range check here.
template <int OutBytes>
void rowFrom8(const unsigned char* in, int width, const std::array<std::uint32_t, 256>& table,
              unsigned char* out) {
  for (int x = 0; x < width; ++x) put<OutBytes>(out + OutBytes * x, table[in[x]]);
}

// The RGBA words of the 256 values of an indexed or grey image, all opaque.
std::array<std::uint32_t, 256> lookUpTable(const QImage& source) {
  std::array<std::uint32_t, 256> table{};
  if (source.format() == QImage::Format_Grayscale8) {
    // The multiplication repeats the grey value in three bytes: 0x80 becomes 0x808080, and
    // 0xff808080 with alpha.
    for (std::uint32_t g = 0; g < 256; ++g) table[g] = 0xff000000u | g * 0x010101u;
    return table;
  }
  // Any alpha in the colour table is lost to the forced 255, and entries past its end stay black.
  const QVector<QRgb> colours = source.colorTable();
  for (int i = 0; i < 256; ++i)
    table[std::size_t(i)] = 0xff000000u | (i < colours.size() ? rgbaWord(colours[i]) : 0u);
  return table;
}

// The buffer must hold height times stride bytes, and the format must be one that isReadableFormat
// accepts: the switch takes anything it does not name for 8-bit pixels.
template <int OutBytes> void copyRows(const QImage& source, unsigned char* pixels) {
  const int width = source.width();
  const int height = source.height();
  const std::size_t stride = std::size_t(width) * OutBytes;
  const QImage::Format format = source.format();
  std::array<std::uint32_t, 256> table{};
  if (format == QImage::Format_Indexed8 || format == QImage::Format_Grayscale8)
    table = lookUpTable(source);
  for (int r = 0; r < height; ++r) {
    // Qt may pad its rows, so each one is fetched by number instead of stepping by width.
    const unsigned char* in = source.constScanLine(r);
    // With a height of 3, Qt row 0 lands at 2 * stride and row 2 at offset 0.
    unsigned char* out = pixels + std::size_t(height - 1 - r) * stride;
    switch (format) {
    case QImage::Format_RGB32:
      rowFrom32<OutBytes>(in, width, true, out);
      break;
    case QImage::Format_ARGB32:
      rowFrom32<OutBytes>(in, width, false, out);
      break;
    case QImage::Format_RGB888:
      rowFrom24<OutBytes>(in, width, out);
      break;
    default:
      rowFrom8<OutBytes>(in, width, table, out);
      break;
    }
  }
}

// The RGBA word of pixel x of a packed qzImage row.
template <int InBytes> inline std::uint32_t rgbaAt(const unsigned char* row, int x) {
  if constexpr (InBytes == 4) {
    std::uint32_t word;
    std::memcpy(&word, row + 4 * x, 4);
    return word;
  } else if constexpr (InBytes == 3) {
    return 0xff000000u | std::uint32_t(row[3 * x]) | std::uint32_t(row[3 * x + 1]) << 8 |
           std::uint32_t(row[3 * x + 2]) << 16;
  } else {
    return 0xff000000u | std::uint32_t(row[x]) * 0x010101u;
  }
}

// Any format other than Format_RGB888 is filled as 32-bit pixels, so the output row must then have
// room for 4 * width bytes.
template <int InBytes>
void fillQtRow(const unsigned char* in, int width, QImage::Format format, unsigned char* out) {
  if (format == QImage::Format_RGB888) {
    if constexpr (InBytes == 3) {
      std::memcpy(out, in, std::size_t(width) * 3);
    } else {
      for (int x = 0; x < width; ++x) put<3>(out + 3 * x, rgbaAt<InBytes>(in, x));
    }
    return;
  }
  // The byte swap of rgbaWord is its own inverse.
  for (int x = 0; x < width; ++x) storeWord(out + 4 * x, rgbaWord(rgbaAt<InBytes>(in, x)));
}

} // namespace

// The product is taken in 64 bits: 65536 x 65536 would overflow an int, but here it is 2^32 and
// exceeds the limit of 2^28.
bool isAcceptedSize(const QSize& size) {
  return size.width() > 0 && size.height() > 0 &&
         std::int64_t(size.width()) * std::int64_t(size.height()) <= kMaxImagePixels;
}

// The signs are tested before the casts, since a negative bound would turn into a huge unsigned
// number.
bool holdsPixels(const qzImage& image, int bytesPerPixel) {
  const int width = image.GetBound(0);
  const int height = image.GetBound(1);
  return image.GetData() && width > 0 && height > 0 &&
         image.GetByteSize() >=
             std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(bytesPerPixel);
}

// The default branch hands back a QImage that shares its pixels with the argument, so the common
// formats cost no copy.
QImage withQt4Format(const QImage& image) {
  switch (image.format()) {
  case QImage::Format_ARGB32_Premultiplied:
  case QImage::Format_RGBA64:
  case QImage::Format_RGBA64_Premultiplied:
    return image.convertToFormat(QImage::Format_ARGB32);
  case QImage::Format_RGBX64:
    return image.convertToFormat(QImage::Format_RGB32);
  case QImage::Format_Grayscale16:
    return image.convertToFormat(QImage::Format_Grayscale8);
  default:
    return image;
  }
}

bool isReadableFormat(QImage::Format format) {
  return format == QImage::Format_Indexed8 || format == QImage::Format_Grayscale8 ||
         format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
         format == QImage::Format_RGB888;
}

// Whatever is not IT_RGBA8888 is written as three bytes per pixel, so the caller must pass one of
// the two targets and size the buffer to match.
void copyFromQt(const QImage& source, qzImage::FormatMode target, unsigned char* pixels) {
  if (target == qzImage::IT_RGBA8888)
    copyRows<4>(source, pixels);
  else
    copyRows<3>(source, pixels);
}

void qt32ToRgbaInPlace(unsigned char* pixels, int width, int height, bool opaque) {
  // Each pair of rows swaps places through a small buffer, piece by piece: a
  // loop that reads and writes both rows of the pair at once ran at a third
  // of this speed in processes that had started threads (measured on AMD
  // EPYC, 4096-pixel rows).
  constexpr int kPiece = 4096;
  alignas(64) unsigned char held[kPiece * 4];
  const std::size_t stride = std::size_t(width) * 4;
  // Rounding up includes the middle row: a height of 3 gives two turns, rows 0 and 2 and then row
  // 1 with itself, which still needs its colours converted.
  for (int r = 0; r < (height + 1) / 2; ++r) {
    unsigned char* top = pixels + std::size_t(r) * stride;
    unsigned char* bottom = pixels + std::size_t(height - 1 - r) * stride;
    for (int x = 0; x < width; x += kPiece) {
      // A row of 4097 pixels is done as a piece of 4096 and a piece of 1.
      const int count = width - x < kPiece ? width - x : kPiece;
      const std::size_t offset = std::size_t(x) * 4;
      // The converted top piece must be held before the bottom one overwrites it. The buffer also
      // keeps input and output apart for the middle row, as rowFrom32 requires.
      rowFrom32<4>(top + offset, count, opaque, held);
      // The middle row of an odd height is its own partner.
      if (bottom != top) rowFrom32<4>(bottom + offset, count, opaque, top + offset);
      std::memcpy(bottom + offset, held, std::size_t(count) * 4);
    }
  }
}

QImage toQt(const qzImage& image, QImage::Format format, bool flip) {
  const int bytesPerPixel = bytesPerPixelOf(image.GetFormat());
  // Checked before the loop below, which reads height rows of stride bytes without looking at the
  // data size again.
  if (bytesPerPixel == 0 || !holdsPixels(image, bytesPerPixel)) return QImage();
  const int width = image.GetBound(0);
  const int height = image.GetBound(1);
  QImage out(width, height, format);
  if (out.isNull()) return out;
  const std::size_t stride = std::size_t(width) * std::size_t(bytesPerPixel);
  for (int r = 0; r < height; ++r) {
    const unsigned char* in = image.GetData() + std::size_t(flip ? height - 1 - r : r) * stride;
    unsigned char* row = out.scanLine(r);
    switch (bytesPerPixel) {
    case 4:
      fillQtRow<4>(in, width, format, row);
      break;
    case 3:
      fillQtRow<3>(in, width, format, row);
      break;
    default:
      fillQtRow<1>(in, width, format, row);
      break;
    }
  }
  return out;
}

} // namespace qz::impl
