/*
 * Pins the text form of an argument list: Base64 over a 4-byte count, then for each string a
 * 4-byte length in bytes and its UTF-16BE data. Encoding is compared with fixed texts and decoded
 * back; cut or malformed input must give the strings read so far.
 */
#include <KalViewer/SingleInstanceMessage.h>

#include <QByteArray>

#include <gtest/gtest.h>

using kal::SingleInstanceMessage;

namespace {

TEST(KalViewerMessage, GoldenTextsAndRoundTrips) {
  struct Case {
    QStringList arguments;
    const char* base64;
  };
  const Case cases[] = {
      // count 2; "-x" as 4 bytes of UTF-16BE; "a b" as 6.
      {{QStringLiteral("-x"), QStringLiteral("a b")}, "AAAAAgAAAAQALQB4AAAABgBhACAAYg=="},
      {{}, "AAAAAA=="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SingleInstanceMessage::Encode(c.arguments), QLatin1String(c.base64));
    EXPECT_EQ(SingleInstanceMessage::Decode(QLatin1String(c.base64)), c.arguments);
  }
  const QStringList unicode{QStringLiteral("\u00e9t\u00e9 \U0001F600"), QString(), QStringLiteral("")};
  const QStringList back = SingleInstanceMessage::Decode(SingleInstanceMessage::Encode(unicode));
  ASSERT_EQ(back.size(), 3);
  EXPECT_EQ(back[0], unicode[0]);
  EXPECT_TRUE(back[1].isNull()) << "a null string keeps its 0xFFFFFFFF length";
  EXPECT_TRUE(back[2].isEmpty());
}

TEST(KalViewerMessage, ShortDataGivesTheStringsReadBeforeItsEnd) {
  const QByteArray bytes =
      QByteArray::fromBase64(SingleInstanceMessage::Encode({QStringLiteral("-x"), QStringLiteral("a b")}).toLatin1());
  for (int length = 0; length <= bytes.size(); ++length) {
    const QStringList read = SingleInstanceMessage::Decode(QString::fromLatin1(bytes.left(length).toBase64()));
    // The data is 22 bytes: 4 for the count, 4 + 4 for "-x" and 4 + 6 for "a b". So one string is
    // whole from 12 bytes on, both only at 22.
    const int whole = length >= bytes.size() ? 2 : length >= 12 ? 1 : 0;
    EXPECT_EQ(read.size(), whole) << length;
  }
  // A count far beyond the data, and garbage that is not Base64.
  const QByteArray huge = QByteArray::fromHex("7fffffff00000002004100000002");
  // Behind the count come "A" and a second length of 2 with no bytes after it.
  EXPECT_EQ(SingleInstanceMessage::Decode(QString::fromLatin1(huge.toBase64())), QStringList{QStringLiteral("A")});
  EXPECT_TRUE(SingleInstanceMessage::Decode(QStringLiteral("%%%")).isEmpty());
}

} // namespace
