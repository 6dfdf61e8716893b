#include <SplashShared/SplashSharedMemory.h>

#include <gtest/gtest.h>

#include <QUuid>
#include <QVariantList>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString freshKey() { return QUuid::createUuid().toString(); }

QVariant handOver() {
  return QVariantList{QStringLiteral("{\"token\":\"Bearer abc\",\"db\":{\"password\":\"s3cr\\u00e9t\"}}")};
}

TEST(SplashSharedMemory, CreatorAndAttacherShareOneBlockAndTheCreatorRemovesIt) {
  const QString key = freshKey();
  auto creator = std::make_unique<SplashSharedMemory>(key);
  ASSERT_TRUE(creator->isValid()) << creator->getErrorString().toStdString();
  EXPECT_TRUE(creator->isCreator());
  EXPECT_EQ(creator->state(), 0);
  EXPECT_EQ(creator->progress(), 0.0f);
  EXPECT_TRUE(creator->message().isEmpty());
  EXPECT_FALSE(creator->userData().isValid());

  SplashSharedMemory viewer(key);
  ASSERT_TRUE(viewer.isValid());
  EXPECT_FALSE(viewer.isCreator());
  EXPECT_EQ(viewer.getUUID(), key);
  creator->setState(1);
  creator->setUserData(handOver());
  viewer.setProgress(0.95f);
  EXPECT_TRUE(viewer.setMessage(QStringLiteral("Setup GUI \u00e9")));
  EXPECT_EQ(viewer.state(), 1);
  EXPECT_EQ(viewer.userData(), handOver());
  EXPECT_EQ(creator->progress(), 0.95f);
  EXPECT_EQ(creator->message(), QStringLiteral("Setup GUI \u00e9"));

  creator.reset();
  struct stat info {};
  const QByteArray path = "/dev/shm" + SplashSharedMemory::ObjectName(key);
  EXPECT_NE(::stat(path.constData(), &info), 0) << "the creator leaves no name behind";
  EXPECT_EQ(viewer.state(), 1) << "an attached object keeps its mapping";
}

TEST(SplashSharedMemory, TheObjectIsPrivateWhateverTheUmask) {
  const mode_t old = ::umask(0);
  const QString key = freshKey();
  SplashSharedMemory block(key);
  ::umask(old);
  ASSERT_TRUE(block.isValid());
  struct stat info {};
  ASSERT_EQ(::stat(("/dev/shm" + SplashSharedMemory::ObjectName(key)).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SplashSharedMemory, ABlockOthersMayOpenIsRefused) {
  const QString key = freshKey();
  const QByteArray name = SplashSharedMemory::ObjectName(key);
  const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fchmod(fd, 0644), 0);
  ASSERT_EQ(::ftruncate(fd, 1 << 20), 0);
  {
    SplashSharedMemory block(key);
    EXPECT_FALSE(block.isValid());
    EXPECT_FALSE(block.getErrorString().isEmpty());
    EXPECT_EQ(block.state(), -1);
    EXPECT_FALSE(block.setState(1));
    EXPECT_FALSE(block.setUserData(handOver()));
    EXPECT_FALSE(block.userData().isValid());
  }
  // A block too small for the layout is refused the same way.
  ASSERT_EQ(::fchmod(fd, 0600), 0);
  ASSERT_EQ(::ftruncate(fd, 16), 0);
  EXPECT_FALSE(SplashSharedMemory(key).isValid());
  ::close(fd);
  ::shm_unlink(name.constData());
}

TEST(SplashSharedMemory, TwoProcessesSeeEachOthersWrites) {
  const QString key = freshKey();
  SplashSharedMemory hub(key);
  ASSERT_TRUE(hub.isValid());
  hub.setState(0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SplashSharedMemory viewer(key);
    const bool ok = viewer.isValid() && !viewer.isCreator() && viewer.setProgress(0.5f) &&
                    viewer.setMessage(QStringLiteral("Starting 3DAvavi")) && viewer.setState(1) &&
                    viewer.setUserData(handOver());
    ::_exit(ok ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(hub.state(), 1);
  EXPECT_EQ(hub.progress(), 0.5f);
  EXPECT_EQ(hub.message(), QStringLiteral("Starting 3DAvavi"));
  EXPECT_EQ(hub.userData(), handOver());
}

TEST(SplashSharedMemory, OversizedTextsAreCutAndOversizedDataRefused) {
  SplashSharedMemory block(freshKey());
  ASSERT_TRUE(block.isValid());
  const QString longText(SplashSharedMemory::kMessageCapacity + 10, QLatin1Char('m'));
  EXPECT_FALSE(block.setMessage(longText));
  EXPECT_EQ(block.message(), longText.left(SplashSharedMemory::kMessageCapacity));

  ASSERT_TRUE(block.setUserData(handOver()));
  const QVariant huge(QString(SplashSharedMemory::kUserDataCapacity, QLatin1Char('x')));
  EXPECT_FALSE(block.setUserData(huge));
  EXPECT_EQ(block.userData(), handOver()) << "a refused value leaves the stored one";
  EXPECT_TRUE(block.setUserData(QVariant()));
  EXPECT_FALSE(block.userData().isValid());
}

TEST(SplashSharedMemory, EveryTruncationOfStoredDataDecodesAsNothing) {
  const QByteArray bytes = SplashSharedMemory::EncodeUserData(handOver());
  ASSERT_EQ(SplashSharedMemory::DecodeUserData(bytes), handOver());
  for (int length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(SplashSharedMemory::DecodeUserData(bytes.left(length)).isValid()) << length;
  }
  EXPECT_FALSE(SplashSharedMemory::DecodeUserData(bytes + "x").isValid()) << "trailing bytes";
}

} // namespace
