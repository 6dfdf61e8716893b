/*
 * Drives a splash screen against a shared memory block that the test holds as the hub, so what one
 * side writes is read from the other. Progress and message go to the hub; state and user data come
 * back. Outside the span from show to finishSplash, state reads -1.
 */
#include <KalViewer/LoginSplashScreen.h>

#include <SplashShared/SplashSharedMemory.h>

#include <QUuid>

#include <gtest/gtest.h>

// The watched parent is the test's parent (ctest), alive for the whole test.

namespace {

TEST(KalViewerLoginSplash, WritesIntoTheHubsBlockAndPassesItsWordsOn) {
  // A fresh UUID keeps the block apart from those of other runs.
  const QString key = QUuid::createUuid().toString();
  SplashSharedMemory hub(key);
  ASSERT_TRUE(hub.isValid());
  LoginSplashScreen splash(nullptr, QStringLiteral("/hub"));
  EXPECT_EQ(splash.state(), -1) << "no block before show";
  EXPECT_TRUE(splash.finishSplash(nullptr)) << "never shown: nothing to finish";
  EXPECT_FALSE(splash.userData().isValid());

  splash.show(key);
  splash.showMessage(QStringLiteral("Starting 3DAvavi"));
  splash.setProgress(0.9f);
  splash.addProgress(0.25f);
  EXPECT_FLOAT_EQ(hub.progress(), 1.15f) << "no bound on the sum";
  EXPECT_EQ(hub.message(), QStringLiteral("Starting 3DAvavi"));
  EXPECT_EQ(splash.state(), 0);
  hub.setState(1);
  hub.setUserData(QVariantList{QStringLiteral("{\"k\":1}")});
  EXPECT_EQ(splash.state(), 1);
  EXPECT_EQ(splash.userData(), QVariant(QVariantList{QStringLiteral("{\"k\":1}")}));

  // A second show closes the first block at 1.0.
  splash.setProgress(0.5f);
  splash.show(QString());
  // The hub still holds the first block, so it sees 0.5 replaced by 1.0.
  EXPECT_EQ(hub.progress(), 1.0f);
  EXPECT_EQ(splash.state(), 0) << "a fresh block under a new name";
  EXPECT_TRUE(splash.finishSplash(nullptr));
  EXPECT_EQ(splash.state(), -1);
  EXPECT_TRUE(splash.message().isEmpty());
}

} // namespace
