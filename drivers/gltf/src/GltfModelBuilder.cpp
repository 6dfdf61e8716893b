/*
 * Turns a scene graph into a tinygltf model. build() first walks the graph and gathers the nodes,
 * meshes, materials and buffers to be written, then sorts each pointer list and drops duplicates,
 * so that a pointer's position in its list becomes its glTF index. The write steps then append to
 * the model in that same order and refer to each other by those positions. Meshes are the
 * exception: their numbers are assigned while they are written and kept in mMeshes, where
 * writeNodes reads them. Changing the order of a list or of the appended parts therefore breaks
 * the references between them.
 */
#include "GltfModelBuilder.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzStringUtils.h>

#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>
#include <Wm4/Quaternion.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qz {

const char* const GltfModelBuilder::kGenerator = "Quorzel gltf generator";

namespace {

// One written vertex is six floats: the position in bytes 0 to 11 and the normal in bytes 12 to
// 23.
constexpr int kVertexBytes = 24;
constexpr int kNormalOffset = 12;

// Binary search, so the vector must have gone through makeUnique first. Returns -1 for a value
// that is not in it, which callers treat as a failure.
template <class T> int sortedIndex(const std::vector<T>& sorted, const T& value) {
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), value);
  return at != sorted.end() && *at == value ? int(at - sorted.begin()) : -1;
}

// Sorts by pointer value and keeps one entry of each: two meshes sharing a vertex buffer lead to
// one written buffer. The resulting order is that of addresses, not of the scene.
template <class T> void makeUnique(std::vector<T>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  values.shrink_to_fit();
}

// The JSON writer throws on text that is not UTF-8, and names may come from
// files of other code pages: their malformed sequences become U+FFFD.
std::string jsonText(const std::string& text) {
  if (text.empty() || qzStringUtils::IsUtf8String(text)) return text;
  return qzStringUtils::convertTo8Bits(qzStringUtils::convertToUnicode(text, qzStringUtils::UTF8),
                                       qzStringUtils::UTF8);
}

const qzNode* asNode(const qzSpatial* spatial) {
  return spatial && spatial->IsDerived(qzNode::TYPE) ? static_cast<const qzNode*>(spatial) : nullptr;
}

/// Keeps a buffer's data in memory for one copy: loads it when the renderer
/// released it and releases it again afterwards.
class ResidentData {
public:
  explicit ResidentData(qzDynamicLoadingResource* resource) : mResource(resource) {
    if (resource->isCPUResident()) return;
    mLoaded = true;
    // A load that reports success but leaves the data absent counts as failed too, because the
    // caller reads the memory directly.
    mFailed = qzRendererInterface::LoadCPUData(resource) != qzDynamicLoadingResourceHandler::RET_OK ||
              !resource->isCPUResident();
  }
  ~ResidentData() {
    // Data that was resident beforehand is left alone; only what the constructor had to load is
    // released.
    if (mLoaded) qzRendererInterface::DeleteCPUData(mResource, false);
  }
  ResidentData(const ResidentData&) = delete;
  ResidentData& operator=(const ResidentData&) = delete;
  bool failed() const { return mFailed; }

private:
  qzDynamicLoadingResource* mResource;
  bool mLoaded = false;
  bool mFailed = false;
};

// A stride of 0 stands for tightly packed data, as used for indices.
void addView(tinygltf::Model& model, int buffer, std::size_t offset, std::size_t length, int stride, int target) {
  tinygltf::BufferView view;
  view.buffer = buffer;
  view.byteOffset = offset;
  view.byteLength = length;
  view.byteStride = std::size_t(stride);
  view.target = target;
  model.bufferViews.push_back(std::move(view));
}

void addAccessor(tinygltf::Model& model, int view, std::size_t offset, int componentType, std::size_t count,
                 int type, std::vector<double> minimum, std::vector<double> maximum) {
  tinygltf::Accessor accessor;
  accessor.bufferView = view;
  accessor.byteOffset = offset;
  accessor.componentType = componentType;
  accessor.normalized = false;
  accessor.count = count;
  accessor.type = type;
  accessor.minValues = std::move(minimum);
  accessor.maxValues = std::move(maximum);
  model.accessors.push_back(std::move(accessor));
}

