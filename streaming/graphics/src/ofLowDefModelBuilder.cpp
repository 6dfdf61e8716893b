#include <LiveGenGraphics/ofLowDefModelBuilder.h>

#include "ofLowDefBake.h"
#include "ofLogText.h"

#include <LiveGenGraphics/ofMeshMerge.h>

#include <LiveGenCore/GeometryFormatDriver.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofGeometricDbCache.h>

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProgressNotifier.h>
#include <qzSystem/qzTimer.h>

#include <Wm4/Math.h>
#include <Wm4/Quaternion.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace of {

namespace {

constexpr std::uint64_t kDecompressorMemory = 0x300000;
// Float32 holds every whole number up to 2^24 exactly.
constexpr std::uint32_t kLargestExactFloatId = 16777216;

float readFloat(const std::uint8_t* at) {
  float value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

Wm4::Vector3<float> readVector(const std::uint8_t* at) {
  return {readFloat(at), readFloat(at + 4), readFloat(at + 8)};
}

Wm4::Matrix3<float> readRotation(const std::uint8_t* at) {
  Wm4::Matrix3<float> rotation;
  Wm4::Quaternion<float>(readFloat(at), readFloat(at + 4), readFloat(at + 8), readFloat(at + 12))
      .ToRotationMatrix(rotation);
  return rotation;
}

Wm4::Matrix3<float> readMatrix(const std::uint8_t* at) {
  float entries[9];
  std::memcpy(entries, at, sizeof entries);
  return Wm4::Matrix3<float>(entries, true);
}

void logStep(qz::qzTimer& timer, const char* text) {
  qz::qzLogObject(qz::DEBUG, "ofgeom", qz::qzLog::editPtr())
      << text << impl::formatDuration(timer.getElapsedMs(), 1, true);
  timer.snapTime();
}

/// The same index buffer with the second and third index of every triangle
/// swapped: the winding a mirroring placement needs.
qz::qzPointer<qz::qzIndexBuffer> mirroredIndices(const qz::qzIndexBuffer& indices) {
  qz::qzPointer<qz::qzIndexBuffer> mirrored = new qz::qzIndexBuffer(&indices);
  std::int32_t* data = mirrored->getData();
  const int count = mirrored->GetIndexQuantity();
  for (int k = 0; k + 2 < count; k += 3) std::swap(data[k + 1], data[k + 2]);
  return mirrored;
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

} // namespace

namespace impl {

std::uint32_t ParseSourceModelBuildId(const std::string& name) {
  if (name.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  // strtoll reads digits the same in every locale; only the sign and the
  // range need care ("-1" must not wrap to a huge id).
  const long long value = std::strtoll(name.c_str(), &end, 0);
  if (errno == ERANGE || end != name.c_str() + name.size() || value < 0 || value > 4294967295LL) return 0;
  return std::uint32_t(value);
}

qz::qzGenericTransformation<float> DecodeInstanceTransform(const std::uint8_t* bytes, std::size_t length) {
  qz::qzGenericTransformation<float> transform;
  if (length == 0) return transform;
  if (length == 40) {
    transform.SetTranslate(readVector(bytes));
    transform.SetRotate(readRotation(bytes + 12));
    transform.SetScale(readVector(bytes + 28));
    return transform;
  }
  if (length == 48) {
    transform.SetTranslate(readVector(bytes));
    transform.SetMatrix(readMatrix(bytes + 12));
    return transform;
  }
  const std::uint8_t flags = bytes[0];
  std::size_t at = 1;
  // Every field is checked before it is read: the record's length comes
  // from a file, and its flags may promise more than it holds.
  auto take = [&](std::size_t size) {
    if (length - at < size) return false;
    at += size;
    return true;
  };
  if (flags & 8) {
    if (!take(48) || at != length) return {};
    transform.SetTranslate(readVector(bytes + 1));
    transform.SetMatrix(readMatrix(bytes + 13));
    return transform;
  }
  if (flags & 1) {
    if (!take(12)) return {};
    transform.SetTranslate(readVector(bytes + at - 12));
  }
  if (flags & 2) {
    if (!take(16)) return {};
    transform.SetRotate(readRotation(bytes + at - 16));
  }
  if (flags & 4) {
    if (!take(12)) return {};
    transform.SetScale(readVector(bytes + at - 12));
  }
  if (at != length) return {};
  return transform;
}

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

qz::qzPointer<qz::qzVertexBuffer> PlaceInstance(const qz::qzVertexBuffer& source,
                                               const qz::qzGenericTransformation<float>& transform,
                                               std::uint32_t instanceId, bool& mirrored) {
  Wm4::Matrix4<float> homogeneous;
  transform.GetHomogeneous(homogeneous);
  const float* h = homogeneous;
  const Wm4::Matrix3<float>& m = transform.GetMatrix();
  const float m00 = m[0][0], m01 = m[0][1], m02 = m[0][2], m10 = m[1][0], m11 = m[1][1], m12 = m[1][2],
              m20 = m[2][0], m21 = m[2][1], m22 = m[2][2];
  const float det = h[0] * (h[5] * h[10] - h[6] * h[9]) - h[1] * (h[4] * h[10] - h[6] * h[8]) +
                    h[2] * (h[4] * h[9] - h[5] * h[8]);
  mirrored = det < 0.f;

  qz::qzPointer<qz::qzVertexBuffer> copy = new qz::qzVertexBuffer(&source);
  const qz::qzAttributes& layout = source.GetAttributes();
  const std::size_t stride = std::size_t(source.GetVertexSizeByte());
  const std::size_t positionAt = std::size_t(layout.GetPositionOffsetByte());
  const std::size_t normalAt = std::size_t(layout.GetNormalOffsetByte());
  const std::size_t fogAt = std::size_t(layout.GetFogOffsetByte());
  const float fog = float(instanceId);
  std::byte* vertex = copy->getDataByte();
  const int count = copy->GetVertexQuantity();
  for (int k = 0; k < count; ++k, vertex += stride) {
    float p[3], n[3];
    std::memcpy(p, vertex + positionAt, sizeof p);
    std::memcpy(n, vertex + normalAt, sizeof n);
    const float q[3] = {p[0] * h[0] + p[1] * h[4] + p[2] * h[8] + h[12],
                        p[0] * h[1] + p[1] * h[5] + p[2] * h[9] + h[13],
                        p[0] * h[2] + p[1] * h[6] + p[2] * h[10] + h[14]};
    const float r[3] = {m00 * n[0] + m01 * n[1] + m02 * n[2], m10 * n[0] + m11 * n[1] + m12 * n[2],
                        m20 * n[0] + m21 * n[1] + m22 * n[2]};
    std::memcpy(vertex + positionAt, q, sizeof q);
    std::memcpy(vertex + normalAt, r, sizeof r);
    std::memcpy(vertex + fogAt, &fog, sizeof fog);
  }
  return copy;
}

} // namespace impl

ofLowDefModelBuilder::ofLowDefModelBuilder(const ofGeometricDbCache& cache, const ofBuildProperties& properties)
    : mGeometricDbCache(cache), mBuildProperties(properties) {}

ofLowDefModelBuilder::ofLowDefModelBuilder(const ofLowDefModelBuilder& other) = default;

ofLowDefModelBuilder::~ofLowDefModelBuilder() = default;

bool ofLowDefModelBuilder::buildLowDefGemetricModelUtf8(const std::string& lowDefPathUtf8,
                                                        qz::qzCoreMeshDriver* meshDriver,
                                                        const std::string& outputPathUtf8,
                                                        ofGeometryManager::GeometryFormat format,
                                                        const bool& cancel) {
  using tMeshes = std::vector<qz::qzPointer<qz::qzTriMesh>>;
  qz::qzTimer timer(true);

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
      if (cancel) return false;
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

  // 7-8. Instantiate.
  ofGeometricDbCache::SrcModelWithInstancesIterator iterator(mGeometricDbCache);
  logStep(timer, "LowDefModelBuilder initialize source model iterator in ");
  // The placed copies as buffer pairs: a scene object per instance would
  // only add a bound computed over every vertex.
  std::vector<std::pair<qz::qzPointer<qz::qzVertexBuffer>, qz::qzPointer<qz::qzIndexBuffer>>> instances;
  std::vector<std::uint8_t> record;
  bool roundedIds = false;
  for (; iterator.isNext() && !cancel; ++iterator) {
    tMeshes& coarse = sourceModels[iterator.getSourceModelBuildId()];
    if (coarse.empty()) continue;
    qz::qzPointer<qz::qzVertexBuffer> vertices;
    qz::qzPointer<qz::qzIndexBuffer> indices;
    const impl::JoinResult joined = impl::ConcatenateTriMeshes(coarse, vertices, indices);
    coarse.clear();
    if (joined != impl::JoinResult::Joined) continue;
    qz::qzPointer<qz::qzIndexBuffer> mirroredIndexBuffer;
    for (std::uint32_t geometry : iterator.getInstances()) {
      if (cancel) break;
      mGeometricDbCache.getXForm(geometry, record);
      bool mirrored = false;
      qz::qzPointer<qz::qzVertexBuffer> placed = impl::PlaceInstance(
          *vertices, impl::DecodeInstanceTransform(record.data(), record.size()), geometry, mirrored);
      roundedIds = roundedIds || geometry > kLargestExactFloatId;
      if (mirrored && !mirroredIndexBuffer) mirroredIndexBuffer = mirroredIndices(*indices);
      instances.emplace_back(placed, mirrored ? mirroredIndexBuffer : indices);
    }
  }
  sourceModels.clear();
  if (cancel) return false;
  logStep(timer, "LowDefModelBuilder instanciate in ");
  if (roundedIds)
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
        << "LowDefModelBuilder. Geometry ids above 16777216 are stored rounded to the nearest float: "
           "their low definition cannot be told apart";

  // 9. Bake.
  qz::qzCoreMeshDriver::tObjects output;
  if (instances.empty()) {
    output.push_back(new qz::qzNode());
  } else {
    qz::qzPointer<qz::qzVertexBuffer> vertices;
    qz::qzPointer<qz::qzIndexBuffer> indices;
    std::vector<impl::JoinPiece> pieces;
    pieces.reserve(instances.size());
    for (const auto& [v, i] : instances) pieces.push_back({v.get(), i.get(), nullptr});
    const impl::JoinResult joined = impl::JoinBuffers(pieces, vertices, indices);
    pieces = {};
    // The copies go before the conversion: with them the peak would be
    // three times the model's vertex data instead of two.
    instances = {};
    if (joined == impl::JoinResult::TooLarge) {
      mLastError = "low def model too large";
      return false;
    }
    qz::qzPointer<qz::qzVertexBuffer> converted;
    if (joined != impl::JoinResult::Joined ||
        !ofLoader::ConvertLowDefToDrawingFormat(vertices, format != 0, converted)) {
      mLastError = "fail to convert geometry to rendering format";
      return false;
    }
    vertices = nullptr;
    output.push_back(new qz::qzGeometry(converted.get(), indices.get()));
  }
  logStep(timer, "LowDefModelBuilder bake in ");

  // 10. Save.
  if (!meshDriver || !meshDriver->saveMeshes(output, outputPathUtf8, nullptr, {}, false)) {
    mLastError = "fail to save low def geometric model";
    return false;
  }
  return true;
}

} // namespace of
