/*
 * Tests the shared block from both ends: a creator and an attacher in one process, then in forked
 * ones, and the encoding of the user data by itself through the static encode and decode
 * functions. Blocks are named by fresh random keys, and the object behind a key is inspected as a
 * file under /dev/shm. Forked children report through an exit status, a signal or a pipe, because
 * a gtest failure recorded in a child would not reach the parent.
 */
#include <SplashShared/SplashSharedMemory.h>

#include <gtest/gtest.h>

#include <QBitArray>
#include <QDataStream>
#include <QDateTime>
#include <QLine>
#include <QLocale>
#include <QRect>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A new random key for each call keeps tests, parallel runs and leftovers of earlier runs from
// meeting in one block.
QString freshKey() { return QUuid::createUuid().toString(); }

QVariant handOver() {
  return QVariantList{QStringLiteral("{\"token\":\"Bearer abc\",\"db\":{\"password\":\"s3cr\\u00e9t\"}}")};
}

TEST(SplashSharedMemory, CreatorAndAttacherShareOneBlockAndTheCreatorRemovesIt) {
  const QString key = freshKey();
  // Held by pointer so that the creator can be destroyed while the viewer, declared later, is
  // still attached.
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
  // Both sides write: the creator sets state and data, the viewer progress and message. The float
  // is compared exactly because it is stored and read back without arithmetic.
  viewer.setProgress(0.95f);
  EXPECT_TRUE(viewer.setMessage(QStringLiteral("Setup GUI \u00e9")));
  EXPECT_EQ(viewer.state(), 1);
  EXPECT_EQ(viewer.userData(), handOver());
  EXPECT_EQ(creator->progress(), 0.95f);
  EXPECT_EQ(creator->message(), QStringLiteral("Setup GUI \u00e9"));

  // Removing a shared memory name does not unmap it, so the viewer must still read the state set
  // before.
  creator.reset();
  struct stat info {};
  const QByteArray path = "/dev/shm" + SplashSharedMemory::ObjectName(key);
  EXPECT_NE(::stat(path.constData(), &info), 0) << "the creator leaves no name behind";
  EXPECT_EQ(viewer.state(), 1) << "an attached object keeps its mapping";
}

TEST(SplashSharedMemory, TheObjectIsPrivateWhateverTheUmask) {
  // With a umask of 0 nothing trims the mode the block asks for, so too wide a mode would show.
  // The old mask is put back before the first assertion can leave the test, as it belongs to the
  // whole process.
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
  // fchmod sets the bits exactly, whereas a mode given to shm_open is cut by the umask.
  ASSERT_EQ(::fchmod(fd, 0644), 0);
  ASSERT_EQ(::ftruncate(fd, 1 << 20), 0);
  {
    SplashSharedMemory block(key);
    EXPECT_FALSE(block.isValid());
    EXPECT_FALSE(block.getErrorString().isEmpty());
    // A refused block can still be called: reading the state gives -1, distinct from the 0 of a
    // new block, and writes return false.
    EXPECT_EQ(block.state(), -1);
    EXPECT_FALSE(block.setState(1));
    EXPECT_FALSE(block.setUserData(handOver()));
    EXPECT_FALSE(block.userData().isValid());
  }
  // A block too small for the layout is refused the same way.
  ASSERT_EQ(::fchmod(fd, 0600), 0);
  // The mode is back to 0600 by now, so this second refusal comes from the 16 bytes and not from
  // the permissions.
  ASSERT_EQ(::ftruncate(fd, 16), 0);
  EXPECT_FALSE(SplashSharedMemory(key).isValid());
  ::close(fd);
  ::shm_unlink(name.constData());
}

TEST(SplashSharedMemory, TwoProcessesSeeEachOthersWrites) {
  const QString key = freshKey();
  SplashSharedMemory hub(key);
  ASSERT_TRUE(hub.isValid());
  // Set before the fork, so the 1 read afterwards can only be the child's write.
  hub.setState(0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SplashSharedMemory viewer(key);
    // The chain stops at the first failure, which becomes exit status 3. Leaving by _exit runs no
    // destructors, neither the viewer's nor that of the inherited copy of `hub`, and keeps the
    // child out of the remaining tests.
    const bool ok = viewer.isValid() && !viewer.isCreator() && viewer.setProgress(0.5f) &&
                    viewer.setMessage(QStringLiteral("Starting 3DAvavi")) && viewer.setState(1) &&
                    viewer.setUserData(handOver());
    ::_exit(ok ? 0 : 3);
  }
  int status = 0;
  // Waiting for the child's end guarantees that its writes are done before the hub reads them.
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
  // A long message returns false yet is stored, cut to the capacity; oversized user data, below,
  // is not stored at all.
  EXPECT_EQ(block.message(), longText.left(SplashSharedMemory::kMessageCapacity));

  ASSERT_TRUE(block.setUserData(handOver()));
  // Qt streams text as UTF-16, so this many characters take twice as many bytes, plus type, flag
  // and length.
  const QVariant huge(QString(SplashSharedMemory::kUserDataCapacity, QLatin1Char('x')));
  EXPECT_FALSE(block.setUserData(huge));
  EXPECT_EQ(block.userData(), handOver()) << "a refused value leaves the stored one";
  // An invalid variant is accepted and clears the stored value.
  EXPECT_TRUE(block.setUserData(QVariant()));
  EXPECT_FALSE(block.userData().isValid());
}

