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
/// input) and the positions "RECONSTRUCTED_DEPTH", renders an occlusion
/// image into a target of its own, then darkens the incoming "OUT_TEXTURE"
/// (RGBA16F) by it, plainly or with a soft-light blend (inlay mode), into
/// its output target, published as "OUT_TEXTURE". Derived classes may add
/// sources (initLightingData) and an occlusion program of their own; in
/// screenshot mode the programs are kept under keys of their own. A compose
/// program that cannot be used leaves a cleared output image. Render thread
/// only.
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

  qzShader* getOcclusionShader() const { return mOcclusionShader; }
  qzShader* getComposeShader(bool inlay) const { return inlay ? mInlayShader : mPlainShader; }
  FrameBufferObject* getOcclusionFBO() const { return mOcclusionFBO.get(); }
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
  /// The program of the base name for the helper's sources (and screenshot
  /// mode), made from the catalogue entry when the manager has none.
  qzShader* getFXPassLightingBasedShader(const std::string& baseName, const qzLightingDataHelper& helper);

private:
  void drawOcclusion();
  void compose();

  qzShader* mOcclusionShader = nullptr;
  qzShader* mInlayShader = nullptr;
  qzShader* mPlainShader = nullptr;
  qzLightingDataHelper mOcclusionData{true};
  qzLightingDataHelper mComposeData{true};
  std::vector<LightingDataSource> mOcclusionSources;
  std::vector<LightingDataSource> mComposeSources;
  const FBODescriptor* mGBufferDescriptor = nullptr;
  qzPointer<FrameBufferObject> mOcclusionFBO;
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
