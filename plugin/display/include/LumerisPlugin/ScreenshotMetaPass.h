#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLMetaPass.h>
#include <qzRendering/GBufferFormat.h>

#include <string>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// Renders a tiled high-resolution screenshot through the switching sub-pipeline.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT ScreenshotMetaPass : public qz::qzOpenGLMetaPass {
public:
  ScreenshotMetaPass(const std::string& name, kal::qzDMIApplication* application);
  ~ScreenshotMetaPass() override;
  ScreenshotMetaPass(const ScreenshotMetaPass&) = delete;
  ScreenshotMetaPass& operator=(const ScreenshotMetaPass&) = delete;

  kal::qzDMIApplication* getApplication() const { return mApplication; }
  void setFormat(const qz::GBufferFormat& format) { mFormat = format; }
  const qz::GBufferFormat& getFormat() const { return mFormat; }

  void run() override;

private:
  kal::qzDMIApplication* mApplication = nullptr;
  qz::GBufferFormat mFormat;
};

} // namespace kv::client
