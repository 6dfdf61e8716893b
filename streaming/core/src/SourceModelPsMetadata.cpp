/*
 * Keeps the product structure of a scene whose meshes were flattened, and rebuilds the original
 * nodes from it. initializeFromSceneGraph() turns a scene into a tree of names, semantic metadata
 * and locations, where a location is a vertex and index range inside one flattened mesh. Load()
 * and Save() carry that tree through a stream, and rebuildOriginalPs() walks it to copy the ranges
 * back into separate geometries. The mesh list given to the rebuild must be in the order the
 * recorded mesh indices refer to. Reading and building both keep the tree below kMaxDepth levels,
 * which bounds the recursion of the other methods.
 */
#include <LiveGenCore/SourceModelPsMetadata.h>

#include <LiveGenCore/CaoMeshLoaderMetadata.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

namespace of {

// The child lists grow while a tree is read; growth must move subtrees, not copy them.
static_assert(std::is_nothrow_move_constructible_v<SourceModelPsMetadata::Node>);

const qz::qzRtti SourceModelPsMetadata::TYPE("of.SourceModelPsMetadata", &qz::qzMetadataInterface::TYPE);

namespace {

constexpr int kSemanticTypeId = 3;

void critical(const char* text) { qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << text; }

// The lookup goes by type id, so the real type is confirmed with IsDerived() before the cast. The
// result is a borrowed pointer, or nullptr when the record is absent or of another type.
const CaoMeshLoaderMetadata* loaderMetadataOf(const qz::qzSpatial* spatial) {
  const qz::qzMetadataInterface* metadata = spatial->getMetadata(CaoMeshLoaderMetadata::MetadataTypeId).get();
  return metadata && metadata->IsDerived(CaoMeshLoaderMetadata::TYPE) ? static_cast<const CaoMeshLoaderMetadata*>(metadata)
                                                                      : nullptr;
}

// The locations of one flattened mesh copied into a geometry of their own,
// indices rebased onto the new vertex buffer.
qz::qzGeometry* copyLocations(qz::qzTriMesh& mesh, const std::vector<const SourceModelPsMetadata::GeometryDataLocation*>& group) {
  // Works in two passes: the first checks all ranges and adds up the sizes before anything is
  // allocated, the second copies. A nullptr result means that the mesh has no buffers or that the
  // locations do not fit it; the rebuild then fails as a whole.
  const qz::qzVertexBuffer* vertices = mesh.getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = mesh.getIndexBuffer().get();
  if (!vertices || !indices) return nullptr;
  const std::uint64_t meshVertices = std::uint64_t(std::max(vertices->GetVertexQuantity(), 0));
  const std::uint64_t meshIndices = std::uint64_t(std::max(indices->GetIndexQuantity(), 0));
  std::uint64_t vertexTotal = 0, indexTotal = 0;
  for (const auto* location : group) {
    // 64-bit sums: first + count must not wrap past the mesh's end.
    if (std::uint64_t(location->mFirstVertex) + location->mVertexCount > meshVertices) return nullptr;
    if (std::uint64_t(location->mFirstIndex) + location->mIndexCount > meshIndices) return nullptr;
    vertexTotal += location->mVertexCount;
    indexTotal += location->mIndexCount;
  }
  // The buffers count their bytes in an int as well: a total that fits as a
  // count but not as bytes would allocate a wrapped size and copy past it.
  const std::uint64_t vertexBytes = vertexTotal * std::uint64_t(std::max(vertices->GetVertexSizeByte(), 0));
  // At a stride of 32 bytes, 100,000,000 vertices fit an int as a count but make 3,200,000,000
  // bytes, above INT_MAX (2,147,483,647), so they are refused here.
  if (vertexTotal > std::uint64_t(INT_MAX) || indexTotal > std::uint64_t(INT_MAX) || vertexBytes > std::uint64_t(INT_MAX))
    return nullptr;
  // A buffer without data is accepted as long as nothing is to be copied from it.
  if ((vertexTotal && !vertices->getDataByte()) || (indexTotal && !indices->getData())) return nullptr;
  const bool shortIndices = indices->GetIndexType() == qz::qzIndexBuffer::IBT_16;
  const std::uint64_t largestIndex = shortIndices ? 0xFFFFu : 0xFFFFFFFFu;

  qz::qzPointer<qz::qzVertexBuffer> newVertices(new qz::qzVertexBuffer(vertices->GetAttributes(), int(vertexTotal)));
  qz::qzPointer<qz::qzIndexBuffer> newIndices(new qz::qzIndexBuffer(int(indexTotal), indices->GetIndexType()));
  const std::size_t stride = std::size_t(vertices->GetVertexSizeByte());
  std::uint64_t vertexAt = 0, indexAt = 0;
  for (const auto* location : group) {
    if (location->mVertexCount)
      std::memcpy(newVertices->getDataByte() + vertexAt * stride,
                  vertices->getDataByte() + std::uint64_t(location->mFirstVertex) * stride,
                  std::size_t(location->mVertexCount) * stride);
    for (std::uint32_t i = 0; i < location->mIndexCount; ++i) {
      const std::uint64_t from = std::uint64_t(location->mFirstIndex) + i;
      // The 32-bit value passes through uint32_t so that one with its top bit set widens to 64
      // bits without sign extension and compares correctly below.
      const std::uint64_t index =
          shortIndices ? indices->GetShortData()[from] : std::uint32_t(indices->getData()[from]);
      // An index outside the location's own vertex range would point at a vertex that is not
      // copied along with it, so the whole copy is given up. The smart pointers release the
      // half-filled buffers.
      if (index < location->mFirstVertex || index >= std::uint64_t(location->mFirstVertex) + location->mVertexCount)
        return nullptr;
      // For a location starting at vertex 100 and placed after 50 vertices already copied, index
      // 105 becomes 105 - 100 + 50 = 55.
      const std::uint64_t rebased = index - location->mFirstVertex + vertexAt;
      // The copy keeps the index width of the source. Locations may overlap or repeat, so the new
      // buffer can hold more vertices than the mesh did, and a rebased index can outgrow 16 bits.
      if (rebased > largestIndex) return nullptr;
      if (shortIndices) newIndices->GetShortData()[indexAt] = std::uint16_t(rebased);
      else newIndices->getData()[indexAt] = std::int32_t(std::uint32_t(rebased));
      ++indexAt;
    }
    // Advanced after the indices, because they are rebased onto the place where this location's
    // vertices begin.
    vertexAt += location->mVertexCount;
  }
  return new qz::qzGeometry(newVertices.get(), newIndices.get());
}

} // namespace

// --- locations and nodes -----------------------------------------------------

void SourceModelPsMetadata::GeometryDataLocation::Load(qz::qzBaseStream& stream) {
  // The order of these five fields is the stream format and must match Save(). Together they take
  // the 20 bytes per location that Node::Load() and Node::GetDiskUsed() reckon with, so a new
  // field means changing those numbers too.
  stream.Read(mMeshIndex);
  stream.Read(mFirstVertex);
  stream.Read(mVertexCount);
  stream.Read(mFirstIndex);
  stream.Read(mIndexCount);
}

void SourceModelPsMetadata::GeometryDataLocation::Save(qz::qzBaseStream& stream) const {
  stream.Write(mMeshIndex);
  stream.Write(mFirstVertex);
  stream.Write(mVertexCount);
  stream.Write(mFirstIndex);
  stream.Write(mIndexCount);
}

bool SourceModelPsMetadata::Node::operator==(const Node& other) const {
  return mName == other.mName && mMetadata == other.mMetadata && mChildren == other.mChildren &&
         mLocations == other.mLocations;
}

// Makes the spatial's semantic record match the node: a filled map becomes a new record, and an
// empty map removes one that is already there instead of leaving it stale.
void SourceModelPsMetadata::Node::setNameAndMetadataToSpatial(qz::qzSpatial* spatial) const {
  if (!spatial) return;
  spatial->SetName(mName);
  if (mMetadata.empty()) {
    if (!spatial->getMetadata(kSemanticTypeId)) return;
    // The spatial has no single-record removal: keep every other record.
    std::vector<qz::qzPointer<qz::qzMetadataInterface>> kept;
    for (std::uint32_t i = 0; i < spatial->getMetadataQuantity(); ++i)
      if (spatial->getMetadataAt(i)->getMetadataTypeId() != kSemanticTypeId) kept.emplace_back(spatial->getMetadataAt(i));
    // The pointers in kept hold references to the other records, so clearing the list does not
    // destroy them before they are put back.
    spatial->clearAllMetadatas();
    for (const auto& metadata : kept) spatial->setMetadata(metadata.get());
    return;
  }
  auto* semantic = new qz::qzSemanticMetaData();
  semantic->edit() = mMetadata;
  spatial->setMetadata(semantic);
}

// Reads a subtree recursively. Failure is reported through the stream's error state alone, and the
// node then stays partly filled, so callers must check the stream before using it.
void SourceModelPsMetadata::Node::Load(qz::qzBaseStream& stream, int depth) {
  mChildren.clear();
  mLocations.clear();
  mMetadata.clear();
  stream.Read(mName);
  qz::qzSemanticMetaData::LoadVariantMap(stream, mMetadata);
  std::uint32_t childCount = 0;
  stream.Read(childCount);
  // A node takes at least 12 bytes: 4 each for the name length, the child count and the location
  // count. A count that the rest of the stream cannot hold is therefore refused before the loop.
  if (stream.isStreamError() || !stream.checkRemaining(childCount, 12, "product-structure nodes")) return;
  // The root has depth 0, so nodes exist at depths 0 to kMaxDepth - 1. A node on the deepest level
  // is still accepted if it has no children. The limit keeps a long chain in the stream from
  // exhausting the call stack.
  if (childCount && depth + 1 >= kMaxDepth) {
    qz::qzLogObject(qz::WARNING, "qzstream", qz::qzLog::editPtr())
        << "Product structure nested deeper than " << kMaxDepth << " levels";
    stream.setStreamError();
    return;
  }
  // Children are added as they are read: the count only passed a bound per
  // level, and every level of a chain sized from it at once would hold far
  // more nodes than the stream does.
  for (std::uint32_t i = 0; i < childCount; ++i) {
    mChildren.emplace_back().Load(stream, depth + 1);
    if (stream.isStreamError()) return;
  }
  std::uint32_t locationCount = 0;
  stream.Read(locationCount);
  if (stream.isStreamError() || !stream.checkRemaining(locationCount, 20, "product-structure locations")) return;
  // Locations can be sized in one go, unlike the children: they do not nest, and the count was
  // just held against the bytes that remain.
  mLocations.resize(locationCount);
  for (GeometryDataLocation& location : mLocations) location.Load(stream);
}

void SourceModelPsMetadata::Node::Save(qz::qzBaseStream& stream) const {
  stream.Write(mName);
  qz::qzSemanticMetaData::SaveVariantMap(stream, mMetadata);
  stream.Write(std::uint32_t(mChildren.size()));
  for (const Node& child : mChildren) child.Save(stream);
  stream.Write(std::uint32_t(mLocations.size()));
  for (const GeometryDataLocation& location : mLocations) location.Save(stream);
}

// Has to add up exactly what Save() writes. A node with a 5-character name, no children and two
// locations takes 4 + 5 + 4 + 4 + 40 = 57 bytes plus its variant map.
int SourceModelPsMetadata::Node::GetDiskUsed(const qz::qzBaseStream& stream) const {
  int size = 4 + int(mName.size()) + qz::qzSemanticMetaData::GetDiskUsedVariantMap(stream, mMetadata) + 4 + 4 +
             20 * int(mLocations.size());
  for (const Node& child : mChildren) size += child.GetDiskUsed(stream);
  return size;
}

// --- the metadata record -----------------------------------------------------

SourceModelPsMetadata::SourceModelPsMetadata() : qz::qzMetadataInterface(MetadataTypeId) {}
SourceModelPsMetadata::~SourceModelPsMetadata() = default;
const qz::qzRtti& SourceModelPsMetadata::GetType() const { return TYPE; }

void SourceModelPsMetadata::Load(qz::qzBaseStream& stream, qz::qzLink* link) {
  qz::qzMetadataInterface::Load(stream, link);
  std::int32_t level = 0;
  stream.Read(level);
  mSubPartLevel = SubPartLevel(level);
  mRoot.Load(stream, 0);
}

void SourceModelPsMetadata::Save(qz::qzBaseStream& stream) const {
  qz::qzMetadataInterface::Save(stream);
  stream.Write(std::int32_t(mSubPartLevel));
  mRoot.Save(stream);
}

int SourceModelPsMetadata::GetDiskUsed(const qz::qzBaseStream& stream) const {
  return qz::qzMetadataInterface::GetDiskUsed(stream) + 4 + mRoot.GetDiskUsed(stream);
}

bool SourceModelPsMetadata::Equals(const qz::qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE)) return false;
  const auto* ps = static_cast<const SourceModelPsMetadata*>(other);
  return mSubPartLevel == ps->mSubPartLevel && mRoot == ps->mRoot && qz::qzMetadataInterface::Equals(other);
}

