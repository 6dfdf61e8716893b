#pragma once

#include <qzSceneGraph/qzTriangles.h>

namespace qz {

/// Triangles over an indexed triangle list: every three indices of the
/// index buffer make one triangle. The mesh that drivers, algorithms and
/// renderers exchange.
///
/// Record after the base geometry's part: before 6.6 a 32-bit zero, and from
/// 4.8 before 6.6 the cast and receive shadow switches.
class QZSCENEGRAPH_EXPORT qzTriMesh : public qzTriangles {
public:
  static const qzRtti TYPE;

  qzTriMesh(qzVertexBuffer* vertices, qzIndexBuffer* indices);
  ~qzTriMesh() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Equals(const qzRttiInterface* other) const override;
  /// A null target gets a new mesh.
  bool Clone(qzRttiInterface*& target) const override;
  /// Adds 0x40 (true) or 0x9 (false) and answers the dirty flags.
  std::uint32_t setDirtyDown(bool down) override;

  /// Index count / 3 (0 without an index buffer).
  int GetTriangleQuantity() const override;
  /// False out of range, without index data, or for an index that is not
  /// a vertex of the vertex buffer; 16-bit buffers are read as such.
  bool GetTriangle(int triangle, int& i0, int& i1, int& i2) const override;
  virtual void qzTriMeshSave(qzBaseStream& stream) const;
  virtual int qzTriMeshGetDiskUsed(const qzBaseStream& stream) const;
  virtual bool qzTriMeshRegister(qzBaseStream& stream) const;

  /// Bakes the local transformation into the vertices, resets it to the
  /// identity and drops the buffer's GPU copy. Bounds and flags stay.
  void BakeFromLocal();

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  qzTriMesh();
};

} // namespace qz
