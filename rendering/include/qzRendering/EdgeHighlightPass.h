#pragma once

#include <qzRendering/qzLightingDataHelper.h>
#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <Wm4/ColorRGB.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class FBODescriptor;
class FrameBufferObject;
class qzShader;

namespace FX {

/// Outlines the geometry of the output image: silhouettes against the
/// background, creases (normals more than 30 degrees apart) and depth jumps
/// larger than a pixel's footprint, found from "RECONSTRUCTED_DEPTH" and the
/// G-buffer's normals (colour attachment 0 of "GBufferDescriptor", a
/// required input), painted in the edge colour over the incoming
/// "OUT_TEXTURE" (RGBA16F) or, in EH_EDGE_AND_FLAT, over a flat grey; the
/// result is published as "OUT_TEXTURE". A program that cannot be used leaves
/// a cleared output image. Render thread only.
class QZRENDERING_EXPORT EdgeHighlightPass : public qzOpenGLPass {
public:
  /// The names are the program's mode defines and part of its key.
  enum EdgeHighlightMode : std::int32_t { EH_BASIC = 0, EH_EDGE_AND_FLAT = 1 };
  static const char* ModeName(EdgeHighlightMode mode);

  explicit EdgeHighlightPass(const std::string& name);
  ~EdgeHighlightPass() override;

  EdgeHighlightMode getHighlightMode() const { return mMode; }
  /// Takes effect at the next begin (another program).
  void setHighlightMode(EdgeHighlightMode mode) { mMode = mode; }
  const Wm4::ColorRGB& getEdgeColor() const { return mEdgeColor; }
  void setEdgeColor(const Wm4::ColorRGB& color) { mEdgeColor = color; }
  FrameBufferObject* getFBO() const { return mFBO.get(); }
  qzShader* getShader() const { return mShader; }

  void begin(bool flag) override;
  void run() override;
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;

protected:
  /// "pixelViewSizeAtNear" (with a camera only), "nearFar", "viewportInv",
  /// "sceneUnit", "scale" and "edgeColor" on the current program.
  void uploadParameters(std::uint32_t& unit);

  float mSceneUnit = 1.0f;
  float mScale = 1.0f;

private:
  qzShader* mShader = nullptr;
  qzLightingDataHelper mLightingData{true};
  qzPointer<FrameBufferObject> mFBO;
  std::vector<LightingDataSource> mSources;
  const FBODescriptor* mGBufferDescriptor = nullptr;
  EdgeHighlightMode mMode = EH_BASIC;
  Wm4::ColorRGB mEdgeColor{0.0f, 0.0f, 0.0f};
};

} // namespace FX
} // namespace qz
