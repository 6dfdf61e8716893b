#pragma once

#include <qzRendering/qzLightingDataHelper.h>
#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class FBODescriptor;
class FrameBufferObject;
class qzShader;

namespace FX {

/// Screen-space ambient occlusion: from the G-buffer's normals and instance
/// ids (its two colour attachments, "GBufferDescriptor" being a required
/// input) and the positions "RECONSTRUCTED_DEPTH", computes each pixel's
/// occlusion and darkens the incoming "OUT_TEXTURE" (RGBA16F) by it,
/// plainly or with a soft-light blend (inlay mode), in one full-screen draw
/// into its output target, published as "OUT_TEXTURE". The occlusion
/// programs end with "FX/PostProcess/SSAO/composeSSAO.inc", which rounds the
/// value to a 16-bit float before composing, as when the occlusion was an
/// image of its own. Derived classes may add sources (initLightingData) and
/// an occlusion program of their own; the incoming image is the last source
/// ("OutTexture"). In screenshot mode the programs are kept under keys of
/// their own. A program that cannot be used leaves a cleared output image.
/// Render thread only.
class QZRENDERING_EXPORT SSAOPass : public qzOpenGLPass {
public:
  SSAOPass(const std::string& name, bool screenshotMode);
  ~SSAOPass() override;

  void setSSAOShaderName(const std::string& name) { mOcclusionShaderName = name; }
  float getRadiusSample() const { return mRadius; }
  void setRadiusSample(float radius) { mRadius = radius; }
  float getScale() const { return mScale; }
  void setScale(float scale) { mScale = scale; }
  float getIntensity() const { return mIntensity; }
  void setIntensity(float intensity) { mIntensity = intensity; }
  float getBias() const { return mBias; }
  void setBias(float bias) { mBias = bias; }
  void setSceneUnit(float unit) { mSceneUnit = unit; }
  bool getIncrustationMode() const { return mIncrustationMode; }
  void setIncrustationMode(bool on) { mIncrustationMode = on; }
  /// Percent; 100 composes fully.
  int getOpacity() const { return mOpacity; }
  void setOpacity(int percent) { mOpacity = percent; }

  /// The program of the inlay or the plain composition; null before the
  /// first begin or when it could not be made. Owned by the shader manager.
  qzShader* getShader(bool inlay) const { return inlay ? mInlayShader : mPlainShader; }
  FrameBufferObject* getFBO() const { return mFBO.get(); }

  void begin(bool flag) override;
  void run() override;
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;

  /// Appends ("Normal", "rgb"), ("InstanceID", "rgb"), ("ReconstructedDepth", "rgb").
  virtual void initLightingData(std::vector<LightingDataSource>& sources);
  /// Sources 0 to 2 from a G-buffer of exactly two colour attachments and
  /// "RECONSTRUCTED_DEPTH"; any other layout leaves them as they are.
  virtual void fetchLightingDataTextures(std::vector<LightingDataSource>& sources);

protected:
  /// The occlusion program for the helper's sources, in inlay or plain
  /// composition (and screenshot mode), made from the catalogue entry when
  /// the manager has none.
  qzShader* getFXPassLightingBasedShader(const qzLightingDataHelper& helper, bool inlay);

private:
  qzShader* mInlayShader = nullptr;
  qzShader* mPlainShader = nullptr;
  qzLightingDataHelper mData{true};
  /// What initLightingData declared, as fetchLightingDataTextures fills it.
  std::vector<LightingDataSource> mOcclusionSources;
  /// Those, then the incoming image: what the program reads.
  std::vector<LightingDataSource> mSources;
  const FBODescriptor* mGBufferDescriptor = nullptr;
  qzPointer<FrameBufferObject> mFBO;
  std::string mOcclusionShaderName = "SSAO";
  int mOpacity = 100;
  float mRadius = 5.0f;
  float mScale = 2.0f;
  float mIntensity = 5.0f;
  float mBias = 0.1f;
  float mSceneUnit = 1.0f;
  bool mIncrustationMode = true;
  bool mSourcesDeclared = false;
  bool mScreenshotMode;
};

} // namespace FX
} // namespace qz