TEST(SplashSharedMemory, EveryTruncationOfStoredDataDecodesAsNothing) {
  const QByteArray bytes = SplashSharedMemory::EncodeUserData(handOver());
  // The full bytes must decode first, or the failures in the loop would prove nothing about the
  // cuts. The loop starts at length 0, the empty array.
  ASSERT_EQ(SplashSharedMemory::DecodeUserData(bytes), handOver());
  for (int length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(SplashSharedMemory::DecodeUserData(bytes.left(length)).isValid()) << length;
  }
  EXPECT_FALSE(SplashSharedMemory::DecodeUserData(bytes + "x").isValid()) << "trailing bytes";
}

// Counts that the bytes cannot hold never reach Qt, which would reserve
// them before reading an element (a count above INT_MAX makes it ask for
// SIZE_MAX bytes); nor does a nest deeper than the walk allows.
TEST(SplashSharedMemory, CountsBeyondTheBytesLeftDecodeAsNothing) {
  // Builds a variant's header and count alone, 4 + 1 + 4 = 9 bytes, followed by whatever tail is
  // given.
  const auto encoded = [](quint32 type, quint32 count, const QByteArray& tail = QByteArray()) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << type << quint8(0) << count;
    return bytes + tail;
  };
  for (const quint32 type : {quint32(QMetaType::QVariantList), quint32(QMetaType::QStringList),
                             quint32(QMetaType::QByteArrayList), quint32(QMetaType::QVariantMap),
                             quint32(QMetaType::QVariantHash), quint32(QMetaType::QString),
                             quint32(QMetaType::QByteArray), quint32(QMetaType::QBitArray)}) {
    // The values lie well below, at and just above INT_MAX, and one below all ones. All ones
    // itself is left out because it marks a null text or byte array, which is valid.
    for (const quint32 count : {0x10000000u, 0x7fffffffu, 0x80000000u, 0xfffffffeu}) {
      EXPECT_FALSE(SplashSharedMemory::DecodeUserData(encoded(type, count)).isValid()) << type << " " << count;
      // With 64 zero bytes behind it the count has some elements to find, but still too few: a
      // variant list could hold at most 64 / 5 = 12.
      EXPECT_FALSE(SplashSharedMemory::DecodeUserData(encoded(type, count, QByteArray(64, '\0'))).isValid())
          << type << " " << count;
    }
  }
  // A list whose one element is a list whose one element ..., the deepest
  // holding nothing: fine a few levels deep, refused past the walk's depth.
  const auto nested = [](int depth) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    // Each level adds 9 bytes and a count of 1 that does fit, so at 6000 levels only the depth
    // limit can refuse the value.
    for (int i = 0; i < depth; ++i) stream << quint32(QMetaType::QVariantList) << quint8(0) << quint32(1);
    stream << quint32(QMetaType::Int) << quint8(0) << qint32(7);
    return bytes;
  };
  EXPECT_TRUE(SplashSharedMemory::DecodeUserData(nested(10)).isValid());
  EXPECT_FALSE(SplashSharedMemory::DecodeUserData(nested(6000)).isValid());
}

