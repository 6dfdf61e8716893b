#pragma once

// What the GL renderer's tests share: a renderer installed on the test
// context with the shipped catalogue, buffers put on the card the way the GPU
// requests do it, shaders built from source text, and the comparison of a
// read-back image with a reviewed reference PNG in tests/data/ (set
// QZ_WRITE_REFERENCE_IMAGES=1 to write them again for review).

#include "GLTestContext.h"
#include "RenderingTestSupport.h"

#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/VBufferID.h>
#include <qzRendering/IBufferID.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSceneGraph/qzStatisticsCollector.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace qztest {

/// A fresh renderer per test, installed as the process's hardware renderer
/// and set up on the test context; uninstalled and finalised afterwards.
class RendererTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(GLTestContext::makeCurrent(&error)) << error;
    mStatistics = std::make_unique<qz::qzStatisticsCollector>();
    mRenderer = std::make_unique<qz::qzGLRenderer>(mStatistics.get());
    qz::qzRendererInterface::SetHardwareRenderer(mRenderer.get());
    mRenderer->getShaderManager()->setGLSLCompilationCheckFlags(true, true, false);
    mRenderer->getShaderManager()->parseXML("./resources/xml/qzDMShaders.xml");
    mRenderer->initializeHardwareRenderer();
    glViewport(0, 0, GLTestContext::kSize, GLTestContext::kSize);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    if (!mRenderer) return;
    // The context is shared by the whole test program: leave GL's defaults.
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glClear(GL_DEPTH_BUFFER_BIT);
    mRenderer->finalizeHardwareRenderer();
    qz::qzRendererInterface::SetHardwareRenderer(nullptr);
    mRenderer.reset();
  }

  qz::qzShaderMgr& shaders() { return *mRenderer->getShaderManager(); }

  /// A program of the manager built from source text (registered under
  /// name as a derived shader of "Default", so the manager owns it).
  qz::qzShader* sourceShader(const std::string& name, const std::string& vertex, const std::string& fragment) {
    auto* shader = new qz::qzShader(name);
    EXPECT_TRUE(shader->loadFromSourceCode(vertex, "", "", "", fragment, nullptr, true, true, false, nullptr));
    mOwned.emplace_back(shader);
    return shader;
  }

  /// Registers a root shader of the renderer's manager from source texts,
  /// through a catalogue in a temporary shader folder (which becomes the
  /// manager's shader folder).
  qz::qzShader* catalogueShader(const std::string& name, const std::string& vertex, const std::string& fragment) {
    writeFileIn(mFolder.file(name + ".vert"), vertex);
    writeFileIn(mFolder.file(name + ".frag"), fragment);
    writeFileIn(mFolder.file(name + ".xml"),
                "<?xml version=\"1.0\"?>\n<QuorzelMaterials version=\"1.0\">\n  <material name=\"" + name +
                    "\">\n    <technique name=\"geForce7600_GL\">\n      <pass>\n        <vertexShader name=\"" +
                    name + ".vert\"/>\n        <pixelShader name=\"" + name +
                    ".frag\"/>\n        <typeShader name=\"GLSL\"/>\n      </pass>\n    </technique>\n"
                    "  </material>\n</QuorzelMaterials>\n");
    shaders().setShaderPath(mFolder.path);
    shaders().parseAndAnalyzeXML(mFolder.file(name + ".xml"));
    return shaders().get(name);
  }

  /// The buffer's bytes on the card, bound to the buffer as the GPU requests do.
  void upload(qz::qzVertexBuffer& buffer) {
    std::uint32_t id = 0;
    const std::size_t bytes = buffer.getCPUSize();
    ASSERT_TRUE(mRenderer->onLoadVBuffer(id, buffer.getDataByte(), bytes, 0, bytes));
    buffer.onLoad(releaseVertices, new qz::VBufferID(id));
  }
  void upload(qz::qzIndexBuffer& buffer) {
    std::uint32_t id = 0;
    const std::size_t bytes = buffer.getCPUSize();
    ASSERT_TRUE(mRenderer->onLoadIBuffer(id, buffer.getData(), bytes, 0, bytes));
    buffer.onLoad(releaseIndices, new qz::IBufferID(id));
  }
  void upload(qz::qzBaseGeometry& geometry) {
    upload(*geometry.getVertexBuffer());
    upload(*geometry.getIndexBuffer());
  }
  static void releaseVertices(qz::qzBindable* bindable) { qz::qzGLRenderer::ReleaseVBuffer(bindable); }
  static void releaseIndices(qz::qzBindable* bindable) { qz::qzGLRenderer::ReleaseIBuffer(bindable); }

  std::unique_ptr<qz::qzStatisticsCollector> mStatistics;
  std::unique_ptr<qz::qzGLRenderer> mRenderer;
  std::vector<std::unique_ptr<qz::qzShader>> mOwned;
  TempFolder mFolder;
};

/// The back buffer as RGBA rows, bottom row first.
inline std::vector<unsigned char> readBackBuffer(int size = GLTestContext::kSize) {
  std::vector<unsigned char> pixels(std::size_t(size * size * 4));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

/// Compares with tests/data/<name>.png within a tolerance per channel and
/// allows a few differing pixels (rasteriser rounding at edges). Returns the
/// failure text, or "" when the images agree.
inline std::string compareWithReference(const std::string& name, const std::vector<unsigned char>& pixels, int size,
                                        int tolerance = 8, int allowedPixels = 8) {
  const std::string path = std::string(QZ_RENDERING_TEST_DATA) + "/" + name + ".png";
  QImage image(size, size, QImage::Format_RGBA8888);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const unsigned char* p = &pixels[std::size_t(((size - 1 - y) * size + x) * 4)];
      image.setPixelColor(x, y, QColor(p[0], p[1], p[2], p[3]));
    }
  if (const char* write = std::getenv("QZ_WRITE_REFERENCE_IMAGES"); write && *write == '1') {
    image.save(QString::fromStdString(path));
    return "reference image written to " + path + ": review it";
  }
  QImage reference(QString::fromStdString(path));
  if (reference.isNull()) return "no reference image " + path;
  reference = reference.convertToFormat(QImage::Format_RGBA8888);
  if (reference.width() != size || reference.height() != size) return "reference image of another size";
  int differing = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const QColor a = image.pixelColor(x, y), b = reference.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) > tolerance || std::abs(a.green() - b.green()) > tolerance ||
          std::abs(a.blue() - b.blue()) > tolerance)
        ++differing;
    }
  if (differing > allowedPixels)
    return std::to_string(differing) + " pixels differ from " + path + " by more than " + std::to_string(tolerance);
  return "";
}

} // namespace qztest
