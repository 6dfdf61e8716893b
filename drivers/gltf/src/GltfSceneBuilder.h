#pragma once

#include "qzTinyGltf.h"

#include <qzSceneGraph/qzPointer.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qz {

class qzIndexBuffer;
class qzMaterialState;
class qzNode;
class qzScene;
class qzSpatial;
class qzVertexBuffer;

/// Turns one parsed glTF model and one of its scenes into scene objects: a
/// qzScene over the scene's root nodes, a qzNode per glTF node reached, and
/// under each node one qzGeometry per usable primitive of its mesh.
///
/// Buffers are shared: one 32-bit triangle-list index buffer per index
/// accessor and triangle mode (a strip and a list of the same indices are
/// different triangles) and one vertex buffer (positions, then normals: from the document
/// or computed from the triangles) per pair of position and normal accessors,
/// however many primitives and nodes use them. Only indexed triangles, strips
/// and fans with positions are kept, and the diffuse colour of materials;
/// everything else of the document is ignored.
///
/// The document comes from outside: every index, extent and stride it gives
/// is checked before use, and what cannot be used is skipped (a primitive
/// whose indices reach past its vertices gives no geometry). A glTF node is
/// converted once per build: a node met again (shared or in a cycle) is
/// skipped. The only failures are the limits below: depth and geometries,
/// checked before anything is made, and buffer bytes, checked before each
/// buffer is made.
///
/// One builder serves one build on the caller's thread; the model must
/// outlive it. The objects it makes are the caller's once returned.
class GltfSceneBuilder {
public:
  /// The deepest chain of nodes converted. The scene graph walks and releases
  /// its trees recursively, so a deeper chain would exhaust the stack later.
  static constexpr std::size_t kMaxNodeDepth = 1000;
  /// The most geometries one build makes: the triangle primitives of each
  /// converted node's mesh, summed over the nodes. Instancing multiplies
  /// primitives by nodes, which lets a small document ask for billions of
  /// geometries; a geometry takes about 500 bytes, so this bounds a build
  /// at about half a gigabyte of them.
  static constexpr std::uint64_t kMaxGeometries = std::uint64_t(1) << 20;
  /// The most bytes of index and vertex buffers one build makes: this many
  /// per byte of the document's buffers, plus kBufferBytesAllowance.
  /// Accessors may all read the same bytes, which lets a small document ask
  /// for gigabytes; an ordinary one needs at most about 12 per byte (8-bit
  /// strip indices made 32-bit triangle lists).
  static constexpr std::uint64_t kBufferBytesPerDocumentByte = 64;
  static constexpr std::uint64_t kBufferBytesAllowance = std::uint64_t(64) << 20;

  /// Primitive kinds of convertIndices.
  enum PrimitiveKind : int { kTriangles = 0, kStrip = 1, kFan = 2 };

  explicit GltfSceneBuilder(const tinygltf::Model& model);
  ~GltfSceneBuilder();

  GltfSceneBuilder(const GltfSceneBuilder&) = delete;
  GltfSceneBuilder& operator=(const GltfSceneBuilder&) = delete;

  /// The scene mScenes[sceneIndex] (an index the caller checked), named as
  /// the glTF scene; null, with getError, when the document passes a limit.
  qzPointer<qzScene> buildScene(int sceneIndex);
  const std::string& getError() const { return mError; }

  /// 1, 1, 2, 2, 4, 4, 4, 8 for the codes 5120 to 5126 and 5130; 0 else.
  static int componentSize(int componentType);

  /// Writes `channels` floats per element from source (elements `sourceStride`
  /// bytes apart, converted by value, no normalisation) to destination
  /// (`destinationStride` apart) while a whole source element lies before
  /// sourceEnd and the destination before destinationEnd. An unknown component
  /// type logs a CRITICAL line and writes nothing.
  static void convertVertexComponents(const unsigned char* source, const unsigned char* sourceEnd,
                                      std::ptrdiff_t sourceStride, std::byte* destination,
                                      const std::byte* destinationEnd, std::ptrdiff_t destinationStride,
                                      int componentType, int channels);

  /// Replaces slot by a new 32-bit triangle-list index buffer made of the
  /// `count` indices at source (componentSize bytes each, which the caller
  /// checked are there): as they are for triangles, three per step for strips
  /// and fans (none below 3 indices). Integers are widened, floats truncated
  /// and saturated to 0 .. 2^32 - 1 (NaN gives 0). An unknown component type
  /// or kind logs a CRITICAL line and leaves slot empty.
  static void convertIndices(qzPointer<qzIndexBuffer>& slot, const unsigned char* source, std::size_t count,
                             int kind, int componentType);

