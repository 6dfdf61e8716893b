#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace kv::client {
class MaterialManager;
}

namespace kv {

/// Lights the G-buffer with the scene's lights and the display materials.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT BRDFPass : public qz::qzOpenGLPass {
public:
  BRDFPass(const std::string& name, const std::string& environmentFolder, kv::client::MaterialManager* materials, bool opaque);
  ~BRDFPass() override;
  BRDFPass(const BRDFPass&) = delete;
  BRDFPass& operator=(const BRDFPass&) = delete;

  const std::string& getEnvironmentFolder() const { return mEnvironmentFolder; }
  kv::client::MaterialManager* getMaterialManager() const { return mMaterials; }
  bool isOpaque() const { return mOpaque; }

  void run() override;

private:
  std::string mEnvironmentFolder;
  kv::client::MaterialManager* mMaterials = nullptr;
  bool mOpaque = false;
};

} // namespace kv