// Creates the target when none is given, otherwise fills the given one in place, provided it is of
// this type. The base class comes last, when the target is sure to exist, and copies its own part
// into it.
bool SourceModelPsMetadata::Clone(qz::qzRttiInterface*& target) const {
  if (!target) target = new SourceModelPsMetadata();
  else if (!target->IsDerived(TYPE)) return false;
  auto* ps = static_cast<SourceModelPsMetadata*>(target);
  ps->mSubPartLevel = mSubPartLevel;
  ps->mRoot = mRoot;
  return qz::qzMetadataInterface::Clone(target);
}

// Starts from an empty structure on each call. After a false result mRoot may hold a partly built
// tree, which should not be used. With level body, a root holding a part whose loader kind is 1,
// with two meshes below it, yields the root and one child; that child carries the part's name and
// both locations.
bool SourceModelPsMetadata::initializeFromSceneGraph(const qz::qzSpatial* root, const tLocationMap& locations,
                                                     SubPartLevel level) {
  mRoot = Node();
  mSubPartLevel = level;
  // The scene's levels on a stack of our own, so a scene of any depth is
  // walked; the structure takes a level per scene level until the level
  // where it stops growing, and no more levels than its reader accepts.
  struct Level {
    Node* node;
    const qz::qzNode* scene;
    SubPartLevel level;
    int depth;
    int next;
  };
  std::vector<Level> levels;
  const auto enter = [&levels](Node& node, const qz::qzSpatial* spatial, SubPartLevel at, int depth) {
    const qz::qzNode* scene =
        spatial && spatial->IsDerived(qz::qzNode::TYPE) ? static_cast<const qz::qzNode*>(spatial) : nullptr;
    if (!scene) {
      critical("SourceModelPsMetadata input should be a valid node");
      return false;
    }
    // The level now means that the structure has stopped growing. Scene nodes below that point
    // share the structure node made last, so its name and metadata must not be overwritten by
    // theirs.
    if (at != now) {
      node.mName = scene->GetName();
      const qz::qzMetadataInterface* semantic = scene->getMetadata(kSemanticTypeId).get();
      if (semantic && semantic->IsDerived(qz::qzSemanticMetaData::TYPE))
        node.mMetadata = static_cast<const qz::qzSemanticMetaData*>(semantic)->get();
      const CaoMeshLoaderMetadata* loader = loaderMetadataOf(scene);
      // Decides whether the structure stops at this node. With root it stops at once and all
      // meshes land in mRoot; body and terminalpart stop at a node whose loader kind qualifies.
      // With geometry no case applies, so the structure follows the scene down to the single mesh.
      if (at == SourceModelPsMetadata::root || (at == body && loader && loader->mLoaderKind != 2) ||
          (at == terminalpart && loader && loader->mLoaderKind != 1))
        at = now;
    }
    levels.push_back({&node, scene, at, depth, 0});
    return true;
  };
  if (!enter(mRoot, root, level, 0)) return false;
  while (!levels.empty()) {
    Level& current = levels.back();
    if (current.next >= current.scene->getNbChildren()) {
      // The rebuild treats a node with locations as a leaf and would drop its children, so a node
      // may not have both.
      if (!current.node->mLocations.empty() && !current.node->mChildren.empty()) return false;
      levels.pop_back();
      continue;
    }
    // The position is advanced before the child is entered, since pushing a level may reallocate
    // the stack and leave current dangling.
    const qz::qzSpatial* child = current.scene->getChild(current.next++);
    Node* target = current.node;
    int depth = current.depth;
    if (current.level != now) {
      // Depth counts structure levels, not scene levels: once the level is now, deeper scene nodes
      // add nothing to it.
      if (++depth >= kMaxDepth) {
        critical("SourceModelPsMetadata input is nested deeper than the product structure's levels");
        return false;
      }
      // Growing this list may move earlier siblings in memory. Their levels have been popped by
      // then, and the stack holds pointers to this node and its ancestors alone, so those stay
      // valid.
      current.node->mChildren.emplace_back();
      target = &current.node->mChildren.back();
    }
    if (child && child->IsDerived(qz::qzTriMesh::TYPE)) {
      // Meshes are matched by address, so the map must have been filled from this very scene and
      // not from a copy of it.
      const auto found = locations.find(static_cast<const qz::qzTriMesh*>(child));
      if (found == locations.end()) {
        critical("Fail to find trimesh in map");
        return false;
      }
      target->mLocations.push_back(found->second);
      continue;
    }
    // Entering moves the stack: nothing of `current` is used after it.
    if (!enter(*target, child, current.level, depth)) return false;
  }
  return true;
}

