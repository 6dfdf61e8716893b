/*
 * Checks the qzQtUtils conversions group by group: style class lists, colours, time stamps,
 * images, base64 pixmaps, stored versions and stream output. Most groups are tables of input and
 * expected result, and several convert there and back to show that nothing is lost. Input that
 * cannot be converted is expected to come back as an invalid colour, a null image or pixmap, or 0.
 * The tests share no state; twoByTwo builds a new picture for each caller.
 */
#include <qzGlView/qzQtUtils.h>

#include <qzSceneGraph/qzImage.h>

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace {

using qz::qzQtUtils;

// The return value tells whether the list changed: a duplicate is not added, and names that differ
// in case are two classes.
TEST(QtUtilsClasses, AddAndRemoveEditTheClassList) {
  QObject object;
  EXPECT_TRUE(qzQtUtils::AddClass(&object, "primary"));
  EXPECT_FALSE(qzQtUtils::AddClass(&object, "primary"));
  EXPECT_TRUE(qzQtUtils::AddClass(&object, "Primary"));
  EXPECT_EQ(object.property("class").toStringList(), (QStringList{"primary", "Primary"}));

  QObject plain;
  plain.setProperty("class", QString("a"));
  EXPECT_TRUE(qzQtUtils::AddClass(&plain, "b"));
  // Adding to a property that holds a single string turns it into a list and keeps the old entry
  // first.
  EXPECT_EQ(plain.property("class").type(), QVariant::StringList);
  EXPECT_EQ(plain.property("class").toStringList(), (QStringList{"a", "b"}));

  QObject twice;
  twice.setProperty("class", QStringList{"x", "y", "x"});
  // One call removes both occurrences of x, so the second call finds nothing to remove.
  EXPECT_TRUE(qzQtUtils::RemoveClass(&twice, "x"));
  EXPECT_EQ(twice.property("class").toStringList(), (QStringList{"y"}));
  EXPECT_FALSE(qzQtUtils::RemoveClass(&twice, "x"));
  EXPECT_EQ(twice.property("class").toStringList(), (QStringList{"y"}));

  QObject text;
  text.setProperty("class", QString("a"));
  // Removal works on lists only: a plain string is left as it is, unlike in AddClass, which
  // converts it.
  EXPECT_FALSE(qzQtUtils::RemoveClass(&text, "a"));
  EXPECT_EQ(text.property("class").toString(), "a");
}

TEST(QtUtilsColours, HexTextReadsAndWritesAlpha) {
  struct Case {
    const char* text;
    // Eight digits are read with alpha first: #80123456 has alpha 0x80 and red 0x12. Six digits
    // mean opaque.
    QColor expected; // invalid when the text must not read
  } cases[] = {
      {"#ffffffff", QColor(255, 255, 255, 255)}, {"#00ff0000", QColor(255, 0, 0, 0)},
      {"#ff0000", QColor(255, 0, 0, 255)},       {"#80123456", QColor(0x12, 0x34, 0x56, 0x80)},
      {"darkblue", QColor(0, 0, 0x8b, 255)},     {"lightgoldenrodyellow", QColor(250, 250, 210)},
      {"#f00", QColor(255, 0, 0)},               {"#zz123456", QColor()},
      {"12345678", QColor()},                    {"", QColor()},
  };
  for (const Case& c : cases) {
    const QColor read = qzQtUtils::GetColorFromHex(c.text);
    EXPECT_EQ(read.isValid(), c.expected.isValid()) << c.text;
    if (c.expected.isValid()) {
      // Compared as packed 8-bit values, because QColor's own comparison also takes in how the
      // colour was specified.
      EXPECT_EQ(read.rgba(), c.expected.rgba()) << c.text;
    }
  }
  EXPECT_EQ(qzQtUtils::GetHexColorName(Qt::white), "#ffffffff");
  EXPECT_EQ(qzQtUtils::GetHexColorName(QColor(1, 2, 3, 4)), "#04010203");
  // Includes a fully transparent red, whose colour channels must survive an alpha of 0.
  for (const QColor& colour : {QColor(1, 2, 3, 4), QColor(255, 0, 0, 0), QColor(Qt::darkBlue)}) {
    EXPECT_EQ(qzQtUtils::GetColorFromHex(qzQtUtils::GetHexColorName(colour)).rgba(), colour.rgba());
  }
}

TEST(QtUtilsColours, SceneColoursConvertByTruncation) {
  // 0.5 * 255 = 127.5 becomes 127; rounding would give 128.
  EXPECT_EQ(qzQtUtils::qzColorRGBToQColor(Wm4::ColorRGB(1.0f, 0.5f, 0.0f)), QColor(255, 127, 0, 255));
  EXPECT_EQ(qzQtUtils::qzColorRGBAToQColor(Wm4::ColorRGBA(0.2f, 0.4f, 0.6f, 0.8f)), QColor(51, 102, 153, 204));
  // One component outside 0 to 1, or one that is not a number, makes the whole colour invalid;
  // nothing is clamped.
  EXPECT_FALSE(qzQtUtils::qzColorRGBToQColor(Wm4::ColorRGB(1.5f, 0.0f, 0.0f)).isValid());
  EXPECT_FALSE(qzQtUtils::qzColorRGBAToQColor(Wm4::ColorRGBA(0.0f, -0.5f, 0.0f, 1.0f)).isValid());
  EXPECT_FALSE(qzQtUtils::qzColorRGBToQColor(Wm4::ColorRGB(std::nanf(""), 0.0f, 0.0f)).isValid());
  const Wm4::ColorRGBA back = qzQtUtils::QColorToQzColorRGBA(QColor(255, 0, 51, 102));
  EXPECT_FLOAT_EQ(back[0], 1.0f);
  EXPECT_FLOAT_EQ(back[2], 0.2f);
  EXPECT_FLOAT_EQ(back[3], 0.4f);
  EXPECT_FLOAT_EQ(qzQtUtils::ConvertToColorRGB(0.25f)[1], 0.25f);
}

TEST(QtUtilsTime, HumanizedAgainstAFixedNow) {
  // Passed in as the current time, so the results do not depend on the day the test runs. The
  // December stamp lies after it and is still written without a year: the calendar year decides,
  // not the distance.
  const QDateTime now(QDate(2026, 4, 8), QTime(15, 0), Qt::LocalTime);
  struct Case {
    QDateTime stamp;
    const char* expected;
  } cases[] = {
      {QDateTime(QDate(2026, 4, 8), QTime(14, 5), Qt::LocalTime), "Today, 14:05"},
      {QDateTime(QDate(2026, 4, 7), QTime(23, 10), Qt::LocalTime), "Yesterday, 23:10"},
      {QDateTime(QDate(2026, 4, 6), QTime(14, 5), Qt::LocalTime), "Apr 06, 14:05"},
      {QDateTime(QDate(2015, 4, 6), QTime(14, 5), Qt::LocalTime), "06 Apr 2015, 14:05"},
      {QDateTime(QDate(2026, 12, 24), QTime(8, 0), Qt::LocalTime), "Dec 24, 08:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qzQtUtils::HumanizeDateTime(std::uint64_t(c.stamp.toSecsSinceEpoch()), true, now), c.expected);
  }
  // In UTC the stamp's own clock time is shown.
  const QDateTime utc(QDate(2026, 4, 8), QTime(14, 5), Qt::UTC);
  // Only the ending is compared, since the day part is judged against a local now and may differ
  // between time zones.
  EXPECT_TRUE(qzQtUtils::HumanizeDateTime(std::uint64_t(utc.toSecsSinceEpoch()), false, now).endsWith("14:05"));
  // A time stamp beyond what milliseconds count still gives a text.
  EXPECT_FALSE(qzQtUtils::HumanizeDateTime(~std::uint64_t(0), true, now).isEmpty());
}

// Four pixels with different colours and alpha values, so a swapped channel, column or row changes
// the result.
QImage twoByTwo() {
  QImage image(2, 2, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 0, 0, 255));
  image.setPixel(1, 0, qRgba(0, 255, 0, 128));
  image.setPixel(0, 1, qRgba(0, 0, 255, 0));
  image.setPixel(1, 1, qRgba(10, 20, 30, 40));
  return image;
}

TEST(QtUtilsImages, ArgbRoundTripKeepsPixelsWithTheBottomRowFirstBetween) {
  const QImage image = twoByTwo();
  qz::qzPointer<qz::qzImage> scene = qzQtUtils::QImageToqzImage(image);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetFormat(), qz::qzImage::IT_RGBA8888);
  EXPECT_EQ(scene->GetBound(0), 2);
  EXPECT_EQ(scene->GetBound(1), 2);
  // Bytes run red, green, blue, alpha, starting with the bottom row: (0, 1), (1, 1), then (0, 0),
  // (1, 0). The first pixel keeps its blue at alpha 0, so the colours are not multiplied by alpha.
  const unsigned char expected[16] = {0, 0, 255, 0, 10, 20, 30, 40, 255, 0, 0, 255, 0, 255, 0, 128};
  EXPECT_EQ(std::memcmp(scene->GetData(), expected, 16), 0);
  const QImage back = qzQtUtils::qzImageToQImage(scene);
  EXPECT_EQ(back.format(), QImage::Format_ARGB32);
  EXPECT_EQ(back, image);
}

