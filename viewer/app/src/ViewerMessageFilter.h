#pragma once

// The Qt message filter that the viewer installs at start: Qt's own shader
// compiler chatter stays off the standard output, everything else reaches
// it. Private to the library; its tests compile their own copy of this
// stateless function rather than reach into the library's symbols.

#include <QtGlobal>

class QMessageLogContext;
class QString;

namespace kal::impl {

/// Writes the message and a line end to std::cout unless it starts with
/// "QGLShader" or "QOpenGLShader" (case-sensitive); the type is not looked
/// at. For qInstallMessageHandler; any thread.
void viewerMessageFilter(QtMsgType type, const QMessageLogContext& context, const QString& message);

} // namespace kal::impl