bool SourceModelPsMetadata::rebuildOriginalPs(const std::vector<qz::qzTriMesh*>& meshes,
                                              qz::qzPointer<qz::qzNode>& out) const {
  return rebuildOriginalPsRecurse(mRoot, meshes, out);
}

// A node with locations becomes a scene node with one geometry per flattened mesh it draws from;
// any other node becomes a plain group of its rebuilt children. The output is assigned before the
// work starts, so after a false result it holds an incomplete node.
bool SourceModelPsMetadata::rebuildOriginalPsRecurse(const Node& node, const std::vector<qz::qzTriMesh*>& meshes,
                                                     qz::qzPointer<qz::qzNode>& out) {
  out = new qz::qzNode();
  node.setNameAndMetadataToSpatial(out.get());
  if (!node.mLocations.empty()) {
    // Grouped by mesh in ascending order, each group in recorded order.
    std::vector<const GeometryDataLocation*> ordered;
    for (const GeometryDataLocation& location : node.mLocations) ordered.push_back(&location);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto* a, const auto* b) { return a->mMeshIndex < b->mMeshIndex; });
    // Mesh indices 2, 0, 2 are sorted to 0, 2, 2 and give two groups: one location from mesh 0 and
    // two from mesh 2, the latter merged into a single geometry.
    for (std::size_t begin = 0, end = 0; begin < ordered.size(); begin = end) {
      const std::uint32_t meshIndex = ordered[begin]->mMeshIndex;
      while (end < ordered.size() && ordered[end]->mMeshIndex == meshIndex) ++end;
      const std::vector<const GeometryDataLocation*> group(ordered.begin() + std::ptrdiff_t(begin),
                                                           ordered.begin() + std::ptrdiff_t(end));
      // The index may come from a stream and was not checked there, so it is held against the mesh
      // list before use.
      if (meshIndex >= meshes.size() || !meshes[meshIndex]) return false;
      qz::qzTriMesh& mesh = *meshes[meshIndex];
      qz::qzPointer<qz::qzGeometry> geometry(copyLocations(mesh, group));
      if (!geometry) return false;
      // Name and metadata go onto the geometries as well as onto the node around them, so several
      // geometries of one node share the same name.
      node.setNameAndMetadataToSpatial(geometry.get());
      geometry->setMaterialState(mesh.editMaterialState(true), true);
      out->attachChild(geometry.get());
    }
    return true;
  }
  for (const Node& child : node.mChildren) {
    qz::qzPointer<qz::qzNode> childNode;
    if (!rebuildOriginalPsRecurse(child, meshes, childNode)) return false;
    out->attachChild(childNode.get());
  }
  return true;
}