  /// The accessor's own bytes (count elements from its byte offset, as far as
  /// its buffer view holds them) with the sparse values written over the
  /// elements they replace, in copy. False when the accessor has no usable
  /// buffer view, or a sparse index or value lies outside its buffer, or a
  /// replaced element outside the view.
  static bool densifySparseAccessor(const tinygltf::Model& model, const tinygltf::Accessor& accessor, int channels,
                                    std::vector<unsigned char>& copy);

private:
  /// How one attribute accessor feeds its channels.
  struct AttributeUse {
    int accessor = -1;
    int channels = 0;
    /// The whole elements it holds, at most the accessor's count.
    int elements = 0;
  };
  /// What a primitive's vertex buffer is made of.
  struct VertexSource {
    AttributeUse position;
    /// accessor -1: none usable, normals are computed.
    AttributeUse normal;
    int vertexCount = 0;
    /// The normal accessor in the high 32 bits, the position one in the low.
    std::uint64_t key = 0;
  };
  struct VertexEntry {
    qzPointer<qzVertexBuffer> buffer;
    /// Normals still to be computed from the triangles of a primitive.
    bool normalsPending = false;
  };
  struct IndexEntry {
    qzPointer<qzIndexBuffer> buffer;
    /// The largest index, meaningful when the buffer holds indices.
    std::uint32_t maxIndex = 0;
  };

  /// One glTF node that the build converts, in the order of the walk
  /// (parents before their children).
  struct Converted {
    int node = -1;
    /// The parent's position in the order; -1 for a root of the scene.
    int parent = -1;
    /// Its place among its parent's converted child nodes.
    int slot = 0;
    /// How many converted child nodes it has.
    int nodeChildren = 0;
  };

  void convertMesh(const tinygltf::Mesh& mesh);
  void convertMaterials();
  /// Depth first over the nodes the scene reaches, without recursion: each
  /// node once (a node met again, shared or in a cycle, is skipped), children
  /// in order. enter(index, parent, depth) comes before a node's children,
  /// with the parent's node index (-1 for a root); false stops the walk, and
  /// the walk answers false.
  template <class Enter> bool walkNodes(const tinygltf::Scene& scene, Enter&& enter) const;
  /// The nodes to convert, in order; false when a limit is passed, checked
  /// before anything is made.
  bool checkLimits(const tinygltf::Scene& scene, std::vector<Converted>& order);
  /// A node with its name and transformation, without children.
  qzPointer<qzNode> makeNode(const tinygltf::Node& node) const;
  /// The geometries of the node's mesh, appended to children.
  void addGeometries(const tinygltf::Node& gltfNode, std::vector<qzPointer<qzSpatial>>& children);

  /// Whether an attribute accessor can feed a vertex buffer, and how.
  bool useAttribute(int accessorIndex, AttributeUse& use) const;
  /// The vertex buffer key and layout of a primitive; false when it has no
  /// usable positions.
  bool vertexSource(const tinygltf::Primitive& primitive, VertexSource& source) const;
  /// The cached index buffer of the accessor, made on first use; null when
  /// the accessor cannot give one.
  const IndexEntry* indexBuffer(int accessorIndex, int kind);
  /// For a primitive without indices, the cached index buffer that draws
  /// its vertices in order (0, 1, 2, ... read as the kind); null when the
  /// budget refuses it.
  const IndexEntry* drawOrderBuffer(const VertexSource& source, int kind);
  /// The cache key of a primitive's index buffer: its index accessor, or for
  /// a primitive without one, -2 - its position accessor.
  static std::pair<int, int> indexKey(const tinygltf::Primitive& primitive, const VertexSource& source, int kind);
  /// The cached vertex buffer of the source, made and filled on first use;
  /// null when it cannot be made.
  VertexEntry* vertexBuffer(const VertexSource& source);
  /// Counts bytes of buffers about to be made against the budget; false,
  /// with the error, once they exceed it.
  bool spendBufferBytes(std::uint64_t bytes, int accessorIndex);
  /// Both buffers of a primitive when its indices stay inside its vertices.
  bool usablePair(const IndexEntry& indices, const qzVertexBuffer& vertices) const;
  void computeNormals(qzVertexBuffer& vertices, qzIndexBuffer& indices);

  /// The bytes from the accessor's offset to the end of its view, or false
  /// when the view or its buffer cannot hold them.
  bool accessorBytes(const tinygltf::Accessor& accessor, const unsigned char*& begin,
                     const unsigned char*& end) const;

  /// An index accessor and the kind its primitive reads it as.
  using IndexKey = std::pair<int, int>;

  const tinygltf::Model& mModel;
  std::map<IndexKey, IndexEntry> mIndexBuffers;
  std::map<std::uint64_t, VertexEntry> mVertexBuffers;
  std::vector<qzPointer<qzMaterialState>> mMaterialStates;
  std::uint64_t mBufferBytesLeft = 0;
  std::string mError;
};

} // namespace qz
