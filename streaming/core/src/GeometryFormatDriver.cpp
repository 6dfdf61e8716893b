/*
 * Writes and reads a binary stream of triangle meshes, grouped by a number. The stream holds a
 * version and a group count, then a key and a mesh count for each group, and for each mesh its
 * material, vertex count, vertices, index count and indices. Saving takes the group from the name
 * of the mesh's parent and the material from the mesh's own name; loading builds a root with one
 * node for each group and puts both numbers back into the names. Reader and writer must therefore
 * change together, field by field.
 */
#include <LiveGenCore/GeometryFormatDriver.h>

#include <LiveGenCore/ofMirror.h>
#include <LiveGenCore/ofNormalFormat.h>

#include <LiveGenCore/ofNumberParse.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzIoDevice.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace of {

namespace {

// Loading accepts exactly this value, so raising it makes streams written earlier unreadable.
constexpr std::uint32_t kVersion = 2;
// Three position floats and three normal floats: 6 * 4 = 24 bytes, the layout that
// positionAndNormal() describes.
constexpr std::uint32_t kVertexSize = 24;
// A vertex buffer counts its bytes in an int.
constexpr std::uint32_t kMaxVertices = INT_MAX / kVertexSize;
// loadMesh passes the count on as an int, which a larger value would not fit.
constexpr std::uint32_t kMaxIndices = INT_MAX;
// Data is read in steps of this size, so that a damaged count costs no more
// memory than the device really holds.
constexpr std::uint64_t kReadStep = 1u << 20;

void critical(const char* text) { qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << text; }

// A transfer of 0 bytes is done, not failed: some devices answer 0 to it,
// and meshes without vertices or indices exist.
bool put(qz::qzIoDevice& device, const void* data, std::uint64_t size) {
  return size == 0 || device.writeBytes(static_cast<const char*>(data), size) == size;
}
// The four bytes go out in the host's byte order, so writer and reader must agree on it.
bool putU32(qz::qzIoDevice& device, std::uint32_t value) { return put(device, &value, 4); }

// A short read counts as a failure, so a truncated stream is noticed at the first incomplete
// field.
bool get(qz::qzIoDevice& device, void* data, std::uint64_t size) {
  return size == 0 || device.readBytes(static_cast<char*>(data), size) == size;
}
bool getU32(qz::qzIoDevice& device, std::uint32_t& value) { return get(device, &value, 4); }

// A size of 2.5 MiB is read as 1, 1 and 0.5 MiB. If a count claims 2 GB but the device holds 10
// bytes, only the first step is allocated before the read fails. After a failure, out still has
// the size of the steps tried, so its content must not be used.
bool getBytes(qz::qzIoDevice& device, std::vector<std::byte>& out, std::uint64_t size) {
  out.clear();
  while (out.size() < size) {
    const std::size_t at = out.size();
    const std::size_t piece = std::size_t(std::min<std::uint64_t>(size - at, kReadStep));
    out.resize(at + piece);
    if (!get(device, out.data() + at, piece)) return false;
  }
  return true;
}

bool cancelled(qz::qzProgressNotifierInterface* notifier) { return notifier && notifier->shouldCancel(); }

// Meshes without a parent share group 0 with those whose parent's name parses to 0.
std::uint32_t groupOf(const qz::qzTriMesh& mesh) {
  const qz::qzSpatial* parent = mesh.getParent();
  if (!parent) return 0;
  return impl::ParseSourceModelBuildId(parent->GetName());
}

qz::qzAttributes positionAndNormal() {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  return attributes;
}

// Fields are written as soon as they are known, so a false result can leave part of a mesh on the
// device.
bool saveMesh(qz::qzIoDevice& device, const qz::qzTriMesh& mesh) {
  // The stream has no field for a transform, so a moved mesh would come back in another place.
  if (!mesh.getWorldTransform().IsIdentity()) {
    critical("Got an unexpected XForm on TriMesh");
    return false;
  }
  const qz::qzVertexBuffer* source = mesh.getVertexBuffer().get();
  if (!source) {
    critical("Got an unexpected VBuffer definition");
    return false;
  }
  // The conversion below rewrites its buffer, so it works on a new one instead of the mesh's own.
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(source);
  std::uint32_t material = 0;
  std::string rest;
  // Material 0 thus also stands for a name without a readable id, whatever the failed call left in
  // the variable.
  if (!ofMirror::ExtractMaterialIdFromName(mesh.GetName(), material, rest)) material = 0;
  if (!putU32(device, material)) return false;

  ofBuildProperties::NormalFormat stored = ofBuildProperties::NF_Invalid;
  // The stride alone tells how the normal is stored. After 12 bytes of position, 8 more are two
  // 32-bit values (20), 6 are three 16-bit ones (18) and 4 are two 16-bit ones (16). A stride of
  // 24 already has the wanted size and skips the conversion.
  switch (vertices->GetVertexSizeByte()) {
  case 24: break;
  case 20: stored = ofBuildProperties::NF_xy32; break;
  case 18: stored = ofBuildProperties::NF_xyz16; break;
  case 16: stored = ofBuildProperties::NF_xy16; break;
  default: critical("Got an unexpected VBuffer definition"); return false;
  }
  if (stored != ofBuildProperties::NF_Invalid &&
      !normalformat::ConvertPositionAndNormal(*vertices, stored, ofBuildProperties::NF_xyz32)) {
    critical("Fail to convert normal format");
    return false;
  }
  // Other channels beside a two-channel normal would leave another stride.
  if (vertices->GetVertexSizeByte() != int(kVertexSize)) {
    critical("Got an unexpected VBuffer definition");
    return false;
  }
  const std::uint32_t vertexCount = std::uint32_t(std::max(vertices->GetVertexQuantity(), 0));
  // A buffer whose data is not loaded has nothing to write.
  if (vertexCount > 0 && !vertices->getDataByte()) return false;
  if (!putU32(device, vertexCount) ||
      !put(device, vertices->getDataByte(), std::uint64_t(vertexCount) * kVertexSize))
    return false;

  const qz::qzIndexBuffer* indices = mesh.getIndexBuffer().get();
  const std::uint32_t indexCount = indices ? std::uint32_t(std::max(indices->GetIndexQuantity(), 0)) : 0;
  if (!putU32(device, indexCount)) return false;
  // Must come before the data check: a mesh without an index buffer gets here with a null pointer
  // and is still saved, with a count of 0.
  if (indexCount == 0) return true;
  if (!indices->getData()) return false;
  // The 64-bit factor matters: 2^30 indices take 2^32 bytes, which would wrap to 0 in 32 bits.
  if (indices->GetIndexType() == qz::qzIndexBuffer::IBT_32) return put(device, indices->getData(), 4ull * indexCount);
  // The format has 32-bit indices only: narrow ones are widened.
  std::vector<std::uint32_t> wide(indexCount);
  const auto* narrow = indices->GetShortData();
  for (std::uint32_t i = 0; i < indexCount; ++i) wide[i] = narrow[i];
  return put(device, wide.data(), 4ull * indexCount);
}

// Reads the fields in the order saveMesh writes them. The mesh is attached to the node as the last
// step, so a failure adds nothing to it. The scratch buffer serves the vertices first and the
// indices after, so the vertices must be copied out before the second getBytes.
bool loadMesh(qz::qzIoDevice& device, qz::qzNode& node, std::vector<std::byte>& scratch) {
  std::uint32_t material = 0;
  std::uint32_t vertexCount = 0;
  if (!getU32(device, material) || !getU32(device, vertexCount) || vertexCount > kMaxVertices) return false;
  if (!getBytes(device, scratch, std::uint64_t(vertexCount) * kVertexSize)) return false;
  // Created only once the bytes have arrived, so a damaged count fails in getBytes before this
  // buffer is allocated.
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(positionAndNormal(), int(vertexCount));
  if (vertexCount > 0) std::memcpy(vertices->getDataByte(), scratch.data(), scratch.size());

  std::uint32_t indexCount = 0;
  if (!getU32(device, indexCount) || indexCount > kMaxIndices) return false;
  if (!getBytes(device, scratch, std::uint64_t(indexCount) * 4)) return false;
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(int(indexCount), qz::qzIndexBuffer::IBT_32);
  if (indexCount > 0) std::memcpy(indices->getData(), scratch.data(), scratch.size());
  // Whoever draws or bakes the mesh indexes its vertices with these.
  const auto* values = reinterpret_cast<const std::uint32_t*>(indices->getData());
  // With 3 vertices the valid indices are 0 to 2; with none, a single index is enough to reject
  // the mesh.
  for (std::uint32_t i = 0; i < indexCount; ++i)
    if (values[i] >= vertexCount) return false;

  qz::qzPointer<qz::qzTriMesh> mesh = new qz::qzTriMesh(vertices.get(), indices.get());
  // Material 7 becomes the name "7_", which is where saveMesh looks for the material.
  mesh->SetName(std::to_string(material) + "_");
  node.attachChild(mesh.get());
  return true;
}

} // namespace

