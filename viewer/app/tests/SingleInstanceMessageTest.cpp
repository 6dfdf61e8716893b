#include <KalViewer/SingleInstanceMessage.h>

#include <QByteArray>

#include <qzSingleApplication/qzHandleSuspendAndCloseQApplication.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const int whole = length >= bytes.size() ? 2 : length >= 12 ? 1 : 0;
    EXPECT_EQ(read.size(), whole) << length;
  }
  // A count far beyond the data, and garbage that is not Base64.
  const QByteArray huge = QByteArray::fromHex("7fffffff00000002004100000002");
  EXPECT_EQ(SingleInstanceMessage::Decode(QString::fromLatin1(huge.toBase64())), QStringList{QStringLiteral("A")});
  EXPECT_TRUE(SingleInstanceMessage::Decode(QStringLiteral("%%%")).isEmpty());
}

} // namespace

namespace {

// Sets a variable for the scope of one test and puts the old value back.
class ScopedVariable {
public:
  ScopedVariable(const char* name, const QByteArray& value)
      : mName(name), mHad(qEnvironmentVariableIsSet(name)), mOld(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedVariable() {
    if (mHad) qputenv(mName, mOld);
    else qunsetenv(mName);
  }

private:
  const char* mName;
  bool mHad;
  QByteArray mOld;
};

} // namespace

TEST(KalViewerSingleInstance, TheLockAndSocketNeverLieInTheSharedTemporaryFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  constexpr uid_t kOther = 65534;
  QTemporaryDir root;
  const QByteArray foreign = QFile::encodeName(root.filePath(QStringLiteral("run")));
  const QByteArray temporary = QFile::encodeName(root.filePath(QStringLiteral("tmp")));
  ASSERT_EQ(::mkdir(foreign.constData(), 0700), 0);
  ASSERT_EQ(::chown(foreign.constData(), kOther, kOther), 0);
  ASSERT_EQ(::mkdir(temporary.constData(), 01777), 0);
  ASSERT_EQ(::chmod(temporary.constData(), 01777), 0);
  ScopedVariable runtime("XDG_RUNTIME_DIR", foreign);
  ScopedVariable tmp("TMPDIR", temporary);
  // Qt's own fallback in the temporary folder, taken by another user too.
  const QByteArray qtFallback = temporary + "/runtime-" + ::getpwuid(::geteuid())->pw_name;
  ASSERT_EQ(::mkdir(qtFallback.constData(), 0700), 0);
  ASSERT_EQ(::chown(qtFallback.constData(), kOther, kOther), 0);
  ASSERT_TRUE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty());
  const QString own = QFile::decodeName(temporary) + QStringLiteral("/qzapp-") + QString::number(::geteuid());

  // Qt refuses runtime folders of another user; a private one of ours takes
  // their place.
  EXPECT_EQ(qz::qzHandleSuspendAndCloseQApplication::RuntimeFolder(), own);
  struct stat info {};
  ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // That folder taken by another user, or left open to others, or made a
  // link: no folder at all.
  ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
  EXPECT_TRUE(qz::qzHandleSuspendAndCloseQApplication::RuntimeFolder().isEmpty());
  ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
  ASSERT_EQ(::chown(QFile::encodeName(own).constData(), kOther, kOther), 0);
  EXPECT_TRUE(qz::qzHandleSuspendAndCloseQApplication::RuntimeFolder().isEmpty());
  ASSERT_EQ(::rmdir(QFile::encodeName(own).constData()), 0);
  ASSERT_EQ(::symlink(foreign.constData(), QFile::encodeName(own).constData()), 0);
  EXPECT_TRUE(qz::qzHandleSuspendAndCloseQApplication::RuntimeFolder().isEmpty());
}
