#pragma once

#include <qzRendering/qzLightingDataHelper.h>
#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class FrameBufferObject;
class qzShader;

namespace FX {

/// Smooths the jagged edges of the output image: reads the RGBA8 texture
/// "OUT_TEXTURE" of the pass before it (linear filtering, which the program
/// relies on between texels), runs the catalogue program "SmoothAA" over the
/// viewport and publishes its result as "OUT_TEXTURE". It draws twice: its
/// marking variant writes every pixel as a pixel without an edge and marks
/// in the target's depth those that may lie on one; the program proper
/// then runs on the marked pixels only, which the rasteriser picks before
/// running it (without the marking variant it runs on every pixel). The
/// picture is the program's over every pixel. The two tuning values
/// are uploaded each frame but read only by a branch the program does not
/// compile. A program that cannot be used leaves a cleared output image.
/// Declares no pipeline variable. Render thread only.
class QZRENDERING_EXPORT SmoothAAPass : public qzOpenGLPass {
public:
  explicit SmoothAAPass(const std::string& name);
  ~SmoothAAPass() override;

  int getSubPixelOffset() const { return mSubPixelOffset; }
  void setSubPixelOffset(int offset) { mSubPixelOffset = offset; }
  int getDirectionReduce() const { return mDirectionReduce; }
  void setDirectionReduce(int reduce) { mDirectionReduce = reduce; }
  FrameBufferObject* getFBO() const { return mFBO.get(); }
  qzShader* getShader() const { return mShader; }

  void begin(bool flag) override;
  void run() override;

protected:
  /// "rt_w", "rt_h", "FXAA_REDUCE_MUL" and "FXAA_SUBPIX_SHIFT" on the current
  /// program; the unit counter is left as it is.
  void uploadParameters(std::uint32_t& unit);

private:
  qzShader* mShader = nullptr;
  qzShader* mMarkShader = nullptr;
  qzLightingDataHelper mLightingData{true};
  qzPointer<FrameBufferObject> mFBO;
  std::vector<LightingDataSource> mSources;
  int mSubPixelOffset = 0;
  int mDirectionReduce = 0;
};

} // namespace FX
} // namespace qz
