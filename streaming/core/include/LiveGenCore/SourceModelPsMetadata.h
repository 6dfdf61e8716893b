#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <qzSceneGraph/qzMetadataInterface.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qz {
class qzNode;
class qzSpatial;
class qzTriMesh;
} // namespace qz

namespace of {

/// The product structure a source model had before it was flattened into a
/// few meshes (metadata type id 25, stream type "of.SourceModelPsMetadata"):
/// a tree of named nodes with key/value metadata whose leaves say which
/// vertex and index ranges of which flattened mesh held their geometry.
///
/// Record after the metadata part: the sub-part level (int32), then the root
/// node: name (stream string), metadata (the variant-map stream form), child
/// count (uint32) and children, location count (uint32) and per location
/// five uint32 (mesh, first vertex, vertex count, first index, index count).
/// Reading is bounded: counts are checked against the bytes left (a node
/// takes at least 12 bytes, a location 20) and nesting deeper than
/// kMaxDepth levels sets the stream error.
///
/// Used by one thread at a time, like every scene object.
class LIVEGENCORE_EXPORT SourceModelPsMetadata : public qz::qzMetadataInterface {
public:
  static const qz::qzRtti TYPE;
  static const int MetadataTypeId = 25;
  static constexpr int kMaxDepth = 1024;

  enum SubPartLevel : std::int32_t { invalid = 0, root = 1, body = 2, terminalpart = 3, geometry = 4, now = 5 };

  struct LIVEGENCORE_EXPORT GeometryDataLocation {
    std::uint32_t mMeshIndex = 0;
    std::uint32_t mFirstVertex = 0;
    std::uint32_t mVertexCount = 0;
    std::uint32_t mFirstIndex = 0;
    std::uint32_t mIndexCount = 0;

    bool operator==(const GeometryDataLocation& other) const = default;
    void Load(qz::qzBaseStream& stream);
    void Save(qz::qzBaseStream& stream) const;
    int GetDiskUsed(const qz::qzBaseStream&) const { return 20; }
  };

  struct LIVEGENCORE_EXPORT Node {
    std::string mName;
    qz::qzVariant::qzVariantMapImpl mMetadata;
    std::vector<Node> mChildren;
    std::vector<GeometryDataLocation> mLocations;

    bool operator==(const Node& other) const;
    bool operator!=(const Node& other) const { return !(*this == other); }
    /// Name, and the metadata as a semantic record (removed when empty).
    void setNameAndMetadataToSpatial(qz::qzSpatial* spatial) const;
    /// Reads one node and its subtree; depth counts the nodes above it.
    void Load(qz::qzBaseStream& stream, int depth = 0);
    void Save(qz::qzBaseStream& stream) const;
    int GetDiskUsed(const qz::qzBaseStream& stream) const;
  };

  using tLocationMap = std::map<const qz::qzTriMesh*, GeometryDataLocation>;

  SourceModelPsMetadata();
  ~SourceModelPsMetadata() override;
  const qz::qzRtti& GetType() const override;

  void Load(qz::qzBaseStream& stream, qz::qzLink* link) override;
  void Save(qz::qzBaseStream& stream) const override;
  int GetDiskUsed(const qz::qzBaseStream& stream) const override;
  /// Same family, level, tree and base.
  bool Equals(const qz::qzRttiInterface* other) const override;
  /// A null target gets a new object; another family gives false.
  bool Clone(qz::qzRttiInterface*& target) const override;

  /// Records the structure under root at the level; what was recorded before
  /// a failure stays. Every mesh met must be in the map. The scene may be of
  /// any depth; the structure it records may not be deeper than kMaxDepth
  /// levels (false, with a CRITICAL line), which is what its reader takes.
  bool initializeFromSceneGraph(const qz::qzSpatial* root, const tLocationMap& locations, SubPartLevel level);
  /// A node tree shaped like the recorded structure, each leaf's locations
  /// copied out of the flattened meshes into one geometry per mesh (mesh
  /// order ascending). False when a location or one of its indices lies
  /// outside its mesh, or a rebased index does not fit a 16-bit buffer; out
  /// then holds an incomplete tree.
  bool rebuildOriginalPs(const std::vector<qz::qzTriMesh*>& meshes, qz::qzPointer<qz::qzNode>& out) const;

  SubPartLevel getSubPartLevel() const { return mSubPartLevel; }
  const Node& getRoot() const { return mRoot; }
  Node& editRoot() { return mRoot; }

  /// "root", "body", "terminalpart" or "geometry"; anything else is
  /// geometry, with a WARNING.
  static SubPartLevel FromString(const std::string& text);
  /// "invalid" to "now"; "unknown" for any other value.
  static std::string ToString(SubPartLevel level);

  static qz::qzRttiInterface* Factory(qz::qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  LIVEGENCORE_NO_EXPORT static bool rebuildOriginalPsRecurse(const Node& node,
                                                             const std::vector<qz::qzTriMesh*>& meshes,
                                                             qz::qzPointer<qz::qzNode>& out);

  Node mRoot;
  SubPartLevel mSubPartLevel = invalid;
};

} // namespace of
