// The single-instance message as the running hub decodes it: golden bytes,
// and every cut of a valid message.
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/LumerisHubTrayVersion.h>

#include <qzSingleApplication/qzSingleInstanceMessage.h>

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

const QStringList kInstall{QStringLiteral("-installparcela"), QString::fromUtf8("/tmp/\xc3\xa9.parcela")};
const QString kInstallGolden = QStringLiteral(
    "AAAAAgAAAB4ALQBpAG4AcwB0AGEAbABsAHAAYQByAGMAZQBsAGEAAAAcAC8AdABtAHAALwDpAC4AcABhAHIAYwBlAGwAYQ==");

TEST(HubMessage, GoldenInstallRequest) {
  EXPECT_EQ(qz::qzSingleInstanceMessage::Encode(kInstall), kInstallGolden);
  EXPECT_EQ(kv::HubController::DecodeMessage(kInstallGolden), kInstall);
}

TEST(HubMessage, MalformedMessages) {
  struct Case {
    QByteArray bytes;
    QStringList strings;
  };
  const Case cases[] = {
      {QByteArray(), {}},
      {QByteArray::fromHex("000000"), {}},
      // A count far above what follows.
      {QByteArray::fromHex("7fffffff"), {}},
      {QByteArray::fromHex("7fffffff0000000400410042"), {QStringLiteral("AB")}},
      // A negative count, a string longer than the data, an odd length.
      {QByteArray::fromHex("ffffffff0000000400410042"), {}},
      {QByteArray::fromHex("000000017ffffff00041"), {}},
      {QByteArray::fromHex("00000001000000030041"), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::HubController::DecodeMessage(QString::fromLatin1(c.bytes.toBase64())), c.strings) << c.bytes.toHex().constData();
}

TEST(HubMessage, EveryCutGivesALeadingPart) {
  const QByteArray bytes = QByteArray::fromBase64(kInstallGolden.toLatin1());
  for (int length = 0; length <= bytes.size(); ++length) {
    const QStringList strings =
        kv::HubController::DecodeMessage(QString::fromLatin1(bytes.left(length).toBase64()));
    ASSERT_LE(strings.size(), kInstall.size()) << length;
    for (int i = 0; i < strings.size(); ++i) EXPECT_EQ(strings.at(i), kInstall.at(i)) << length;
    EXPECT_EQ(strings.size() == kInstall.size(), length == bytes.size()) << length;
  }
}

// The hub compares this text with what the directory server accepts.
TEST(HubVersion, Texts) {
  EXPECT_STREQ(LumerisHubTray::Version::GetDescStringMajorMinorReleaseRevision(true), "3.2.18.237");
  EXPECT_STREQ(LumerisHubTray::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.2.18.237 2026-6");
}

} // namespace
