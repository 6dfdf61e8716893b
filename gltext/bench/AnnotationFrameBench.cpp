// Milliseconds per annotation frame on the GL context of the tests (Mesa's
// llvmpipe; run under xvfb-run): 1000 text annotations with leaders in two
// instances of one view, in a 1024 x 768 viewport, states unchanged between
// frames, glFinish included.

#include <qzGLText/FontLoader.h>
#include <qzGLText/qzGLAnnotationRenderer.h>

#include "GLTestContext.h"
#include "XmlMaterialDriver.h"

#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMaterialManager.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzSystemInit.h>

#include <GL/glew.h>

#include <benchmark/benchmark.h>

namespace {

using namespace qz;

// Start-up goes from the system library through the scene graph to rendering, and the end of the
// function undoes it in reverse. The GL context comes first and goes last, as the renderers need
// it in between.
void BM_RenderAnnotationsFrame(benchmark::State& state) {
  std::string error;
  if (!qztest::GLTestContext::makeCurrent(&error)) {
    // Returns before any library is initialized, so there is nothing to undo on this path.
    state.SkipWithError(("no GL context: " + error).c_str());
    return;
  }
  initializeQzSystem(INIT_SYSTEM_FULL, false);
  initializeQzSceneGraph();
  qztest::XmlMaterialDriver driver;
  qzIoManager::edit().editMaterialManager().registerDriver(&driver, true);
  initializeQzRendering();
  {
    // The objects of this block are destroyed at its closing brace, while the libraries and the GL
    // context they use are still up.
    qzStatisticsCollector statistics;
    qzGLRenderer renderer(&statistics);
    // Registers the address of a local object globally, so it is reset to null before the block
    // ends.
    qzRendererInterface::SetHardwareRenderer(&renderer);
    // The shader paths are relative, so the benchmark has to be started from the folder that
    // contains `resources`.
    renderer.getShaderManager()->parseXML("./resources/xml/qzDMShaders.xml");
    renderer.initializeHardwareRenderer();
    renderer.getShaderManager()->parseAndAnalyzeXML("./resources/xml/qzAnnotationShaders.xml");

    qzGLAnnotationRenderer annotations(nullptr, annotation::AnnotationRenderMetrics());
    annotations.editFontLoader().registerFontFile("DejaVu Sans Book", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    annotations.editFontLoader().setGetFontDataCallback(&annotation::FontLoader::ReadFileCallback, nullptr);
    annotations.setTextureSources({"BenchColor", TM_DYNAMIC, false}, {"BenchId", TM_DYNAMIC, false},
                                  {"BenchDepth", TM_DYNAMIC, false});
    qzPointer<qzAnnotationView> view = new qzAnnotationView();
    for (int i = 0; i < 1000; ++i) {
      qzPointer<qzAnnotationText> text = new qzAnnotationText();
      text->mDefaultTextProperties.setFontName("DejaVu Sans");
      text->setText("Clearance " + std::to_string(i) + " mm");
      // A grid of 40 columns and 25 rows: x runs from -16 to 15.2 and y from -6 to 6. The integer
      // division i / 40 picks the row, so text 41 stands at (-15.2, -5.5).
      text->mPosition = {float(i % 40) * 0.8f - 16.0f, float(i / 40) * 0.5f - 6.0f, 0.0f};
      text->mLeaders.emplace_back(Wm4::Vector3<float>(text->mPosition[0] + 0.3f, text->mPosition[1] - 0.3f, 0.0f));
      view->mAnnotations.push_back(text.get());
    }
    qzGenericTransformation<float> second;
    // One unit further from the camera, which looks down the negative z axis, and shifted slightly
    // sideways and up.
    second.SetTranslate(Wm4::Vector3<float>(0.2f, 0.1f, -1.0f));
    annotations.addViewInstance(view, qzGenericTransformation<float>(), 1, qzAnnotationRendererInterface::STATE_VISIBLE | 1);
    annotations.addViewInstance(view, second, 2, qzAnnotationRendererInterface::STATE_VISIBLE | 2);

    qzCamera camera;
    camera.SetFrame({0.0f, 0.0f, 30.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    // The aspect ratio matches the 1024 x 768 viewport set below, so the text is not stretched.
    camera.SetFrustum(45.0f, 1024.0f / 768.0f, 0.1f, 100.0f);
    camera.setPerspective(true);
    // Has to follow the frame, frustum and projection settings, since the matrices are derived
    // from them.
    camera.updateMatrices();
    qzOpenGLPassRenderingContext pass;
    pass.setCamera(&camera);
    pass.setContextSize({1024, 768});
    pass.setViewport({1024, 768}, false, {0, 0});
    pass.mShaderMgr = renderer.getShaderManager();
    pass.mTextureManager = renderer.getTextureManager();
    bool visible = false;
    annotations.renderAnnotations(&pass, visible);  // layout, packs and buffers once
    // Waits for the work of the first frame, which would otherwise be counted in the first timed
    // one.
    glFinish();
    for (auto _ : state) {
      annotations.renderAnnotations(&pass, visible);
      // Blocks until the frame is drawn; without it the loop would mostly time the issuing of
      // commands.
      glFinish();
    }
    // Shows in the results whether the last frame reported anything visible.
    state.counters["visible"] = visible ? 1.0 : 0.0;
    // Done while the renderer and the GL context still exist.
    annotations.removeAllInstanceOfAllViews(nullptr);
    renderer.finalizeHardwareRenderer();
    qzRendererInterface::SetHardwareRenderer(nullptr);
  }
  terminateQzRendering();
  qzIoManager::edit().editMaterialManager().unregisterDriver(&driver);
  terminateQzSceneGraph();
  terminateQzSystem();
  qztest::GLTestContext::release();
}
// The fixed count runs the costly setup once, with no trial runs to find an iteration count.
BENCHMARK(BM_RenderAnnotationsFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