template <class Index>
void copyIndices(const Index* indices, int count, std::vector<unsigned char>& bytes, double& smallest,
                 double& largest) {
  bytes.resize(std::size_t(count) * sizeof(Index));
  std::memcpy(bytes.data(), indices, bytes.size());
  // The start values are replaced by the first index, since WrittenMesh admits no buffer with
  // fewer than 3 indices. Indices 4, 2, 7 give 2 and 7, and a double holds every 32-bit index
  // exactly.
  Index low = std::numeric_limits<Index>::max(), high = 0;
  for (int i = 0; i < count; ++i) {
    low = std::min(low, indices[i]);
    high = std::max(high, indices[i]);
  }
  smallest = double(low);
  largest = double(high);
}

} // namespace

GltfModelBuilder::GltfModelBuilder(qzProgressNotifierInterface* notifier) : mNotifier(notifier) {}

GltfModelBuilder::~GltfModelBuilder() = default;

// Decides which geometries are saved: triangle meshes with both buffers, at least one vertex,
// three position channels and three indices. Others, and null, give a null result. Collecting,
// grouping and node writing all ask here, so they agree on what is left out.
const qzTriMesh* GltfModelBuilder::WrittenMesh(const qzSpatial* spatial) {
  if (!spatial || !spatial->IsDerived(qzTriMesh::TYPE)) return nullptr;
  const auto* mesh = static_cast<const qzTriMesh*>(spatial);
  const qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
  const qzIndexBuffer* indices = mesh->getIndexBuffer().get();
  if (!vertices || !indices || vertices->GetAttributes().GetPositionChannels() < 3 ||
      vertices->GetVertexQuantity() <= 0 || indices->GetIndexQuantity() < 3)
    return nullptr;
  return mesh;
}

// ------------------------------------------------------------------ collection

void GltfModelBuilder::collectSpatial(const qzSpatial* spatial) {
  // Nodes are recorded even when they hold nothing to write, so the hierarchy and its
  // transformations survive.
  if (asNode(spatial)) {
    mNodes.push_back(spatial);
    return;
  }
  const qzTriMesh* mesh = WrittenMesh(spatial);
  if (!mesh) return;
  // A geometry with a transformation of its own, or the saved root itself,
  // needs a glTF node to carry it.
  if (!mesh->getLocalTransform().IsIdentity() || mNodes.empty()) mNodes.push_back(mesh);
  // The value -1 means that no glTF mesh has been assigned yet; writeMeshes replaces it. A mesh
  // met a second time stops here, its buffers and material being listed already.
  if (!mMeshes.emplace(mesh, -1).second) return;
  if (const qzMaterialState* state = mesh->getMaterialState()) mMaterialStates.push_back(state);
  mIndexBuffers.push_back(mesh->getIndexBuffer().get());
  mVertexBuffers.push_back(mesh->getVertexBuffer().get());
}

// Walks the graph depth first with a stack of its own, so a deep scene does not use up the call
// stack. Each entry pairs a node with the number of its next child. Returns false only when the
// user cancels.
bool GltfModelBuilder::collect(const qzSpatial* root) {
  auto cancelled = [this] { return mNotifier && mNotifier->shouldCancel(); };
  if (cancelled()) return false;
  collectSpatial(root);
  std::vector<std::pair<const qzNode*, int>> open;
  if (const qzNode* node = asNode(root)) open.emplace_back(node, 0);
  while (!open.empty()) {
    const qzNode* node = open.back().first;
    // The counter moves on before a child is pushed, because emplace_back may reallocate the stack
    // and the node must resume at its next child.
    const int next = open.back().second++;
    if (next >= node->getNbChildren()) {
      open.pop_back();
      continue;
    }
    const qzSpatial* child = node->getChild(next);
    if (!child) continue;
    if (cancelled()) return false;
    collectSpatial(child);
    if (const qzNode* inner = asNode(child)) open.emplace_back(inner, 0);
  }
  return true;
}

// Positions in the lists are valid as glTF indices only after this step, and nothing may be added
// to the lists afterwards.
void GltfModelBuilder::finalizeCollection() {
  makeUnique(mVertexBuffers);
  makeUnique(mIndexBuffers);
  makeUnique(mMaterialStates);
  makeUnique(mNodes);
}

int GltfModelBuilder::materialIndex(const qzMaterialState* state) const { return sortedIndex(mMaterialStates, state); }
int GltfModelBuilder::nodeIndex(const qzSpatial* spatial) const { return sortedIndex(mNodes, spatial); }
int GltfModelBuilder::indexBufferIndex(const qzIndexBuffer* buffer) const {
  // The list holds non-const pointers because loading a buffer's data needs them; here the pointer
  // is only compared.
  return sortedIndex(mIndexBuffers, const_cast<qzIndexBuffer*>(buffer));
}
int GltfModelBuilder::vertexBufferIndex(const qzVertexBuffer* buffer) const {
  return sortedIndex(mVertexBuffers, const_cast<qzVertexBuffer*>(buffer));
}

