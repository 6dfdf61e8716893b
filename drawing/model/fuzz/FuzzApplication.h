#pragma once
// What every Drawing harness needs: one widget application on the offscreen
// platform for the whole run and a log (the leak checker's suppressions of
// fontconfig's caches come with every harness). Included by exactly one
// source file of each harness.

#include <qzSystem/qzLog.h>

#include <QApplication>

#include <cstdlib>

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
