// The viewer's Qt message filter, installed as launch installs it, with
// the standard output captured.

#include "ViewerMessageFilter.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

/// What the filter writes to std::cout while the object lives.
class CapturedOutput {
public:
  CapturedOutput()
      : mPrevious(std::cout.rdbuf(mText.rdbuf())),
        mHandler(qInstallMessageHandler(&kal::impl::viewerMessageFilter)) {}
  ~CapturedOutput() {
    qInstallMessageHandler(mHandler);
    std::cout.rdbuf(mPrevious);
  }
  std::string text() const { return mText.str(); }

private:
  std::ostringstream mText;
  std::streambuf* mPrevious;
  QtMessageHandler mHandler;
};

TEST(KalViewerMessageFilter, OnlyTheShaderCompilersLinesAreDropped) {
  struct Case {
    QtMsgType type;
    QString message;
    std::string written;
  };
  const Case cases[] = {
      {QtWarningMsg, QStringLiteral("QGLShader::compile(Fragment): 0:1(1): error"), ""},
      {QtDebugMsg, QStringLiteral("QOpenGLShader::link: failed"), ""},
      {QtWarningMsg, QStringLiteral("Your renderer needs OpenGL context\n"), "Your renderer needs OpenGL context\n\n"},
      {QtCriticalMsg, QStringLiteral("qglshader is lower case"), "qglshader is lower case\n"},
      {QtWarningMsg, QStringLiteral(" QGLShader after a blank"), " QGLShader after a blank\n"},
      {QtInfoMsg, QStringLiteral("Pièce « 12 »"), "Pièce « 12 »\n"},
  };
  for (const Case& c : cases) {
    CapturedOutput output;
    const QMessageLogContext context;
    kal::impl::viewerMessageFilter(c.type, context, c.message);
    EXPECT_EQ(output.text(), c.written) << c.message.toStdString();
  }
  // Through Qt itself, as the viewer's own classes send them.
  CapturedOutput output;
  qWarning("QGLShader: dropped");
  qWarning("Your renderer needs OpenGL context");
  qDebug("kept");
  EXPECT_EQ(output.text(), "Your renderer needs OpenGL context\nkept\n");
}

} // namespace
