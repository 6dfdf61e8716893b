#include <LiveGenGraphics/ofLowDefModelBuilder.h>

#include "ofLowDefBake.h"
#include "ofLogText.h"

#include <LiveGenCore/ofInstanceTransform.h>
#include <LiveGenGraphics/ofMeshMerge.h>

#include <LiveGenCore/GeometryFormatDriver.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofNumberParse.h>

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMapFunctor.h>
#include <qzSystem/qzProgressNotifier.h>
#include <qzSystem/qzTimer.h>

#include <Wm4/Math.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

namespace of {

namespace {

constexpr std::uint64_t kDecompressorMemory = 0x300000;
// Float32 holds every whole number up to 2^24 exactly.
constexpr std::uint32_t kLargestExactFloatId = 16777216;

/// Flushes what the system holds of the file or folder at `path` to the
/// disk (`flags`: O_RDONLY, or with O_DIRECTORY for a folder, whose names
/// are then on the disk); on failure `error` tells why.
bool syncToDisk(const std::string& path, int flags, std::string& error) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (!synced) error = "cannot sync " + path + ": " + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return synced;
}

void logStep(qz::qzTimer& timer, const char* text) {
  qz::qzLogObject(qz::DEBUG, "ofgeom", qz::qzLog::editPtr())
      << text << impl::formatDuration(timer.getElapsedMs(), 1, true);
  timer.snapTime();
}

/// 3 x 3 inverse by cofactors, written transposed (the normal matrix); the
/// zero matrix when the determinant is 0, or tiny while not close to 1/d.
Wm4::Matrix3<float> inverseTranspose(const float* h) {
  // Upper 3x3 of a homogeneous matrix stored for row vectors: a(r, c) = h[4r + c].
  auto a = [h](int r, int c) { return h[4 * r + c]; };
  float cof[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      cof[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
    }
  const float d = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
  const float tolerance = Wm4::Math<float>::ZERO_TOLERANCE;
  Wm4::Matrix3<float> out(true);
  if (d == 0.f || (std::fabs(d) < tolerance && std::fabs(d - 1.f / d) > tolerance)) return out;
  // inverse(r, c) = cof(c, r) / d; its transpose is cof(r, c) / d.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = cof[r][c] / d;
  return out;
}

void transformJoined(qz::qzVertexBuffer& vertices, int first, int count,
                     const qz::qzGenericTransformation<float>& world) {
  Wm4::Matrix4<float> homogeneous;
  world.GetHomogeneous(homogeneous);
  const float* h = homogeneous;
  const Wm4::Matrix3<float> normalMatrix = inverseTranspose(h);
  const qz::qzAttributes& layout = vertices.GetAttributes();
  const bool normals = layout.HasNormal() && layout.GetNormalChannels() == 3;
  for (int k = first; k < first + count; ++k) {
    Wm4::Vector3<float>& p = vertices.Position3(k);
    p = {p.X() * h[0] + p.Y() * h[4] + p.Z() * h[8] + h[12], p.X() * h[1] + p.Y() * h[5] + p.Z() * h[9] + h[13],
         p.X() * h[2] + p.Y() * h[6] + p.Z() * h[10] + h[14]};
    if (!normals) continue;
    // The inverse transpose of the row-vector matrix applied to a row vector.
    Wm4::Vector3<float>& n = vertices.Normal3(k);
    Wm4::Vector3<float> m{n.X() * normalMatrix[0][0] + n.Y() * normalMatrix[1][0] + n.Z() * normalMatrix[2][0],
                          n.X() * normalMatrix[0][1] + n.Y() * normalMatrix[1][1] + n.Z() * normalMatrix[2][1],
                          n.X() * normalMatrix[0][2] + n.Y() * normalMatrix[1][2] + n.Z() * normalMatrix[2][2]};
    const float length = std::sqrt(m.X() * m.X() + m.Y() * m.Y() + m.Z() * m.Z());
    n = length > 0.f ? Wm4::Vector3<float>{m.X() / length, m.Y() / length, m.Z() / length}
                     : Wm4::Vector3<float>{0.f, 0.f, 0.f};
  }
}

/// Instances placed by one job of the instantiation.
constexpr std::size_t kPlacementChunk = 2048;

/// A run of instances of one coarse model and where their copies go: the
/// first vertex and the first index of the first one in the joined buffers.
struct PlacementChunk {
  const qz::qzPointer<qz::qzVertexBuffer>* vertices;
  const qz::qzPointer<qz::qzIndexBuffer>* indices;
  const std::uint32_t* first;
  const std::uint32_t* last;
  std::uint64_t vertexBase;
  std::uint64_t indexBase;
};

/// Places the instances of a chunk into the joined buffers (each chunk
/// writes its own ranges); the result tells whether an id above 2^24 was
/// stored. A raised cancel flag leaves the rest of the chunk unplaced.
struct PlaceChunk {
  const ofGeometricDbCache* cache;
  const bool* cancel;
  std::byte* vertexData;
  std::int32_t* indexData;
  std::size_t stride;

  void operator()(const PlacementChunk& chunk, std::uint8_t& roundedIds) const {
    const qz::qzVertexBuffer& source = **chunk.vertices;
    const qz::qzIndexBuffer& sourceIndices = **chunk.indices;
    const std::uint64_t count = std::uint64_t(source.GetVertexQuantity());
    const int indexCount = sourceIndices.GetIndexQuantity();
    const std::int32_t* from = sourceIndices.getData();
    std::uint64_t base = chunk.vertexBase;
    std::int32_t* outIndex = indexData + chunk.indexBase;
    std::vector<std::uint8_t> record;
    roundedIds = 0;
    for (const std::uint32_t* geometry = chunk.first; geometry != chunk.last; ++geometry) {
      if (qz::qzCancelFlag::IsRaised(cancel)) return;
      cache->getXForm(*geometry, record);
      // A record that does not decode places the instance as it is.
      qz::qzGenericTransformation<float> placement;
      decodeInstanceTransform(record.data(), record.size(), placement);
      const bool mirrored = impl::PlaceInstance(source, placement, *geometry, vertexData + base * stride);
      if (*geometry > kLargestExactFloatId) roundedIds = 1;
      // A mirroring placement turns the winding over: the second and third
      // index of each of its triangles trade places.
      for (int k = 0; k < indexCount; ++k) {
        const int swapped = mirrored && k % 3 != 0 && k / 3 * 3 + 2 < indexCount ? (k % 3 == 1 ? k + 1 : k - 1) : k;
        *outIndex++ = std::int32_t(base + std::uint64_t(from[swapped]));
      }
      base += count;
    }
  }
};

} // namespace

namespace impl {

JoinResult JoinBuffers(const std::vector<JoinPiece>& pieces, qz::qzPointer<qz::qzVertexBuffer>& vertices,
                       qz::qzPointer<qz::qzIndexBuffer>& indices) {
  vertices = nullptr;
  indices = nullptr;
  const qz::qzAttributes* reference = nullptr;
  // 64-bit totals: a million instances of a 5,000-vertex mesh pass 2^32,
  // and a wrapped sum would make a buffer that the copies overrun.
  std::uint64_t vertexTotal = 0, indexTotal = 0;
  for (const JoinPiece& piece : pieces) {
    const qz::qzVertexBuffer* v = piece.vertices;
    const qz::qzIndexBuffer* i = piece.indices;
    if (!v || !i || i->GetIndexType() != qz::qzIndexBuffer::IBT_32) return JoinResult::Mismatch;
    if (!reference)
      reference = &v->GetAttributes();
    else if (v->GetAttributes() != *reference)
      return JoinResult::Mismatch;
    vertexTotal += std::uint64_t(std::max(v->GetVertexQuantity(), 0));
    indexTotal += std::uint64_t(std::max(i->GetIndexQuantity(), 0));
  }
  if (!reference) return JoinResult::Empty;
  const std::uint64_t stride = std::uint64_t(reference->GetChannelQuantityByte());
  if (vertexTotal > std::uint64_t(INT_MAX) || indexTotal > std::uint64_t(INT_MAX) ||
      vertexTotal * stride > std::uint64_t(INT_MAX))
    return JoinResult::TooLarge;

  qz::qzPointer<qz::qzVertexBuffer> outVertices = new qz::qzVertexBuffer(*reference, int(vertexTotal));
  qz::qzPointer<qz::qzIndexBuffer> outIndices = new qz::qzIndexBuffer(int(indexTotal), qz::qzIndexBuffer::IBT_32);
  if ((vertexTotal > 0 && !outVertices->getDataByte()) || (indexTotal > 0 && !outIndices->getData()))
    return JoinResult::TooLarge;
  std::int32_t* outIndex = outIndices->getData();
  std::uint64_t base = 0;
  for (const JoinPiece& piece : pieces) {
    const qz::qzVertexBuffer& v = *piece.vertices;
    const qz::qzIndexBuffer& i = *piece.indices;
    const int count = std::max(v.GetVertexQuantity(), 0);
    const std::int32_t* source = i.getData();
    for (int k = 0; k < i.GetIndexQuantity(); ++k) {
      if (source[k] < 0 || source[k] >= count) return JoinResult::Mismatch;
      *outIndex++ = std::int32_t(base + std::uint64_t(source[k]));
    }
    if (count > 0)
      std::memcpy(outVertices->getDataByte() + base * stride, v.getDataByte(), std::size_t(count) * stride);
    if (piece.world && !piece.world->IsIdentity() && count > 0 && reference->HasPosition() &&
        reference->GetPositionChannels() == 3)
      transformJoined(*outVertices, int(base), count, *piece.world);
    base += std::uint64_t(count);
  }
  vertices = outVertices;
  indices = outIndices;
  return JoinResult::Joined;
}

JoinResult ConcatenateTriMeshes(const std::vector<qz::qzPointer<qz::qzTriMesh>>& meshes,
                                qz::qzPointer<qz::qzVertexBuffer>& vertices,
                                qz::qzPointer<qz::qzIndexBuffer>& indices) {
  std::vector<JoinPiece> pieces;
  pieces.reserve(meshes.size());
  for (const auto& mesh : meshes)
    if (mesh)
      pieces.push_back({mesh->getVertexBuffer().get(), mesh->getIndexBuffer().get(), &mesh->getWorldTransform()});
  return JoinBuffers(pieces, vertices, indices);
}

bool PlaceInstance(const qz::qzVertexBuffer& source, const qz::qzGenericTransformation<float>& transform,
                   std::uint32_t instanceId, std::byte* destination) {
  Wm4::Matrix4<float> homogeneous;
  transform.GetHomogeneous(homogeneous);
  const float* h = homogeneous;
  const Wm4::Matrix3<float>& m = transform.GetMatrix();
  const float m00 = m[0][0], m01 = m[0][1], m02 = m[0][2], m10 = m[1][0], m11 = m[1][1], m12 = m[1][2],
              m20 = m[2][0], m21 = m[2][1], m22 = m[2][2];
  const float det = h[0] * (h[5] * h[10] - h[6] * h[9]) - h[1] * (h[4] * h[10] - h[6] * h[8]) +
                    h[2] * (h[4] * h[9] - h[5] * h[8]);
  const int count = source.GetVertexQuantity();
  if (count <= 0 || !source.getDataByte()) return det < 0.f;
  const qz::qzAttributes& layout = source.GetAttributes();
  std::memcpy(destination, source.getDataByte(), std::size_t(count) * std::size_t(source.GetVertexSizeByte()));
  // Whole floats: the stride and offsets are multiples of 4 in every layout
  // of the scene graph, and vertex memory is allocated for any scalar type.
  const std::size_t stride = std::size_t(source.GetVertexSizeByte()) / sizeof(float);
  const std::size_t positionAt = std::size_t(layout.GetPositionOffsetByte()) / sizeof(float);
  const std::size_t normalAt = std::size_t(layout.GetNormalOffsetByte()) / sizeof(float);
  const std::size_t fogAt = std::size_t(layout.GetFogOffsetByte()) / sizeof(float);
  const float fog = float(instanceId);
  const float* from = reinterpret_cast<const float*>(source.getDataByte());
  float* to = reinterpret_cast<float*>(destination);
  const float h0 = h[0], h1 = h[1], h2 = h[2], h4 = h[4], h5 = h[5], h6 = h[6], h8 = h[8], h9 = h[9], h10 = h[10],
              h12 = h[12], h13 = h[13], h14 = h[14];
  for (int k = 0; k < count; ++k, from += stride, to += stride) {
    const float px = from[positionAt], py = from[positionAt + 1], pz = from[positionAt + 2];
    const float nx = from[normalAt], ny = from[normalAt + 1], nz = from[normalAt + 2];
    to[positionAt] = px * h0 + py * h4 + pz * h8 + h12;
    to[positionAt + 1] = px * h1 + py * h5 + pz * h9 + h13;
    to[positionAt + 2] = px * h2 + py * h6 + pz * h10 + h14;
    to[normalAt] = m00 * nx + m01 * ny + m02 * nz;
    to[normalAt + 1] = m10 * nx + m11 * ny + m12 * nz;
    to[normalAt + 2] = m20 * nx + m21 * ny + m22 * nz;
    to[fogAt] = fog;
  }
  return det < 0.f;
}

} // namespace impl

ofLowDefModelBuilder::ofLowDefModelBuilder(const ofGeometricDbCache& cache, const ofBuildProperties& properties)
    : mGeometricDbCache(cache), mBuildProperties(properties) {}

ofLowDefModelBuilder::ofLowDefModelBuilder(const ofLowDefModelBuilder& other) = default;

ofLowDefModelBuilder::~ofLowDefModelBuilder() = default;

qz::qzPointer<qz::qzGeometry> ofLowDefModelBuilder::takeSavedModel() {
  qz::qzPointer<qz::qzGeometry> model = mSavedModel;
  mSavedModel = nullptr;
  return model;
}

bool ofLowDefModelBuilder::buildLowDefGemetricModelUtf8(const std::string& lowDefPathUtf8,
                                                        qz::qzCoreMeshDriver* meshDriver,
                                                        const std::string& outputPathUtf8,
                                                        ofGeometryManager::GeometryFormat format,
                                                        const bool& cancel) {
  return bakeLowDefGeometricModelUtf8(lowDefPathUtf8, format, cancel) && saveBakedModelUtf8(meshDriver, outputPathUtf8);
}

qz::qzPointer<qz::qzGeometry> ofLowDefModelBuilder::shareBakedModel() const {
  if (!mBaked || !mBaked->IsDerived(qz::qzGeometry::TYPE)) return nullptr;
  const auto* model = static_cast<const qz::qzGeometry*>(mBaked.get());
  // The same buffers: the baked model's bound is theirs, not computed again
  // over every vertex.
  qz::qzPointer<qz::qzGeometry> shared = new qz::qzGeometry();
  shared->setVertexBuffer(model->getVertexBuffer().get());
  shared->setIndexBuffer(model->getIndexBuffer().get());
  shared->editModelBound() = model->getModelBound();
  return shared;
}

qz::qzPointer<qz::qzObject> ofLowDefModelBuilder::getBakedModel() const { return mBaked; }

bool ofLowDefModelBuilder::saveBakedModelUtf8(qz::qzCoreMeshDriver* meshDriver, const std::string& outputPathUtf8) {
  if (!mBaked) {
    mLastError = "no baked low def geometric model to save";
    return false;
  }
  qz::qzCoreMeshDriver::tObjects output{mBaked};
  mBaked = nullptr;
  // Written under a name of its own and renamed once complete: a reader of
  // the output path finds the whole file or none (or the one it replaces).
  // The bytes are on the disk before the rename, and the rename before the
  // save returns, so that a crash after a caller registered the file never
  // leaves it empty or torn: one sync of the file, one of its folder.
  const std::string partPath = outputPathUtf8 + ".part";
  std::error_code ignored;
  const bool saved = meshDriver && meshDriver->saveMeshes(output, partPath, nullptr, {}, false);
  std::string syncError;
  const bool written = saved && syncToDisk(partPath, O_RDONLY, syncError);
  std::error_code renameError;
  if (written) std::filesystem::rename(partPath, outputPathUtf8, renameError);
  const bool renamed = written && !renameError;
  if (!renamed) std::filesystem::remove(partPath, ignored);
  const std::string folder = std::filesystem::path(outputPathUtf8).parent_path().string();
  const bool durable = renamed && syncToDisk(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY, syncError);
  if (renamed && !durable) std::filesystem::remove(outputPathUtf8, ignored);
  if (!durable) {
    mLastError = "fail to save low def geometric model";
    std::uint64_t vertexTotal = 0, indexTotal = 0;
    if (output.front()->IsDerived(qz::qzGeometry::TYPE)) {
      const auto* model = static_cast<const qz::qzGeometry*>(output.front().get());
      vertexTotal = std::uint64_t(model->getVertexBuffer()->GetVertexQuantity());
      indexTotal = std::uint64_t(model->getIndexBuffer()->GetIndexQuantity());
    }
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
        << "LowDefModelBuilder. Saving " << vertexTotal << " vertices and " << indexTotal << " indices to "
        << outputPathUtf8
        << (!meshDriver          ? " failed: no mesh driver"
            : renameError        ? " failed: cannot rename " + partPath + ": " + renameError.message()
            : !syncError.empty() ? " failed: " + syncError
                                 : std::string(" failed"));
    return false;
  }
  if (output.front()->IsDerived(qz::qzGeometry::TYPE)) mSavedModel = static_cast<qz::qzGeometry*>(output.front().get());
  return true;
}

bool ofLowDefModelBuilder::bakeLowDefGeometricModelUtf8(const std::string& lowDefPathUtf8,
                                                        ofGeometryManager::GeometryFormat format,
                                                        const bool& cancel) {
  using tMeshes = std::vector<qz::qzPointer<qz::qzTriMesh>>;
  qz::qzTimer timer(true);
  mSavedModel = nullptr;
  mBaked = nullptr;

  // 1. Setup. Paths go to the file system as they are: Linux takes UTF-8.
  qz::qzAttributes layout;
  layout.SetFogChannels(1);
  const std::size_t lists =
      mGeometricDbCache.isValid() ? std::size_t(mGeometricDbCache.getMaxSourceModelBuildId()) + 1 : 1;
  std::vector<tMeshes> sourceModels(lists);

  {
    // 2-5. Open, decompress as a stream, load and collect.
    std::ifstream file(lowDefPathUtf8, std::ios::binary);
    if (!file) {
      mLastError = "Fail to open file " + lowDefPathUtf8;
      return false;
    }
    qz::qzIoDeviceStdStreamProxy proxy(&file, nullptr);
    const auto deviceType = UniversalQebDriver::CompressionMethodToIoDeviceType(mBuildProperties.getCompressionMethod());
    std::unique_ptr<qz::qzIoDeviceDeCompressorInterface> decompressor =
        qz::qzIoDeviceCompressFactory::CreateDeCompressor(deviceType, kDecompressorMemory);
    if (!decompressor || !decompressor->beginDelegation(&proxy)) {
      mLastError = "Fail to initialize decompressor";
      return false;
    }
    // The pass-through decoder knows where its stream ends only from a
    // limit: the file's size (the loader stops at the last record, short of
    // the end of the file).
    if (deviceType == UniversalQebDriver::CompressionMethodToIoDeviceType(ofBuildProperties::CL_Raw)) {
      file.seekg(0, std::ios::end);
      const std::streamoff size = file.tellg();
      file.seekg(0, std::ios::beg);
      decompressor->setMaxCompressDataToRead(std::int64_t(std::max<std::streamoff>(size, 0)));
    }
    GeometryFormatDriver driver;
    qz::qzProgressNotifier notifier(&cancel, nullptr);
    qz::qzPointer<qz::qzNode> root;
    if (!driver.load(*decompressor, &notifier, root)) return false;
    if (!decompressor->endDelegation()) {
      mLastError = "Fail to finalize ld.ofgeom decompressor";
      return false;
    }
    std::vector<qz::qzTriMesh*> meshes;
    qz::qzMeshUtils::GetMeshes(meshes, root.get(), false);
    logStep(timer, "LowDefModelBuilder load geometry data in ");

    // 6. Materials: each coarse mesh merged with its source model's
    // material ids into the layout the instances are copied from.
    std::vector<std::uint32_t> materialIds;
    for (qz::qzTriMesh* mesh : meshes) {
      if (qz::qzCancelFlag::IsRaised(&cancel)) return false;
      if (!mesh || !mesh->getParent()) {
        mLastError = "Unexpected trimesh";
        return false;
      }
      const std::uint32_t id = impl::ParseSourceModelBuildId(mesh->getParent()->GetName());
      if (id >= sourceModels.size()) {
        mLastError = "Invalid source model build id";
        return false;
      }
      mGeometricDbCache.getMaterialBuildIdOfSourceModel(id, materialIds);
      qz::qzPointer<qz::qzIndexBuffer> indices;
      qz::qzPointer<qz::qzVertexBuffer> vertices;
      if (!ofLoader::MergeMeshes({mesh}, materialIds, layout, ofBuildProperties::NF_xyz32, 0, indices, vertices))
        continue;
      sourceModels[id].push_back(new qz::qzTriMesh(vertices.get(), indices.get()));
    }
    logStep(timer, "LowDefModelBuilder load materials in ");
  }

  // 7-8. Instantiate. Each source model's coarse meshes are joined once;
  // the placed copies are written straight into the joined model, sized by
  // a first count over the instances. Holding a copy per instance until a
  // final join would double the peak memory for the same bytes.
  ofGeometricDbCache::SrcModelWithInstancesIterator iterator(mGeometricDbCache);
  logStep(timer, "LowDefModelBuilder initialize source model iterator in ");
  struct Coarse {
    std::uint32_t id;
    qz::qzPointer<qz::qzVertexBuffer> vertices;
    qz::qzPointer<qz::qzIndexBuffer> indices;
  };
  std::vector<Coarse> coarse;
  std::uint64_t vertexTotal = 0, indexTotal = 0;
  const qz::qzAttributes* joinedLayout = nullptr;
  bool sameLayout = true;
  for (; iterator.isNext() && !qz::qzCancelFlag::IsRaised(&cancel); ++iterator) {
    tMeshes& meshes = sourceModels[iterator.getSourceModelBuildId()];
    const std::uint64_t placements = iterator.getInstances().size();
    if (meshes.empty() || placements == 0) continue;
    Coarse joined{iterator.getSourceModelBuildId(), nullptr, nullptr};
    const bool ok = impl::ConcatenateTriMeshes(meshes, joined.vertices, joined.indices) == impl::JoinResult::Joined;
    meshes.clear();
    if (!ok) continue;
    if (!joinedLayout) joinedLayout = &joined.vertices->GetAttributes();
    sameLayout = sameLayout && joined.vertices->GetAttributes() == *joinedLayout;
    // 64-bit sums: a million instances of a 5,000-vertex mesh pass 2^32.
    vertexTotal += placements * std::uint64_t(joined.vertices->GetVertexQuantity());
    indexTotal += placements * std::uint64_t(joined.indices->GetIndexQuantity());
    coarse.push_back(std::move(joined));
  }
  sourceModels.clear();
  if (qz::qzCancelFlag::IsRaised(&cancel)) return false;

  qz::qzCoreMeshDriver::tObjects output;
  if (vertexTotal == 0 && indexTotal == 0) {
    logStep(timer, "LowDefModelBuilder instanciate in ");
    output.push_back(new qz::qzNode());
  } else {
    if (!sameLayout) {
      mLastError = "fail to convert geometry to rendering format";
      return false;
    }
    const std::uint64_t stride = std::uint64_t(joinedLayout->GetChannelQuantityByte());
    if (vertexTotal > std::uint64_t(INT_MAX) || indexTotal > std::uint64_t(INT_MAX) ||
        vertexTotal * stride > std::uint64_t(INT_MAX)) {
      mLastError = "low def model too large";
      return false;
    }
    // The arrays are left unset: the placed copies write each of their
    // bytes, on the pool's threads, which so share the first touches of
    // the new memory.
    qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(*joinedLayout, 0);
    qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(0, qz::qzIndexBuffer::IBT_32);
    std::unique_ptr<std::byte[]> vertexArray(new (std::nothrow) std::byte[std::size_t(vertexTotal * stride)]);
    std::unique_ptr<std::byte[]> indexArray(
        indexTotal > 0 ? new (std::nothrow) std::byte[std::size_t(indexTotal) * sizeof(std::int32_t)] : nullptr);
    if (!vertices->adoptVertexArray(vertexArray, int(vertexTotal)) || (indexTotal > 0 && !indexArray)) {
      mLastError = "low def model too large";
      return false;
    }
    indices->setData(indexArray.release());
    indices->SetIndexQuantity(int(indexTotal));
    // Every placed copy has its place in the joined buffers from the counts
    // alone, so the copies are written in chunks of instances on the
    // process's pool, each chunk into its own ranges: the same bytes as one
    // pass in order.
    std::vector<PlacementChunk> chunks;
    std::uint64_t base = 0, indexBase = 0;
    for (const Coarse& model : coarse) {
      const std::vector<std::uint32_t>& placed = iterator.getInstances(model.id);
      const std::uint64_t count = std::uint64_t(model.vertices->GetVertexQuantity());
      const std::uint64_t indexCount = std::uint64_t(model.indices->GetIndexQuantity());
      for (std::size_t first = 0; first < placed.size(); first += kPlacementChunk) {
        const std::size_t last = std::min(placed.size(), first + kPlacementChunk);
        chunks.push_back({&model.vertices, &model.indices, placed.data() + first, placed.data() + last,
                          base + first * count, indexBase + first * indexCount});
      }
      base += placed.size() * count;
      indexBase += placed.size() * indexCount;
    }
    std::vector<std::uint8_t> rounded(chunks.size(), 0);
    PlaceChunk place{&mGeometricDbCache, &cancel, vertices->getDataByte(), indices->getData(), std::size_t(stride)};
    if (qz::ConcurrentPool* pool = qz::concurrent::FindConcurrentPool()) {
      using tMap = qz::concurrentImpl::MapFunctor<PlacementChunk, std::uint8_t, PlaceChunk>;
      std::vector<tMap::tJob*> jobs;
      jobs.reserve(chunks.size());
      for (std::size_t i = 0; i < chunks.size(); ++i) jobs.push_back(new tMap::tJob{&chunks[i], &rounded[i]});
      tMap map(place);
      pool->run(jobs, map, 1);
    } else {
      for (std::size_t i = 0; i < chunks.size(); ++i) place(chunks[i], rounded[i]);
    }
    if (qz::qzCancelFlag::IsRaised(&cancel)) return false;
    const bool roundedIds = std::find(rounded.begin(), rounded.end(), 1) != rounded.end();
    coarse.clear();
    logStep(timer, "LowDefModelBuilder instanciate in ");
    if (roundedIds)
      qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
          << "LowDefModelBuilder. Geometry ids above 16777216 are stored rounded to the nearest float: "
             "their low definition cannot be told apart";

    // 9. Bake: the drawing format of `format`.
    qz::qzPointer<qz::qzVertexBuffer> converted;
    if (!ofLoader::ConvertLowDefToDrawingFormat(vertices, format != 0, converted)) {
      mLastError = "fail to convert geometry to rendering format";
      return false;
    }
    vertices = nullptr;
    output.push_back(new qz::qzGeometry(converted.get(), indices.get()));
  }
  logStep(timer, "LowDefModelBuilder bake in ");
  mBaked = output.front();
  return true;
}

} // namespace of
