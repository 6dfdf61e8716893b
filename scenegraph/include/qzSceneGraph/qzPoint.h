#pragma once

#include <qzSceneGraph/qzBaseGeometry.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/Vector3.h>

namespace qz {

/// A point set with a colour for its visible and for its hidden parts and a
/// point width. Built in code; the stream's factory for it returns null.
/// Its own constructor makes positions and normals.
///
/// Setters trust the index (programmer input): it must be below the vertex
/// count. Record after the base geometry's part: the visible colour, the
/// hidden colour (three floats each) and the width.
class QZSCENEGRAPH_EXPORT qzPoint : public qzBaseGeometry {
public:
  static const qzRtti TYPE;

  /// count vertices with zero normals, and count 32-bit indices 0, 1, 2, ...
  explicit qzPoint(int count);
  /// Shares the given buffers.
  qzPoint(qzVertexBuffer* vertices, qzIndexBuffer* indices);
  ~qzPoint() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Equals(const qzRttiInterface* other) const override;
  /// False for a null target (no object is made) or another family.
  bool Clone(qzRttiInterface*& target) const override;
  std::uint32_t setDirtyDown(bool down) override;

  /// Store, then drop the GPU copy of the vertices.
  void addPoint(unsigned index, const Wm4::Vector3<float>& position);
  void addNormal(unsigned index, const Wm4::Vector3<float>& normal);

  const Wm4::ColorRGB& getVisibleColor() const { return mVisibleColor; }
  void setVisibleColor(const Wm4::ColorRGB& color) { mVisibleColor = color; }
  const Wm4::ColorRGB& getHiddenColor() const { return mHiddenColor; }
  void setHiddenColor(const Wm4::ColorRGB& color) { mHiddenColor = color; }
  float getWidth() const { return mWidth; }
  void setWidth(float width) { mWidth = width; }

  /// Built in code only: returns null.
  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  Wm4::ColorRGB mVisibleColor{1.0f, 1.0f, 1.0f};
  Wm4::ColorRGB mHiddenColor{1.0f, 1.0f, 1.0f};
  float mWidth = 4.0f;
};

} // namespace qz
