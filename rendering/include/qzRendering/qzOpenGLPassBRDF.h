#pragma once

#include <qzRendering/qzLightingDataHelper.h>
#include <qzRendering/qzOpenGLPassLightingComposer.h>
#include <qzRendering/qzRenderingExport.h>

#include <cstddef>
#include <string>
#include <unordered_set>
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
/// With a folded lighting program set, the lights drawn over the whole view
/// (the first kMaxFoldedLights of them) are added in the ambient draw
/// itself, which reads each pixel's surface once for all; the others are
/// composed one by one after it. The program then takes the ambient
/// parameters (uploadAmbientParameters), not uploadCustomParameters.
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

  /// The most lights one folded draw adds.
  static constexpr std::size_t kMaxFoldedLights = 8;
  /// The catalogue program that draws the ambient term together with the
  /// lights over the whole view: one built on brdfLightingMain.inc. Empty
  /// (the default) draws the ambient term alone and every light on its own.
  void setFoldedLightingProgram(const std::string& program) { mFoldedProgram = program; }
  const std::string& getFoldedLightingProgram() const { return mFoldedProgram; }
  /// How many lights the last frame's ambient draw added.
  std::size_t getFoldedLightCount() const { return mFolded.size(); }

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
  /// The ambient term into the accumulation buffer, with the lights of
  /// `lights` it can fold (their positions then listed in mFolded); false
  /// (the buffer is then only cleared) without a cube map or ambient shader.
  bool drawAmbient(const std::vector<qzVisibleLight>& lights);
  /// The positions in `lights` of the lights a folded draw adds, into
  /// mFolded: those the composer would draw over the whole view, a point
  /// light only while the viewport covers the context (its own quad covers
  /// the viewport's part only); none without a folded program.
  void selectFoldedLights(const std::vector<qzVisibleLight>& lights);
  /// The folded program for the lights of mFolded (their kinds and used
  /// parts), made at first use; null when it cannot be made (logged once,
  /// and not tried again at the next frames).
  qzShader* foldedShader(const std::vector<qzVisibleLight>& lights);

  bool* mShadowSwitch;
  const std::vector<qzVisibleLight>* mVisibleLights = nullptr;
  qzShader* mAmbientShader = nullptr;
  qzBRDFIlluminationModel* mModel;
  const FBODescriptor* mGBufferDescriptor = nullptr;
  std::string mEnvironmentFolder;
  std::string mPositionsTextureName;
  std::string mAmbientProgram = "brdfAmbiantPass";
  std::vector<LightingDataSource> mSources;
  std::string mFoldedProgram;
  /// Per frame, kept between frames: the lights of the folded draw, the
  /// others, the folded program's key.
  std::vector<std::size_t> mFolded;
  std::vector<qzVisibleLight> mUnfolded;
  std::string mFoldedKey;
  /// The keys whose program could not be made.
  std::unordered_set<std::string> mRefusedFoldedKeys;
  bool mDefaultShadowSwitch = true;
  bool mOwnPositionsTexture;
  bool mNoCubeMapWarned = false;
  /// The environment folder was read and held no cube map: it is not read
  /// again at every frame.
  bool mEnvironmentMissing = false;
};

} // namespace qz
