#include "ViewerMessageFilter.h"

#include <QString>

#include <iostream>

namespace kal::impl {

void viewerMessageFilter(QtMsgType, const QMessageLogContext&, const QString& message) {
  // Only the shader compiler's lines are noise: a view's warning that its
  // engine cannot draw without an OpenGL painter is the one sign of a blank
  // picture, and stays.
  if (message.startsWith(QLatin1String("QGLShader")) || message.startsWith(QLatin1String("QOpenGLShader"))) return;
  std::cout << message.toLocal8Bit().constData() << std::endl;
}

} // namespace kal::impl
