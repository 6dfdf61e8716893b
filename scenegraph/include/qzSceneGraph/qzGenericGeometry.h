#pragma once

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzPointer.h>

#include <vector>

namespace qz {

/// A geometry whose faces may be triangles, quads and quad strips over one
/// vertex buffer: the inherited index buffer is the triangle list, a second
/// buffer holds quads (four indices each) and a list of buffers holds quad
/// strips (a strip of n >= 4 indices holds (n - 2) / 2 quads, quad j using
/// indices 2j, 2j+1, 2j+3, 2j+2 in that cyclic order). Its normals weight
/// each face by its corner angles over all three kinds; it gets no tangent
/// frame from UpdateMS. Faces with an index that is not a vertex are skipped.
///
/// Built by the static makers (a missing triangle or quad buffer becomes a
/// placeholder of one index 0, which forms no face) or read from a stream;
/// copied only through Clone. Holds one reference on every buffer.
///
/// Record after the geometry's part: the quad buffer's key, the strip count
/// (32-bit) and one key per strip.
class QZSCENEGRAPH_EXPORT qzGenericGeometry : public qzGeometry {
public:
  using tIndexBuffers = std::vector<qzIndexBuffer*>;
  using tIndexBufferPointers = std::vector<qzPointer<qzIndexBuffer>>;

  static const qzRtti TYPE;

  /// Takes a reference on each non-null buffer; the strips keep their order
  /// (a null strip stays an empty entry).
  qzGenericGeometry(qzVertexBuffer* vertices, qzIndexBuffer* triangles, qzIndexBuffer* quads,
                    const tIndexBuffers& strips);
  qzGenericGeometry(qzVertexBuffer* vertices, qzIndexBuffer* triangles, qzIndexBuffer* quads,
                    const tIndexBufferPointers& strips);
  qzGenericGeometry(const qzGenericGeometry&) = delete;
  qzGenericGeometry& operator=(const qzGenericGeometry&) = delete;
  ~qzGenericGeometry() override;
  const qzRtti& GetType() const override;

  /// New objects (no reference taken: the caller takes the first).
  static qzGenericGeometry* NewTriangles(qzVertexBuffer* vertices, qzIndexBuffer* triangles);
  static qzGenericGeometry* NewQuads(qzVertexBuffer* vertices, qzIndexBuffer* quads);
  static qzGenericGeometry* NewQuadStrips(qzVertexBuffer* vertices, const tIndexBuffers& strips);
  static qzGenericGeometry* NewTrianglesAndQuads(qzVertexBuffer* vertices, qzIndexBuffer* triangles,
                                                 qzIndexBuffer* quads);
  /// The same, by value.
  static qzGenericGeometry Triangles(qzVertexBuffer* vertices, qzIndexBuffer* triangles);
  static qzGenericGeometry Quads(qzVertexBuffer* vertices, qzIndexBuffer* quads);
  static qzGenericGeometry QuadStrips(qzVertexBuffer* vertices, const tIndexBuffers& strips);
  static qzGenericGeometry TrianglesAndQuads(qzVertexBuffer* vertices, qzIndexBuffer* triangles,
                                             qzIndexBuffer* quads);

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The geometry's comparison and the same strip count.
  bool Equals(const qzRttiInterface* other) const override;
  /// The target gets as many empty strip entries; the quad and strip
  /// buffers are not carried over.
  bool Clone(qzRttiInterface*& target) const override;
  /// Corner-angle weighted normals over triangles, quads and strips.
  void UpdateModelNormals() override;
  /// Nothing: a generic geometry has no tangent frame.
  void UpdateModelTangentSpace(int mode) override;

  /// Quad buffer index count / 4 (0 without one).
  virtual int GetQuadQuantity() const;
  /// False out of range; the indices as stored.
  virtual bool GetQuad(int quad, int& i0, int& i1, int& i2, int& i3) const;

  const qzPointer<qzIndexBuffer>& getQuadBuffer() const { return mQuads; }
  const tIndexBufferPointers& getQuadStrips() const { return mStrips; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  qzGenericGeometry();

private:
  /// The one-index buffer that keeps an unused slot non-null.
  static qzIndexBuffer* newPlaceholder();

  qzPointer<qzIndexBuffer> mQuads;
  tIndexBufferPointers mStrips;
};

} // namespace qz
