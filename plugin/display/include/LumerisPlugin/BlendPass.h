#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace kal {
class qzDMIApplication;
}

namespace kv {

/// Composes the opaque and ghost images over the ground and the sky.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT BlendPass : public qz::qzOpenGLPass {
public:
  BlendPass(const std::string& name, kal::qzDMIApplication* application);
  ~BlendPass() override;
  BlendPass(const BlendPass&) = delete;
  BlendPass& operator=(const BlendPass&) = delete;

  kal::qzDMIApplication* getApplication() const { return mApplication; }
  /// The image drawn on the ground plane; the path is kept as given.
  void setGroundTexture(const std::string& path) { mGroundTexture = path; }
  const std::string& getGroundTexture() const { return mGroundTexture; }

  void run() override;

private:
  kal::qzDMIApplication* mApplication = nullptr;
  std::string mGroundTexture;
};

} // namespace kv