// ------------------------------------------------------------------ model parts

void GltfModelBuilder::writeMaterials(tinygltf::Model& model) const {
  for (const qzMaterialState* state : mMaterialStates) {
    tinygltf::Material material;
    material.name = jsonText(state->GetName());
    material.doubleSided = true;
    const Wm4::ColorRGB& diffuse = state->getDiffuse();
    // The diffuse colour becomes the base colour with a fixed alpha of 1.0, so a saved material is
    // opaque.
    material.pbrMetallicRoughness.baseColorFactor = {double(diffuse[0]), double(diffuse[1]), double(diffuse[2]), 1.0};
    model.materials.push_back(std::move(material));
  }
}

// Fixes the accessor layout that writeMeshes relies on: first one accessor per index buffer, then
// two per vertex buffer, position before normal. Fails when a buffer's data cannot be brought into
// memory.
bool GltfModelBuilder::writeBuffers(tinygltf::Model& model) const {
  for (qzIndexBuffer* indices : mIndexBuffers) {
    const ResidentData resident(indices);
    if (resident.failed()) return false;
    const int count = indices->GetIndexQuantity();
    const bool wide = indices->GetIndexType() == qzIndexBuffer::IBT_32;
    tinygltf::Buffer buffer;
    double smallest = 0.0, largest = 0.0;
    if (wide)
      copyIndices(reinterpret_cast<const std::uint32_t*>(indices->getData()), count, buffer.data, smallest, largest);
    else
      copyIndices(indices->GetShortData(), count, buffer.data, smallest, largest);
    // Each index buffer adds exactly one buffer, one view and one accessor to a model that starts
    // without them, so this one number serves for all three.
    const int index = int(model.buffers.size());
    addView(model, index, 0, buffer.data.size(), 0, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    addAccessor(model, index, 0,
                wide ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT : TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                std::size_t(count), TINYGLTF_TYPE_SCALAR, {smallest}, {largest});
    model.buffers.push_back(std::move(buffer));
  }
  for (qzVertexBuffer* vertices : mVertexBuffers) {
    const ResidentData resident(vertices);
    if (resident.failed()) return false;
    const int count = vertices->GetVertexQuantity();
    const int size = vertices->GetVertexSizeByte();
    const qzAttributes& attributes = vertices->GetAttributes();
    const int positionOffset = attributes.GetPositionOffsetByte();
    // With fewer than three normal channels the offset is -1 and the written normals stay zero;
    // the accessor exists all the same, which keeps two accessors per vertex buffer.
    const int normalOffset = attributes.GetNormalChannels() >= 3 ? attributes.GetNormalOffsetByte() : -1;
    const std::byte* data = vertices->getDataByte();
    tinygltf::Buffer buffer;
    // 12 bytes beyond the last vertex let the normals' view be as long as
    // count x stride, which readers such as assimp 5.2 require (the glTF
    // rule asks only for the last element's 12 bytes).
    buffer.data.assign(std::size_t(count) * kVertexBytes + kNormalOffset, 0);
    constexpr double kHuge = std::numeric_limits<double>::max();
    std::vector<double> low(6, kHuge), high(6, -kHuge);
    for (int i = 0; i < count; ++i) {
      float vertex[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
      // The product is formed in size_t because an int would overflow: 100 million vertices of 32
      // bytes make 3200000000 bytes.
      const std::byte* record = data + std::size_t(i) * std::size_t(size);
      std::memcpy(vertex, record + positionOffset, 3 * sizeof(float));
      if (normalOffset >= 0) std::memcpy(vertex + 3, record + normalOffset, 3 * sizeof(float));
      std::memcpy(buffer.data.data() + std::size_t(i) * kVertexBytes, vertex, sizeof vertex);
      for (int c = 0; c < 6; ++c) {
        low[std::size_t(c)] = std::min(low[std::size_t(c)], double(vertex[c]));
        high[std::size_t(c)] = std::max(high[std::size_t(c)], double(vertex[c]));
      }
    }
    const int index = int(model.buffers.size());
    const std::size_t bytes = std::size_t(count) * kVertexBytes;
    const int firstView = int(model.bufferViews.size());
    addView(model, index, 0, bytes, kVertexBytes, TINYGLTF_TARGET_ARRAY_BUFFER);
    // Starts 12 bytes in and is as long as the position view. For 4 vertices both views span 96
    // bytes, and this one ends at byte 108, exactly the size of the buffer.
    addView(model, index, kNormalOffset, bytes, kVertexBytes, TINYGLTF_TARGET_ARRAY_BUFFER);
    addAccessor(model, firstView, 0, TINYGLTF_COMPONENT_TYPE_FLOAT, std::size_t(count), TINYGLTF_TYPE_VEC3,
                {low[0], low[1], low[2]}, {high[0], high[1], high[2]});
    addAccessor(model, firstView + 1, 0, TINYGLTF_COMPONENT_TYPE_FLOAT, std::size_t(count), TINYGLTF_TYPE_VEC3,
                {low[3], low[4], low[5]}, {high[3], high[4], high[5]});
    model.buffers.push_back(std::move(buffer));
  }
  return true;
}

// Gives each collected mesh a glTF mesh, merging sibling geometries without a transformation of
// their own into one mesh with several primitives. Only values of mMeshes change during the loop,
// never its keys, so the iteration stays valid.
bool GltfModelBuilder::writeMeshes(tinygltf::Model& model) {
  const int indexBuffers = int(mIndexBuffers.size());
  for (auto& [first, assigned] : mMeshes) {
    // Already written as a sibling in an earlier group.
    if (assigned != -1) continue;
    std::vector<const qzTriMesh*> group{first};
    const qzNode* parent = asNode(first->getParent());
    // The identity geometries of one node share its glTF node, as one mesh.
    // A saved root geometry stands alone: its siblings are not saved.
    if (first != mRoot && first->getLocalTransform().IsIdentity() && parent) {
      for (int i = 0; i < parent->getNbChildren(); ++i) {
        const qzTriMesh* sibling = WrittenMesh(parent->getChild(i));
        if (sibling && sibling != first && sibling->getLocalTransform().IsIdentity()) group.push_back(sibling);
      }
    }
    const int meshIndex = int(model.meshes.size());
    tinygltf::Mesh mesh;
    // A merged mesh takes the name of the parent node. The parent is not null there, since a group
    // grows only when it exists.
    mesh.name = jsonText(group.size() == 1 ? first->GetName() : parent->GetName());
    for (const qzTriMesh* member : group) {
      const auto found = mMeshes.find(member);
      if (found == mMeshes.end()) return false;
      // Marks the whole group, so that the outer loop skips the siblings and writeNodes finds the
      // same number for each of them.
      found->second = meshIndex;
      tinygltf::Primitive primitive;
      primitive.mode = TINYGLTF_MODE_TRIANGLES;
      primitive.material = -1;
      if (const qzMaterialState* state = member->getMaterialState()) {
        primitive.material = materialIndex(state);
        if (primitive.material < 0) return false;
      }
      primitive.indices = indexBufferIndex(member->getIndexBuffer().get());
      const int vertices = vertexBufferIndex(member->getVertexBuffer().get());
      if (primitive.indices < 0 || vertices < 0) return false;
      // Follows the layout of writeBuffers: with 3 index buffers, vertex buffer 1 has its
      // positions in accessor 3 + 2 * 1 = 5 and its normals in accessor 6.
      primitive.attributes["POSITION"] = indexBuffers + 2 * vertices;
      primitive.attributes["NORMAL"] = indexBuffers + 2 * vertices + 1;
      mesh.primitives.push_back(std::move(primitive));
    }
    model.meshes.push_back(std::move(mesh));
  }
  return true;
}

bool GltfModelBuilder::writeNodes(tinygltf::Model& model) const {
  // Nodes are appended in list order, so a child's index from nodeIndex is right even before that
  // child has been written.
  for (const qzSpatial* spatial : mNodes) {
    tinygltf::Node node;
    node.name = jsonText(spatial->GetName());
    node.mesh = -1;
    writeTransform(*spatial, node);
    // Every identity geometry of a node must have gone into the one mesh.
    auto useMesh = [&](const qzTriMesh* mesh) {
      const auto found = mMeshes.find(mesh);
      if (found == mMeshes.end() || found->second < 0) return false;
      // The first geometry sets the node's mesh and later ones must name the same, as a glTF node
      // can refer to one mesh only.
      if (node.mesh == -1) node.mesh = found->second;
      return node.mesh == found->second;
    };
    if (const qzNode* parent = asNode(spatial)) {
      for (int i = 0; i < parent->getNbChildren(); ++i) {
        const qzSpatial* child = parent->getChild(i);
        if (!child) continue;
        const qzTriMesh* mesh = WrittenMesh(child);
        // Nodes and geometries with a transformation of their own become child nodes; identity
        // geometries attach to this node through its mesh. A child that is neither a node nor a
        // writable mesh is skipped.
        if (asNode(child) || (mesh && !mesh->getLocalTransform().IsIdentity())) {
          const int index = nodeIndex(child);
          if (index < 0) return false;
          node.children.push_back(index);
        } else if (mesh && !useMesh(mesh)) {
          return false;
        }
      }
    } else if (!useMesh(WrittenMesh(spatial))) {
      // An entry that is not a node is a geometry carrying its own transformation or the saved
      // root, so it must have a mesh.
      return false;
    }
    model.nodes.push_back(std::move(node));
  }
  return true;
}

// Writes either a full matrix or separate scale, rotation and translation, never both, as glTF
// demands. Parts equal to their glTF defaults are mostly left out.
void GltfModelBuilder::writeTransform(const qzSpatial& spatial, tinygltf::Node& node) {
  const qzGenericTransformation<float>& transform = spatial.getLocalTransform();
  if (!transform.IsRSMatrix()) {
    // The homogeneous matrix is laid out for row vectors, which makes its
    // rows the columns glTF lists one after the other.
    Wm4::Matrix4<float> homogeneous;
    transform.GetHomogeneous(homogeneous);
    node.matrix.resize(16);
    // k / 4 is the row and k % 4 the column: element 13 reads (3, 1), the y translation, which is
    // where glTF expects it.
    for (int k = 0; k < 16; ++k) node.matrix[std::size_t(k)] = double(homogeneous(k / 4, k % 4));
    return;
  }
  Wm4::Matrix3<float> rotation = transform.GetRotate();
  Wm4::Vector3<float> scale = transform.GetScale();
  // A quaternion cannot hold a mirror: it moves into the scale.
  if (rotation.Determinant() < 0.0f) {
    // Negating a 3x3 matrix flips the sign of its determinant, and negating the scale as well
    // keeps the product. A mirror diag(-1, 1, 1) with scale 1 becomes the half turn diag(1, -1,
    // -1) with scale -1.
    rotation = -rotation;
    scale = -scale;
  }
  if (transform.IsUniformScale()) {
    if (scale[0] != 1.0f) node.scale = {double(scale[0]), double(scale[0]), double(scale[0])};
  } else {
    node.scale = {double(scale[0]), double(scale[1]), double(scale[2])};
  }
  // Deviations from the identity below 1e-6 count as no rotation. The negated comparison makes a
  // NaN entry count as rotated.
  bool rotated = false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!(std::fabs(double(rotation(r, c)) - (r == c ? 1.0 : 0.0)) < 1e-6)) rotated = true;
  if (!transform.IsIdentity() && rotated) {
    Wm4::Matrix3<double> wide;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) wide(r, c) = double(rotation(r, c));
    Wm4::Quaternion<double> quaternion;
    quaternion.FromRotationMatrix(wide);
    // glTF lists the quaternion's w last.
    node.rotation = {quaternion.X(), quaternion.Y(), quaternion.Z(), quaternion.W()};
  }
  const Wm4::Vector3<float>& translate = transform.GetTranslate();
  if (translate[0] != 0.0f || translate[1] != 0.0f || translate[2] != 0.0f)
    node.translation = {double(translate[0]), double(translate[1]), double(translate[2])};
}

bool GltfModelBuilder::writeScene(tinygltf::Model& model, const qzSpatial* root) const {
  const int index = nodeIndex(root);
  // A root that is neither a node nor a writable mesh was never collected, so the whole build
  // fails here.
  if (index < 0) return false;
  tinygltf::Scene scene;
  scene.name = jsonText(root->GetName());
  scene.nodes.push_back(index);
  model.scenes.push_back(std::move(scene));
  model.defaultScene = 0;
  return true;
}

bool GltfModelBuilder::build(const qzSpatial* root, tinygltf::Model& model) {
  if (!root) return false;
  // Set before writeMeshes, which must not merge a saved root geometry with siblings outside the
  // saved part.
  mRoot = root;
  if (!collect(root)) return false;
  model.asset.version = "2.0";
  model.asset.generator = kGenerator;
  finalizeCollection();
  writeMaterials(model);
  // The order matters: writeMeshes points at the accessors of writeBuffers, and writeNodes reads
  // the mesh numbers set by writeMeshes. The first failure ends the chain and leaves the model
  // incomplete, so it must not be used after a false result.
  return writeBuffers(model) && writeMeshes(model) && writeNodes(model) && writeScene(model, root);
}

} // namespace qz
