#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzProgressNotifierInterface;

/// A geometry that carries its own level-of-detail sequence: once built, it
/// moves back and forth along its recorded edge collapses in place, by
/// rewriting vertex positions and normals only (collapsed vertices sit on
/// their representative, collapsed triangles keep their indices with zero
/// area), and gives a compact copy of any state. Stream type
/// "qzCore.qzSimplificationGeometry": the geometry, the vertex count, then
/// the records (84 bytes each); the position along the sequence is not
/// stored, so a loaded geometry stands at record 0 whatever its buffers
/// hold.
///
/// Reference counted like every scene object; one thread at a time, and
/// nothing else may read the vertex buffer while the ratio changes.
class QZMESHLIB_EXPORT qzSimplificationGeometry : public qzGeometry {
public:
  /// One collapse: kept is the smaller of the two merged vertices.
  struct tCollapseRecord {
    Wm4::Vector3<float> removedPosition;
    Wm4::Vector3<float> keptPosition;
    Wm4::Vector3<float> mergedPosition;
    Wm4::Vector3<float> removedNormal;
    Wm4::Vector3<float> keptNormal;
    Wm4::Vector3<float> mergedNormal;
    std::uint64_t removedVertex = 0;
    std::uint64_t keptVertex = 0;
    /// Share of the triangles left after this collapse; never rises along
    /// the sequence.
    float ratio = 1.0f;
  };

  static const qzRtti TYPE;

  /// Over the two buffers (references taken), with no sequence yet.
  qzSimplificationGeometry(qzVertexBuffer* vertices, qzIndexBuffer* indices);
  ~qzSimplificationGeometry() override;
  const qzRtti& GetType() const override;

  /// Records the collapse sequence of the whole mesh: collapses run until no
  /// triangle or no finite-cost edge is left; with pairDistance above 0
  /// (a fraction of the largest side of the bounding box) vertices of
  /// separate parts that lie closer than that may merge too. The geometry
  /// is first brought back to record 0; a sequence built before is
  /// replaced. Nothing for a geometry without vertices.
  void initializeSimplification(float pairDistance, qzProgressNotifierInterface* progress);
  /// Moves to the first record whose ratio is at most `ratio` (the last
  /// when none is; record 0 for 1 or more; nothing for a ratio that is not
  /// a number), then drops the GPU copy of the vertex buffer through the
  /// installed hardware renderer. Normals only when the layout has them.
  void setSimplificationRatio(float ratio);
  /// A new compact geometry of the current state: every representative
  /// vertex (all channels) and the triangles with three different ones.
  qzPointer<qzGeometry> generateSimplifiedGeometry() const;

  const std::vector<tCollapseRecord>& getCollapses() const { return mCollapses; }
  /// The number of the last applied record (0: none).
  std::uint64_t getCurrentRecord() const { return mCurrent; }
  const std::vector<std::uint32_t>& getParents() const { return mParents; }

  /// The geometry part only: the sequence is not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// A null target gets a new simplification geometry without sequence;
  /// other targets must be simplification geometries. The geometry part
  /// only is copied.
  bool Clone(qzRttiInterface*& target) const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  /// Drops a loaded sequence that was not built for the linked vertex
  /// buffer (another vertex count), with one line on standard output.
  bool PostLink() override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;

  /// A geometry loaded from the stream (the stream owns the link).
  static qzRttiInterface* Factory(qzBaseStream& stream);
  /// Registration under "qzCore.qzSimplificationGeometry"; the scene graph's
  /// factory registry must exist (initializeQzSceneGraph).
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  /// Empty: for the stream and for clones.
  qzSimplificationGeometry();

private:
  std::uint32_t vertexCount() const;
  /// Whether the vertex buffer holds three position channels in memory,
  /// which the records move.
  bool hasPositions() const;
  /// Whether it has three normal channels, which the records move too.
  bool hasNormals() const;
  /// Identity parents (and representatives) sized to the vertex buffer,
  /// at record 0.
  void resetMaps();
  void apply(const tCollapseRecord& record);
  void undo(const tCollapseRecord& record);

  std::vector<tCollapseRecord> mCollapses;
  std::vector<std::uint32_t> mParents;
  std::vector<std::uint32_t> mRepresentatives;
  std::uint64_t mCurrent = 0;
  /// The vertex count a loaded sequence was stored with, until PostLink
  /// compares it with the linked buffer.
  std::uint32_t mLoadedVertexCount = 0;
};

} // namespace qz
