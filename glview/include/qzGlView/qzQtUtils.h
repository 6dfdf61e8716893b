#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/ColorRGBA.h>

#include <QString>

#include <cstdint>
#include <sstream>

class QColor;
class QDateTime;
class QImage;
class QObject;
class QPixmap;
class QSize;
class QVariant;

namespace qz {

class qzImage;

/// The small conversions the user-interface code shares: style classes,
/// Base64 images, #aarrggbb colours, humanised time stamps, and colours and
/// images between Qt and the scene graph. Stateless; every function is
/// static. Failures show only in the result (null pixmap or image, invalid
/// colour, false), nothing is logged. The pixmap functions need the GUI
/// thread; the others may run on any thread.
class QZGLVIEW_EXPORT qzQtUtils {
public:
  /// The largest picture ConvertBase64ToPixmap decodes, in pixels (a side
  /// of at most kMaxBase64ImageSide): outside data must not make us
  /// allocate what its header merely announces.
  static constexpr std::int64_t kMaxBase64ImagePixels = std::int64_t(8192) * 8192;
  static constexpr int kMaxBase64ImageSide = 32768;

  /// Appends the name to the dynamic property "class" (a string or a string
  /// list), storing a string list; false, nothing changed, when present.
  static bool AddClass(QObject* object, const QString& name);
  /// Removes every occurrence from a string-list "class"; any other
  /// property type is left alone (false).
  static bool RemoveClass(QObject* object, const QString& name);

  /// Decodes picture bytes (outside data) only when the size their header
  /// announces fits: at most `maxSize` on each side and `maxPixels` in all,
  /// so a few bytes declaring gigabytes allocate nothing. A null format
  /// name lets the reader detect it. Null for bytes that are no picture,
  /// announce no size or another than they decode to, an icon container,
  /// or a larger size; `declared`, when given, gets the announced size
  /// (invalid when there is none). Any thread.
  static QImage ReadBoundedImage(const QByteArray& bytes, const char* format, const QSize& maxSize,
                                 std::int64_t maxPixels, QSize* declared = nullptr);
  /// Whether a valid size keeps within those bounds.
  static bool IsImageSizeWithin(const QSize& size, const QSize& maxSize, std::int64_t maxPixels);
  /// Null for text that is no image of an acceptable size (see above); a
  /// null format name lets the reader detect the format.
  static QPixmap ConvertBase64ToPixmap(const QString& base64, const char* format);
  static QString ConvertPixmapToBase64(const QPixmap& pixmap, const char* format);

  /// A stored version number as a reader compares it with its own: the
  /// value as a double, rounded as an int conversion rounds, 0 for what is
  /// no number. Compared so, a stored version too large for an int
  /// (4294967298, 1e300) stays larger than any a reader knows, where `toInt`
  /// wraps it round into an accepted one.
  static double StoredVersion(const QVariant& value);

  /// "#" and 8 hexadecimal digits read as #aarrggbb; any other text as a Qt
  /// colour name (#rgb, #rrggbb, "darkblue", ...), invalid when unreadable.
  static QColor GetColorFromHex(const QString& text);
  /// "#aarrggbb", lower case.
  static QString GetHexColorName(const QColor& color);

  /// "Today, hh:mm", "Yesterday, hh:mm", "MMM dd, hh:mm" within the current
  /// year, else "dd MMM yyyy, hh:mm" (English month names). The time stamp
  /// is in local time when localTime is true, else in UTC.
  static QString HumanizeDateTime(std::uint64_t secondsSinceEpoch, bool localTime);
  /// The same against the given local "now": the clock seam.
  static QString HumanizeDateTime(std::uint64_t secondsSinceEpoch, bool localTime, const QDateTime& now);

  static Wm4::ColorRGB ConvertToColorRGB(float grey);
  static Wm4::ColorRGB QColorToQzColorRGB(const QColor& color);
  static Wm4::ColorRGBA QColorToQzColorRGBA(const QColor& color);
  /// Channels times 255, truncated; a channel outside [0, 255] after that
  /// gives an invalid colour.
  static QColor qzColorRGBToQColor(const Wm4::ColorRGB& color);
  static QColor qzColorRGBAToQColor(const Wm4::ColorRGBA& color);

  /// IT_RGBA8888 from ARGB32, IT_RGB888 from anything else (alpha lost);
  /// the bottom row first. Null for a null image.
  static qzPointer<qzImage> QImageToqzImage(const QImage& image);
  /// RGB888 or ARGB32 from IT_RGB888 or IT_RGBA8888 (rows flipped back);
  /// null for other formats, missing or short pixel data.
  static QImage qzImageToQImage(qzPointer<qzImage> image);
};

} // namespace qz

/// The UTF-8 bytes of the text, all of them.
QZGLVIEW_EXPORT std::basic_stringstream<char>& operator<<(std::basic_stringstream<char>& stream, const QString& text);