TEST(QtUtilsImages, OtherFormatsBecomeRgb) {
  QImage indexed(3, 2, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50)});
  indexed.fill(0);
  indexed.setPixel(2, 0, 1);
  qz::qzPointer<qz::qzImage> scene = qzQtUtils::QImageToqzImage(indexed);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetFormat(), qz::qzImage::IT_RGB888);
  // Top-right pixel of the picture sits in the last row of the buffer.
  const unsigned char* topRight = scene->GetData() + 3 * 3 + 2 * 3;
  EXPECT_EQ(topRight[0], 200);
  EXPECT_EQ(topRight[2], 50);
  const QImage back = qzQtUtils::qzImageToQImage(scene);
  EXPECT_EQ(back.format(), QImage::Format_RGB888);
  EXPECT_EQ(back.pixel(2, 0), qRgb(200, 100, 50));
  EXPECT_EQ(back.pixel(0, 1), qRgb(1, 2, 3));

  const QImage premultiplied = twoByTwo().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Premultiplied pixels count as another format too, so the alpha channel is dropped.
  EXPECT_EQ(qzQtUtils::QImageToqzImage(premultiplied)->GetFormat(), qz::qzImage::IT_RGB888);
  EXPECT_FALSE(qzQtUtils::QImageToqzImage(QImage()));
  EXPECT_TRUE(qzQtUtils::qzImageToQImage(nullptr).isNull());
  EXPECT_TRUE(qzQtUtils::qzImageToQImage(new qz::qzImage(qz::qzImage::IT_RGBA16F, 2, 2, nullptr, "")).isNull());
  // An image without pixel data converts to nothing rather than reading it.
  EXPECT_TRUE(qzQtUtils::qzImageToQImage(new qz::qzImage(qz::qzImage::IT_RGB888, 2, 2, nullptr, "")).isNull());
}

