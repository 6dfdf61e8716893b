#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <qzRendering/qzOpenGLPass.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Box3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {
class FrameBufferObject;
class qzGeometry;
class qzShader;
} // namespace qz

namespace ofLoader {
class Visibility;
}

namespace of {

/// A diagnostic pass: every visibler is a box, and the boxes of the visible
/// set are drawn in translucent red (alpha 0.2 each, depth-tested, no depth
/// writes) into "OUT_TEXTURE" (RGBA8, with "DEPTH_COPY" as its depth), so
/// that places covered by many visible visiblers look more saturated.
///
/// GL thread only, inside the engine's draw; the programs belong to the
/// shader manager.
class LIVEGENGRAPHICS_EXPORT ofVisiblersRenderingPass : public qz::qzOpenGLPass {
public:
  explicit ofVisiblersRenderingPass(const std::string& name);
  ~ofVisiblersRenderingPass() override;
  ofVisiblersRenderingPass(const ofVisiblersRenderingPass&) = delete;
  ofVisiblersRenderingPass& operator=(const ofVisiblersRenderingPass&) = delete;

  /// Appends one box per visibler, each visible.
  void updateVisiblers(const std::vector<Wm4::Box3<float>>& boxes);
  /// Exactly the visiblers the visibility lists are visible; ids naming no
  /// visibler are ignored.
  void updateVisibleSet(const ofLoader::Visibility& visibility);
  void resetVisibleSet();

  std::size_t getVisiblerCount() const { return mVisiblerGeometries.size(); }
  bool isVisible(std::uint32_t visibler) const;
  /// Bit i is visibler i, in word i / 32 at position i % 32.
  const std::vector<std::uint32_t>& getVisibleWords() const { return mVisibleVisiblers; }
  const qz::qzGeometry* getVisiblerGeometry(std::size_t visibler) const {
    return mVisiblerGeometries[visibler].get();
  }
  qz::FrameBufferObject* getFrameBuffer() const { return mFrameBuffer; }

  void run() override;

protected:
  void begin(bool flag) override;

private:
  qz::qzShader* getAccumulationShader();
  qz::qzShader* getBlendShader();
  void resizeBits(bool set);

  std::vector<qz::qzPointer<qz::qzGeometry>> mVisiblerGeometries;
  std::vector<std::uint32_t> mVisibleVisiblers;
  qz::FrameBufferObject* mFrameBuffer;
  qz::qzShader* mAccumulationShader = nullptr;
  qz::qzShader* mBlendShader = nullptr;
};

} // namespace of
