#pragma once

#include <qzSceneGraph/qzBaseGeometry.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/ColorRGBA.h>
#include <Wm4/Vector3.h>

#include <cstdint>

namespace qz {

/// A polyline (strip) or a list of two-index segments with a colour, a
/// width and a drawing method. Built in code; the stream's factory for it
/// returns null. The line's own constructors make a position-only layout;
/// buffers they make are owned by the line (resource state 2).
///
/// Setters of vertices and indices trust the index (programmer input):
/// it must be below the buffer's count. Record after the base geometry's
/// part: the colour (four floats) and the width.
class QZSCENEGRAPH_EXPORT qzLine : public qzBaseGeometry {
public:
  /// What the renderers draw: plain, dashed, dashed with depth, back-faced,
  /// or coloured by the vertices (four-channel colour set 0).
  enum DrawMethod : std::int32_t {
    DM_PLAIN = 0,
    DM_DASHED = 1,
    DM_DASHED_DEPTH = 2,
    DM_BACK_FACED = 3,
    DM_VERTEX_COLOR = 4
  };

  static const qzRtti TYPE;

  /// Makes a vertex buffer when vertexCount is not 0 and an index buffer of
  /// 32-bit indices when indexCount is not 0.
  qzLine(int vertexCount, int indexCount, bool strip);
  /// A strip of count vertices and count indices.
  explicit qzLine(unsigned count);
  /// Shares the given buffers.
  qzLine(qzVertexBuffer* vertices, qzIndexBuffer* indices, bool strip);
  ~qzLine() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// Colour and width on top of the base geometry (not strip or method).
  bool Equals(const qzRttiInterface* other) const override;
  /// A null target gets a line of this one's vertex count; the target then
  /// shares this line's buffers.
  bool Clone(qzRttiInterface*& target) const override;
  std::uint32_t setDirtyDown(bool down) override;

  /// Stores the position, then drops the GPU copy of the vertices so that
  /// they are uploaded again.
  void setVertexPosition(unsigned index, const Wm4::Vector3<float>& position);
  void addPoint(unsigned index, const Wm4::Vector3<float>& position) { setVertexPosition(index, position); }
  void setIndex(unsigned index, unsigned value);
  void addIndex(unsigned index, unsigned value) { setIndex(index, value); }

  const Wm4::ColorRGBA& getColor() const { return mColor; }
  /// Alpha 1.
  void setColor(const Wm4::ColorRGB& color) { mColor = Wm4::ColorRGBA(color[0], color[1], color[2], 1.0f); }
  void setColor(const Wm4::ColorRGBA& color) { mColor = color; }
  float getWidth() const { return mWidth; }
  void setWidth(float width) { mWidth = width; }
  DrawMethod getDrawMethod() const { return mDrawMethod; }
  void setDrawMethod(DrawMethod method) { mDrawMethod = method; }
  bool isStrip() const { return mStrip; }

  /// Built in code only: returns null.
  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  qzLine();

private:
  Wm4::ColorRGBA mColor{1.0f, 1.0f, 1.0f, 1.0f};
  float mWidth = 1.0f;
  DrawMethod mDrawMethod = DM_PLAIN;
  bool mStrip = false;
};

} // namespace qz
