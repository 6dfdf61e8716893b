#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/SSAOPass.h>

#include <string>
#include <vector>

namespace of {
class ofVisualStateTable;
}

namespace kv::client::FX {

/// The rendering core's ambient occlusion with the display's program
/// "kvSSAO", which also reads the visual-state table so that instances
/// still shown in low definition get no occlusion (except in screenshot
/// mode). GL thread only, inside the engine's draw; the table is the
/// display's, not owned.
class LUMERISPLUGIN_EXPORT SSAOPass : public qz::FX::SSAOPass {
public:
  SSAOPass(const std::string& name, of::ofVisualStateTable* table, bool screenshot);
  ~SSAOPass() override;
  SSAOPass(const SSAOPass&) = delete;
  SSAOPass& operator=(const SSAOPass&) = delete;

  of::ofVisualStateTable* getVisualStateTable() const { return mTable; }
  bool isScreenshot() const { return mScreenshot; }

  /// The base's sources, then ("OtfStateTable", "r").
  void initLightingData(std::vector<qz::LightingDataSource>& sources) override;
  /// The base's textures, then the visual-state table's GPU texture.
  void fetchLightingDataTextures(std::vector<qz::LightingDataSource>& sources) override;

private:
  of::ofVisualStateTable* mTable = nullptr;
  bool mScreenshot = false;
};

} // namespace kv::client::FX
