#pragma once

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/ColorRGB.h>

namespace qz {

class qzIndexBuffer;

/// A ready-made box for showing a selection volume: the cube from -1 to 1
/// whose 24 vertices carry the number of their face (user-integer set 0),
/// a triangle list of the six faces, a second index buffer with the twelve
/// edges as segments, one colour per face, an edge colour, and the
/// transparencies of the faces nearer to and farther from the viewer.
///
/// Its record is exactly the base geometry's (its own fields are not
/// written), and the stream's factory for it returns null.
class QZSCENEGRAPH_EXPORT qzSelectionCube : public qzBaseGeometry {
public:
  static constexpr int kFaces = 6;

  static const qzRtti TYPE;

  qzSelectionCube();
  ~qzSelectionCube() override;
  const qzRtti& GetType() const override;

  bool PostLink() override;
  bool Equals(const qzRttiInterface* other) const override;
  /// False for a null target (no object is made) or another family; the
  /// target shares the vertices and triangles, and keeps its own colours,
  /// edges and transparencies.
  bool Clone(qzRttiInterface*& target) const override;
  std::uint32_t setDirtyDown(bool down) override;

  /// Face 0 to 5 (asserted).
  const Wm4::ColorRGB& getFaceColor(int face) const;
  void setFaceColor(int face, const Wm4::ColorRGB& color);
  const Wm4::ColorRGB& getEdgeColor() const { return mEdgeColor; }
  void setEdgeColor(const Wm4::ColorRGB& color) { mEdgeColor = color; }
  const qzPointer<qzIndexBuffer>& getEdgeBuffer() const { return mEdges; }
  qzPointer<qzIndexBuffer>& getEdgeBuffer() { return mEdges; }
  float getFrontDepthFaceTransparency() const { return mFrontTransparency; }
  void setFrontDepthFaceTransparency(float transparency) { mFrontTransparency = transparency; }
  float getBackDepthFaceTransparency() const { return mBackTransparency; }
  void setBackDepthFaceTransparency(float transparency) { mBackTransparency = transparency; }

  /// Built in code only: returns null.
  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  Wm4::ColorRGB mFaceColors[kFaces];
  Wm4::ColorRGB mEdgeColor{1.0f, 1.0f, 1.0f};
  qzPointer<qzIndexBuffer> mEdges;
  float mFrontTransparency = 0.5f;
  float mBackTransparency = 0.1f;
};

} // namespace qz