GeometryFormatDriver::GeometryFormatDriver() { mSaveExtensions.insert("ofgeom"); }

GeometryFormatDriver::~GeometryFormatDriver() = default;

// The root is appended only after the whole stream was read, so a failure leaves out as it was.
bool GeometryFormatDriver::loadMeshes(tObjects& out, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                                      const qz::qzVariant::qzVariantMapImpl&, qz::qzCatalog<qz::qzImage>&) const {
  qz::qzPointer<qz::qzNode> root;
  if (!load(device, notifier, root)) return false;
  out.emplace_back(root.get());
  return true;
}

// Loading by path is refused; callers have to open a device and use the overload above.
bool GeometryFormatDriver::loadMeshes(tObjects&, const std::string&, qz::qzProgressNotifierInterface*,
                                      const qz::qzVariant::qzVariantMapImpl&, qz::qzCatalog<qz::qzImage>&) const {
  return false;
}

// Meshes are collected before anything is written, because the counts precede the data. Parents
// numbered 5, 2, 5 give group 2 with one mesh, then group 5 with two: the map sorts the keys, and
// meshes within a group keep the order in which they were found. Objects that are not spatials are
// skipped without an error.
bool GeometryFormatDriver::saveMeshes(const tObjects& objects, qz::qzIoDevice& device,
                                      qz::qzProgressNotifierInterface* notifier, const qz::qzVariant::qzVariantMapImpl&,
                                      bool) const {
  std::map<std::uint32_t, std::vector<qz::qzTriMesh*>> groups;
  for (const auto& object : objects) {
    auto* spatial = dynamic_cast<qz::qzSpatial*>(object.get());
    if (!spatial) continue;
    std::vector<qz::qzTriMesh*> meshes;
    qz::qzMeshUtils::GetMeshes(meshes, spatial, false);
    for (qz::qzTriMesh* mesh : meshes) groups[groupOf(*mesh)].push_back(mesh);
  }
  if (!putU32(device, kVersion) || !putU32(device, std::uint32_t(groups.size()))) return false;
  for (const auto& [key, meshes] : groups) {
    if (!putU32(device, key) || !putU32(device, std::uint32_t(meshes.size()))) return false;
    for (const qz::qzTriMesh* mesh : meshes) {
      if (cancelled(notifier) || !saveMesh(device, *mesh)) return false;
    }
  }
  return true;
}