TEST(QtUtilsBase64, PngRoundTripAndRefusals) {
  // Opaque: pixmaps keep translucent pixels premultiplied, which rounds.
  QImage opaque = twoByTwo();
  // Sets the alpha byte of each pixel to 255 and leaves the colour bytes alone.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) opaque.setPixel(x, y, opaque.pixel(x, y) | 0xff000000u);
  const QString text = qzQtUtils::ConvertPixmapToBase64(QPixmap::fromImage(opaque), "png");
  EXPECT_FALSE(text.isEmpty());
  const QPixmap back = qzQtUtils::ConvertBase64ToPixmap(text, "png");
  ASSERT_FALSE(back.isNull());
  EXPECT_EQ(back.toImage().convertToFormat(QImage::Format_ARGB32), opaque);
  // A null format leaves it to the reader to recognise the picture type from the data.
  EXPECT_FALSE(qzQtUtils::ConvertBase64ToPixmap(text, nullptr).isNull());

  EXPECT_TRUE(qzQtUtils::ConvertBase64ToPixmap("bm90IGFuIGltYWdl", nullptr).isNull());
  EXPECT_TRUE(qzQtUtils::ConvertBase64ToPixmap("", "png").isNull());

  // A header that announces 100000 x 100000 pixels is refused before any
  // decoding (the reader would otherwise try to allocate 40 GB): the PNG
  // signature and a sound IHDR chunk.
  QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00806000000");
  png += QByteArray::fromHex("a8520bc8");
  // A few bytes of pixel data and the end, so that the header is complete.
  png += QByteArray::fromHex("0000000c49444154789c6360a00c000000400001b7347cef0000000049454e44ae426082");
  EXPECT_TRUE(qzQtUtils::ConvertBase64ToPixmap(QString::fromLatin1(png.toBase64()), "png").isNull());
  EXPECT_TRUE(qzQtUtils::ConvertBase64ToPixmap(QString::fromLatin1(png.toBase64()), nullptr).isNull());

  // A sound image that is merely too wide is refused as well.
  QImage wide(40000, 1, QImage::Format_RGB32);
  // A new QImage holds uninitialised pixels, so it is filled before saving.
  wide.fill(Qt::red);
  QByteArray wideBytes;
  QBuffer wideBuffer(&wideBytes);
  wideBuffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(wide.save(&wideBuffer, "png"));
  EXPECT_TRUE(qzQtUtils::ConvertBase64ToPixmap(QString::fromLatin1(wideBytes.toBase64()), "png").isNull());

  // An icon directory announces 16 x 16 while the picture it wraps is that
  // wide one: the announced size must not let it through.
  QByteArray icon = QByteArray::fromHex("000001000100") + QByteArray::fromHex("1010000001002000");
  // Writes the lowest byte first by shifting, so the result is the same on any host byte order.
  const auto le32 = [](std::uint32_t v) {
    const char bytes[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
    return QByteArray(bytes, 4);
  };
  // The entry ends with the picture's size and its offset: 6 bytes of directory header plus one
  // 16-byte entry put the picture at 22.
  icon += le32(std::uint32_t(wideBytes.size())) + le32(22) + wideBytes;
  // Tried with the format named and with it detected, as both ways must refuse the picture.
  for (const char* format : {"ico", static_cast<const char*>(nullptr)}) {
    EXPECT_TRUE(qzQtUtils::ConvertBase64ToPixmap(QString::fromLatin1(icon.toBase64()), format).isNull()) << format;
  }
}

// Stored versions read as the numbers they are, rounded as an int
// conversion rounds; what is no number reads as 0.
TEST(QtUtilsVersions, StoredVersionsAreNumbersThatDoNotWrap) {
  // 4294967298 is 2^32 + 2 and would read as 2 if it were cut to 32 bits. 2.5 rounds to 3, and a
  // list reads as 0 even when it holds a number.
  const std::pair<QVariant, double> cases[] = {
      {QVariant(3), 3},
      {QVariant(qlonglong(4294967298LL)), 4294967298.0},
      {QVariant(1e300), 1e300},
      {QVariant(2.5), 3},
      {QVariant(QStringLiteral("3")), 3},
      {QVariant(QStringLiteral("three")), 0},
      {QVariant(std::nan("")), 0},
      {QVariant(), 0},
      {QVariant(QVariantList{7}), 0},
  };
  for (const auto& [stored, expected] : cases)
    EXPECT_EQ(qzQtUtils::StoredVersion(stored), expected) << stored.toString().toStdString();
}

TEST(QtUtilsStream, WritesEveryUtf8Byte) {
  std::stringstream stream;
  stream << QString::fromUtf8("a\xc3\xa9") << QString(QChar(0)) << QString("z");
  // The explicit length of 5 is needed: one byte for a, two for the accented letter, the zero byte
  // and z. Without it the expected string would end at the zero.
  EXPECT_EQ(stream.str(), std::string("a\xc3\xa9\0z", 5));
}

} // namespace