// Accepts the four levels a caller can ask for. The strings "invalid" and "now", which ToString()
// can return, are not read back and end in the geometry default with a warning.
SourceModelPsMetadata::SubPartLevel SourceModelPsMetadata::FromString(const std::string& text) {
  if (text == "root") return root;
  if (text == "body") return body;
  if (text == "terminalpart") return terminalpart;
  if (text == "geometry") return geometry;
  qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << "Unknown subpartlevel '" << text << "' default to geometry";
  return geometry;
}

std::string SourceModelPsMetadata::ToString(SubPartLevel level) {
  // Indexed by the enum's value, so the order must follow the enum. The range test below matters
  // because Load() takes the level from the stream as it is.
  static const char* const kNames[] = {"invalid", "root", "body", "terminalpart", "geometry", "now"};
  return level >= 0 && level <= now ? kNames[level] : "unknown";
}

// Returns a record even when reading broke off; the stream's error state is what tells the two
// cases apart.
qz::qzRttiInterface* SourceModelPsMetadata::Factory(qz::qzBaseStream& stream) {
  auto* metadata = new SourceModelPsMetadata();
  metadata->Load(stream, new qz::qzLink(metadata));
  return metadata;
}

// Both calls use the type's name as the key, so a stream can create this record by name between
// the two.
void SourceModelPsMetadata::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void SourceModelPsMetadata::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace of