// What the hub may hand over comes back equal: the walk reads Qt's own form
// of every type it lets through.
TEST(SplashSharedMemory, HandOverValuesOfEveryKnownTypeComeBack) {
  const QDateTime local(QDate(2024, 2, 29), QTime(23, 59, 58, 999));
  // Chosen to reach the separate branches of the walk: null and empty texts, 11 bits that do not
  // fill their last byte, an unsigned number above the signed 64-bit range, and each date-time
  // form. The Paris zone is written as its id alone, the -5 * 3600 zone with the marker id and its
  // further fields.
  const QVariantList values = {
      true, 42, 7u, qlonglong(-9000000000), qulonglong(18000000000000000000ull), 3.25, 1.5f,
      QChar(0x20AC), QString(), QStringLiteral("caf\u00e9"), QByteArray(), QByteArray("\0bytes", 6),
      QBitArray(11, true), QStringList{"a", ""}, QVariant::fromValue(QByteArrayList{"x", "yz"}),
      QDate(2024, 1, 2), QTime(1, 2, 3), local, QDateTime(QDate(2020, 5, 6), QTime(7, 8), Qt::UTC),
      QDateTime(QDate(2020, 5, 6), QTime(7, 8), Qt::OffsetFromUTC, 3600),
      QDateTime(QDate(2020, 5, 6), QTime(7, 8), QTimeZone("Europe/Paris")),
      QDateTime(QDate(2020, 5, 6), QTime(7, 8), QTimeZone(-5 * 3600)), QDateTime(),
      QUrl("https://user@example.com:8443/a?b#c"), QLocale(QLocale::French, QLocale::Canada),
      QUuid::createUuid(), QRect(1, 2, 3, 4), QRectF(1.5, 2, 3, 4), QSize(5, 6), QSizeF(5.5, 6),
      QLine(1, 2, 3, 4), QLineF(1, 2, 3, 4.5), QPoint(-1, 2), QPointF(0.5, -2),
      QVariant::fromValue(short(-3)), QVariant::fromValue(ushort(3)), QVariant::fromValue(char('c')),
      QVariant::fromValue(static_cast<signed char>(-4)), QVariant::fromValue(uchar(250)),
      QVariant::fromValue(long(-5)), QVariant::fromValue(ulong(5)), QVariant(),
      QVariantMap{{"token", "Bearer abc"}, {"port", 5432}, {"nested", QVariantList{1, "two"}}},
      QVariantHash{{"k", QVariantMap{{"deep", QStringList{"x"}}}}}};
  for (const QVariant& value : values) {
    // The list makes the invalid variant testable: decoded bare, it would look the same as a
    // refusal.
    const QVariant single = QVariantList{value};
    EXPECT_EQ(SplashSharedMemory::DecodeUserData(SplashSharedMemory::EncodeUserData(single)), single)
        << value.typeName();
  }
  // Together, a type stepped over by the wrong number of bytes would also upset the values after
  // it.
  const QVariant all = QVariantMap{{"all", values}};
  EXPECT_EQ(SplashSharedMemory::DecodeUserData(SplashSharedMemory::EncodeUserData(all)), all);
}

// A block whose creator was killed is removed by the next creator of the
// same user; a block that a live process holds stays.
TEST(SplashSharedMemory, ABlockNoLiveProcessHoldsIsRemovedByTheNextCreator) {
  const QString abandoned = freshKey(), held = freshKey();
  const auto exists = [](const QString& key) {
    struct stat info {};
    return ::stat(("/dev/shm" + SplashSharedMemory::ObjectName(key)).constData(), &info) == 0;
  };
  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    auto* block = new SplashSharedMemory(abandoned); // never destroyed: the process dies with it
    const bool ok = block->isValid() && block->setUserData(handOver());
    ::kill(::getpid(), ok ? SIGKILL : SIGTERM);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  // SIGKILL runs no destructor, so the block is left behind; a child whose setup failed sends
  // itself SIGTERM instead and is caught here.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(exists(abandoned));

  int toParent[2], toChild[2];
  // Both pipes exist before the fork so that the two processes share them: one says the holder is
  // ready, the other keeps it alive until the checks are done.
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    SplashSharedMemory block(held);
    const char ready = block.isValid() ? 'r' : 'x';
    (void)::write(toParent[1], &ready, 1);
    char done = 0;
    (void)::read(toChild[0], &done, 1); // until the parent has looked
    ::_exit(0);
  }
  char ready = 0;
  pollfd answer{toParent[0], POLLIN, 0};
  // The parent keeps its own write end open, so a dead holder would not show as end of file; the
  // limit of 10,000 ms ends the wait instead.
  ASSERT_EQ(::poll(&answer, 1, 10000), 1) << "the holder did not answer in time";
  ASSERT_EQ(::read(toParent[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'r');
  SplashSharedMemory attached(held); // a live attacher of its own, too
  {
    // Creating a block under an unrelated key is what triggers the removal, so `next` must really
    // be a creator.
    SplashSharedMemory next(freshKey());
    ASSERT_TRUE(next.isValid());
    ASSERT_TRUE(next.isCreator());
  }
  EXPECT_FALSE(exists(abandoned)) << "the killed creator's block stays with its hand-over data";
  EXPECT_TRUE(exists(held)) << "a held block was taken away";
  (void)::write(toChild[1], "d", 1);
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
  ::shm_unlink(SplashSharedMemory::ObjectName(abandoned).constData());
  // The holder ended without its destructor, which would have removed it.
  ::shm_unlink(SplashSharedMemory::ObjectName(held).constData());
}

} // namespace
