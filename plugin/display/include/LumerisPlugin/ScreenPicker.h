#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>

namespace qz {
class qzOpenGLEngine;
}

namespace kv::client {

/// Picks geometry instances from the frame's id image. The display creates
/// it for the OpenGL engine (controller priority 100); for now it reads
/// nothing back. GUI thread only.
class LUMERISPLUGIN_EXPORT ScreenPicker : public qz::qzGenericControllerInterface {
public:
  ScreenPicker();
  ~ScreenPicker() override;
  ScreenPicker(const ScreenPicker&) = delete;
  ScreenPicker& operator=(const ScreenPicker&) = delete;

  /// The engine whose id image is read; not owned.
  void setOpenGLEngine(qz::qzOpenGLEngine* engine) { mEngine = engine; }
  qz::qzOpenGLEngine* getOpenGLEngine() const { return mEngine; }

  void updateController(qz::qzGenericRenderingContext* context) override;
  void clearController() override;

private:
  qz::qzOpenGLEngine* mEngine = nullptr;
};

} // namespace kv::client