bool GeometryFormatDriver::saveMeshes(const tObjects&, const std::string&, qz::qzProgressNotifierInterface*,
                                      const qz::qzVariant::qzVariantMapImpl&, bool) const {
  return false;
}

// A false result covers a wrong version, a damaged stream and a cancelled load alike; out is
// assigned only at the end and keeps its old value in these cases.
bool GeometryFormatDriver::load(qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                                qz::qzPointer<qz::qzNode>& out) const {
  std::uint32_t version = 0;
  std::uint32_t nodeCount = 0;
  if (!getU32(device, version) || version != kVersion || !getU32(device, nodeCount)) return false;
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  std::vector<std::byte> scratch;
  // The node and mesh counts size no memory, so one that is too large just ends at the first read
  // that fails.
  for (std::uint32_t n = 0; n < nodeCount; ++n) {
    std::uint32_t id = 0;
    std::uint32_t meshCount = 0;
    if (!getU32(device, id) || !getU32(device, meshCount)) return false;
    qz::qzPointer<qz::qzNode> node = new qz::qzNode();
    // groupOf parses this name when the tree is saved again.
    node->SetName(std::to_string(id));
    for (std::uint32_t m = 0; m < meshCount; ++m) {
      if (cancelled(notifier) || !loadMesh(device, *node, scratch)) return false;
    }
    root->attachChild(node.get());
  }
  out = root;
  return true;
}

} // namespace of
