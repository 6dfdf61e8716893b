// The deferred engine needs a current OpenGL context: Qt on the X display
// of the test run (a private Xvfb server, so Mesa's llvmpipe), an offscreen
// surface, and qzSystem initialised in full.

#include <qzSystem/qzSystemInit.h>

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\n";
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  ::testing::InitGoogleTest(&argc, argv);
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  QSurfaceFormat format;
  format.setVersion(4, 5);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  static QOpenGLContext* context = new QOpenGLContext;
  context->setFormat(format);
  static QOffscreenSurface* surface = new QOffscreenSurface;
  surface->setFormat(format);
  surface->create();
  if (!context->create() || !context->makeCurrent(surface)) return 1;
  const int result = RUN_ALL_TESTS();
  context->doneCurrent();
  qz::terminateQzSystem();
  return result;
}
