#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzHardwareRendererInterface.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzRenderableSpatial;
class qzShader;

/// One batch: renderables drawn one after the other with one shader. Owns
/// neither its items nor its shader (the shader manager's). A caller may
/// swap mShader for one draw and put it back. GL thread only.
class QZRENDERING_EXPORT qzBatchRenderContext {
public:
  using tDrawCallback = qzHardwareRendererInterface::tDrawCallback;

  qzBatchRenderContext() = default;
  qzBatchRenderContext(const qzBatchRenderContext&) = default;
  qzBatchRenderContext& operator=(const qzBatchRenderContext&) = default;
  virtual ~qzBatchRenderContext();

  /// Empties the items (capacity kept) and forgets the shader.
  void clear();
  /// Nothing for an empty batch, a null first item or without a hardware
  /// renderer. Otherwise makes the shader current and draws each item (when
  /// the first is a geometry) through the renderer's geometry drawing
  /// (drawQzGeometryImplementation) with a counter reset to 0 per item, then unbinds the buffers and
  /// releases the current shader.
  virtual void draw(qzOpenGLPassRenderingContext* context, tDrawCallback before, tDrawCallback after,
                    qzBatchData* batch);
  /// Orders the items by their distance to the eye: nearest first, or
  /// farthest first when the first item is see-through (description bits
  /// 0x4000 or 0x10000). Equal distances keep the order of the items'
  /// bounding-volume addresses.
  void sort(const Wm4::Vector3<float>& eye);
  /// True when an item's name contains the text (any letter case); the
  /// first such item is announced on the standard output.
  bool debugFind(const std::string& text) const;

  qzShader* mShader = nullptr;
  std::vector<qzRenderableSpatial*> mItems;
};

/// A pool of batches of which the first mCount hold the current frame's; it
/// never owns the batch objects (their builder does).
struct QZRENDERING_EXPORT qzBatchContexts {
  std::vector<qzBatchRenderContext*> mContexts;
  std::uint64_t mCount = 0;
};

} // namespace qz
