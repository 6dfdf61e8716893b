#pragma once

// An engine that hands the views a known frame. The real engines need a
// whole rendering pipeline to make one; the views only care how the frame
// reaches them: an OpenGL engine draws it into the current context, a
// software engine hands it over as raw pixels, another as a Qt image.

#include "../src/qzQtImageLayout.h"

#include <qzSceneGraph/qz3DViewCoreInterface.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <QImage>

#include <cstdint>
#include <vector>

class FrameEngine : public qz::qzEngineInterface {
public:
  enum Kind { OpenGL, Buffer, Image };
  using V2 = Wm4::Vector2<int>;

  explicit FrameEngine(Kind kind) : mKind(kind) {
    mRenderingContext = new qz::qzGenericRenderingContext(this);
    image.fill(qRgb(0, 0, 255));
    wrapper.mImage = &image;
  }
  FrameEngine(const FrameEngine&) = delete;
  FrameEngine& operator=(const FrameEngine&) = delete;

  bool needOpenGL() const override { return mKind == OpenGL; }
  bool isReady() const override { return true; }
  bool loadCoreSettings(const std::string&) override { return true; }
  void initializeEngine() override {}
  void privateDraw() override {}
  void resizeContext(const V2& size) override {
    qzEngineInterface::resizeContext(size);
    contexts.push_back(size);
  }
  void setViewport(const V2& origin, const V2& size) override {
    qzEngineInterface::setViewport(origin, size);
    viewports.push_back({origin, size});
  }

  void privateRestorePreviousFrame() override {
    ++restored;
    switch (mKind) {
    case OpenGL: drawGlFrame(); break;
    case Buffer:
      if (getView()) getView()->drawBuffer(reinterpret_cast<const unsigned char*>(pixels.data()), 4, 4);
      break;
    case Image:
      if (getView()) getView()->drawImage(&wrapper);
      break;
    }
  }

  /// Half-transparent red over the whole context, then the colours that the
  /// framebuffer holds at the probes (x, y from the top left).
  void drawGlFrame() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    probed.clear();
    for (const V2& probe : probes) {
      unsigned char rgba[4] = {0, 0, 0, 0};
      glReadPixels(probe[0], viewport[3] - 1 - probe[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      probed.push_back(qRgba(rgba[0], rgba[1], rgba[2], rgba[3]));
    }
  }

  /// A 4 x 4 opaque green square for the buffer kind, a blue one for the
  /// image kind.
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(16, 0xFF00FF00u);
  QImage image = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
  qz::detail::QtImageLayout wrapper;
  std::vector<V2> probes;
  std::vector<QRgb> probed;
  std::vector<V2> contexts;
  std::vector<std::pair<V2, V2>> viewports;
  int restored = 0;

private:
  Kind mKind;
};
