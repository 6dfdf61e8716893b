#pragma once
// What every Drawing harness needs: one widget application on the offscreen
// platform for the whole run, a log, and the leak checker told about
// fontconfig. Included by exactly one source file of each harness.

#include <qzSystem/qzLog.h>

#include <QApplication>

#include <cstdlib>

// Fontconfig, which Qt's text layout loads, keeps caches it never frees:
// not ours to report under the leak checker.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace drawingfuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

inline QApplication& application() {
  static int argc = 1;
  static char name[] = "DrawingFuzz";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
    return new QApplication(argc, argv);
  }();
  return *instance;
}

} // namespace drawingfuzz
