#pragma once

// The GL renderer of a benchmark program, on the tests' GLX context, with
// the shipped shader catalogue (read by the tests' material driver), and a
// rendering context of the given size on its managers. Made once per
// program: the context lives as long as the process.

#include "GLTestContext.h"
#include "XmlMaterialDriver.h"

#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMaterialManager.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzStatisticsCollector.h>

#include <qzSystem/qzLog.h>

#include <memory>
#include <string>

namespace qztest {

struct BenchRenderer {
  XmlMaterialDriver driver;
  std::unique_ptr<qz::qzStatisticsCollector> statistics;
  std::unique_ptr<qz::qzGLRenderer> renderer;
  qz::qzOpenGLPassRenderingContext context;
  /// Not empty when the renderer could not be made.
  std::string error;

  BenchRenderer(int width, int height) {
    if (!GLTestContext::makeCurrent(&error)) return;
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
    qz::initializeQzSceneGraph();
    qz::impl::initializeSceneGraphIo();
    qz::qzIoManager::edit().editMaterialManager().registerDriver(&driver, true);
    qz::initializeQzRendering();
    statistics = std::make_unique<qz::qzStatisticsCollector>();
    renderer = std::make_unique<qz::qzGLRenderer>(statistics.get());
    qz::qzRendererInterface::SetHardwareRenderer(renderer.get());
    renderer->getShaderManager()->parseXML("./resources/xml/qzDMShaders.xml");
    renderer->initializeHardwareRenderer();
    context.mShaderMgr = renderer->getShaderManager();
    context.mTextureManager = renderer->getTextureManager();
    context.setViewport(Wm4::Vector2<int>(width, height), true, Wm4::Vector2<int>(0, 0));
    context.setContextSize(Wm4::Vector2<int>(width, height));
    renderer->forceGlViewport(0, 0, width, height);
  }
};

} // namespace qztest
