#pragma once

#include <qzRendering/qzLightingDataHelper.h>
#include <qzRendering/qzOpenGLPassLightingComposer.h>
#include <qzRendering/qzRenderingExport.h>

#include <string>
#include <vector>

class qzBRDFIlluminationModel;

namespace qz {

class FBODescriptor;
class qzCubeTexture;
class qzShader;

/// The deferred lighting pass of the image-based shading path. Each frame it
/// rebuilds view-space positions from the G-buffer's depth, draws the
/// ambient term of every pixel from the environment cube map into the
/// accumulation frame buffer (published as "OUT_TEXTURE", RGBA16F) and adds
/// the visible lights ("VisibleLights") through the composer with the BRDF
/// model. The environment map is read once from the folder given (a
/// relative folder from the program's folder), six faces of mip levels
/// F/shinyglass_e/shiny_m0<L>_c0<f>.jpg, when the rendering context has
/// none; without it the ambient draw is skipped (one WARNING "gl") and the
/// lights are composed alone.
///
/// Abstract: a derived pass declares the textures its shaders read
/// (initLightingData, once at the first begin with a scene) and names the
/// textures that feed them each frame (fetchLightingDataTextures). A GL
/// context must be current at construction. GL thread only.
class QZRENDERING_EXPORT qzOpenGLPassBRDF : public qzOpenGLPassLightingComposer {
public:
  /// ownPositionsTexture false: the positions are written into the texture
  /// already published under positionsTextureName; true: into one of the
  /// pass's own, published under that name.
  qzOpenGLPassBRDF(const std::string& name, const std::string& environmentFolder, bool ownPositionsTexture,
                   const std::string& positionsTextureName);
  ~qzOpenGLPassBRDF() override;

  void run() override;
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;

  /// The six faces of the environment map in folder (file faces 2 and 3 go
  /// to cube slots 3 and 2), trilinear; null, with nothing kept, when level
  /// 0 of a face cannot be read. The caller holds the first reference.
  static qzCubeTexture* LoadEnvironmentCubeMap(const std::string& folder);

protected:
  void begin(bool flag) override;
  virtual void initLightingData(std::vector<LightingDataSource>& sources) = 0;
  /// Extra uniforms of the ambient program, sent while it is current;
  /// nothing here.
  virtual void uploadAmbientParameters();
  /// The catalogue program of the ambient term ("brdfAmbiantPass" until
  /// set); takes effect when the ambient shader is next made.
  void setAmbientProgram(const std::string& program) { mAmbientProgram = program; }
  virtual void fetchLightingDataTextures(std::vector<LightingDataSource>& sources) = 0;
  void initAmbiantPass();
  const FBODescriptor* getGBufferDescriptor() const { return mGBufferDescriptor; }
  /// The shadow switch the lights are composed with ("EnableShadowMap", else
  /// true).
  bool getShadowMapSwitch() const { return *mShadowSwitch; }

private:
  void describeFrameBuffers(int width, int height);
  /// The ambient term into the accumulation buffer; false (the buffer is
  /// then only cleared) without a cube map or ambient shader.
  bool drawAmbient();

  bool* mShadowSwitch;
  const std::vector<qzVisibleLight>* mVisibleLights = nullptr;
  qzShader* mAmbientShader = nullptr;
  qzBRDFIlluminationModel* mModel;
  const FBODescriptor* mGBufferDescriptor = nullptr;
  std::string mEnvironmentFolder;
  std::string mPositionsTextureName;
  std::string mAmbientProgram = "brdfAmbiantPass";
  std::vector<LightingDataSource> mSources;
  bool mDefaultShadowSwitch = true;
  bool mOwnPositionsTexture;
  bool mNoCubeMapWarned = false;
  /// The environment folder was read and held no cube map: it is not read
  /// again at every frame.
  bool mEnvironmentMissing = false;
};

} // namespace qz
