// The data session's tests need an event loop for the thread's queued
// signals, and no window: a core application, without the display server
// that the plug-in's other tests start.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
