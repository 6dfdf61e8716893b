#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <string>

namespace of {
class ofVisualStateTable;
}

namespace kv::client::FX {

/// Ambient occlusion of the lit frame, sharper in screenshot mode.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT SSAOPass : public qz::qzOpenGLPass {
public:
  SSAOPass(const std::string& name, of::ofVisualStateTable* table, bool screenshot);
  ~SSAOPass() override;
  SSAOPass(const SSAOPass&) = delete;
  SSAOPass& operator=(const SSAOPass&) = delete;

  of::ofVisualStateTable* getVisualStateTable() const { return mTable; }
  bool isScreenshot() const { return mScreenshot; }
  void setRadiusSample(float radius) { mRadiusSample = radius; }
  float getRadiusSample() const { return mRadiusSample; }
  void setScale(float scale) { mScale = scale; }
  float getScale() const { return mScale; }
  void setIntensity(float intensity) { mIntensity = intensity; }
  float getIntensity() const { return mIntensity; }

  void run() override;

private:
  of::ofVisualStateTable* mTable = nullptr;
  bool mScreenshot = false;
  float mRadiusSample = 0.0f;
  float mScale = 0.0f;
  float mIntensity = 0.0f;
};

} // namespace kv::client::FX
