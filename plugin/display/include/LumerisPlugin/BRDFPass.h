#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPassBRDF.h>

#include <string>
#include <vector>

namespace kv::client {
class MaterialManager;
}
namespace qz {
class qzMaterialStateTable;
}

namespace kv {

/// Lights the G-buffer of one sub-pipeline (opaque or ghost) with the
/// framework's BRDF lighting, its light programs ("kvDirectional",
/// "kvPoint", "kvSpot"), its ambient program ("kvBRDFAmbient") and the
/// folded one of the ambient term with the lights over the whole view
/// ("kvBRDFLighting"), reading each pixel's material from the display's
/// material tables. When the sub-pipeline reports that it has nothing to
/// light ("IsRenderableOTFItems" / "IsRenderableRFItems" bound and none
/// true) only the colour of "OUT_TEXTURE" is cleared.
///
/// Reads five textures: the two G-buffer colour attachments (normal with the
/// low half of the material id; instance id with its high half), the GPU
/// material texture, the streamed table and the scene-item table.
///
/// The material manager is not owned and outlives the pipelines; a GL
/// context must be current at construction. GL thread only, inside the
/// engine's draw.
class LUMERISPLUGIN_EXPORT BRDFPass : public qz::qzOpenGLPassBRDF {
public:
  static constexpr int kPixelsPerMaterial = 2;

  BRDFPass(const std::string& name, const std::string& environmentFolder, kv::client::MaterialManager* materials,
           bool opaque);
  ~BRDFPass() override;
  BRDFPass(const BRDFPass&) = delete;
  BRDFPass& operator=(const BRDFPass&) = delete;

  const std::string& getEnvironmentFolder() const { return mEnvironmentFolder; }
  kv::client::MaterialManager* getMaterialManager() const { return mMaterials; }
  bool isOpaque() const { return mOpaque; }

  void run() override;
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;
  /// The sizes of the material texture and of both tables, on the current
  /// light shader; nothing unless both tables are there.
  void uploadCustomParameters(qz::qzLight* light) override;

protected:
  void initLightingData(std::vector<qz::LightingDataSource>& sources) override;
  void uploadAmbientParameters() override;
  void fetchLightingDataTextures(std::vector<qz::LightingDataSource>& sources) override;

private:
  /// The sizes the material lookup needs, on the current shader.
  void sendTableSizes();

  std::string mEnvironmentFolder;
  kv::client::MaterialManager* mMaterials = nullptr;
  const qz::qzMaterialStateTable* mSceneItemTable = nullptr;
  const qz::qzMaterialStateTable* mStreamedTable = nullptr;
  /// Bound by the pipeline when a pass declares them; null otherwise.
  bool* mRenderableSceneItems = nullptr;
  bool* mRenderableStreamedItems = nullptr;
  bool mOpaque = false;
};

} // namespace kv
