/*
 * Writes the triangle meshes of a scene tree as one binary STL file, in world coordinates shifted
 * so that the smallest x, y and z become zero. One StlExport object is walked over the tree three
 * times: to size the progress steps, to find the minimum and the exact triangle count, and to
 * write the records. The count stands in front of the records in the file, so the second pass must
 * finish before any byte goes out. The passes share the minimum, the counters and the output
 * block, and saveMeshes switches the pass between walks.
 */
#include <qzMeshDrivers/StlMeshDriver.h>

#include "ExportSupport.h"

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSystem/qzDataStream.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace qz {

// Must fit the 80 header bytes, and must not begin with "solid", by which readers recognise the
// text form of STL.
const char* const StlMeshDriver::kHeaderText = "Stl binary file, Quorzel exporter";

namespace {

constexpr std::size_t kHeaderBytes = 80;
// Twelve 4-byte floats (the normal and three corners) and one 2-byte word: 48 + 2 = 50.
constexpr std::size_t kRecordBytes = 50;
// Records leave in blocks of this many bytes.
constexpr std::size_t kBlockBytes = kRecordBytes * 4096;

/// The state of one export across its three passes.
struct StlExport {
  enum Pass { COUNT, BOUNDS, RECORDS };

  explicit StlExport(qzProgressNotifierInterface* notifier) : notifier(notifier) {}

  bool operator()(qzSpatial& spatial) {
    if (!spatial.IsDerived(qzTriMesh::TYPE)) return true;
    const auto& mesh = static_cast<const qzTriMesh&>(spatial);
    if (pass == COUNT) {
      // Negative quantities become 0 before the cast, which would turn -1 into a huge unsigned
      // total. These sums only scale the progress; the count in the file comes from the bounds
      // pass.
      triangles += std::uint64_t(std::max(mesh.GetTriangleQuantity(), 0));
      vertices += std::uint64_t(std::max(mesh.getVertexBuffer() ? mesh.getVertexBuffer()->GetVertexQuantity() : 0, 0));
      return true;
    }
    const meshexport::GeometryData data(mesh);
    if (data.missing()) return false;
    if (!data.present()) return true;
    const qzGenericTransformation<float>& world = mesh.getWorldTransform();
    if (pass == BOUNDS) {
      for (int v = 0; v < data.vertexCount(); ++v) {
        const Wm4::Vector3<float> p = world.ApplyForward(data.position(std::uint32_t(v)), true);
        // One minimum serves all meshes, so the later shift moves them together and keeps their
        // distances. Vertices that no triangle uses count as well.
        for (int axis = 0; axis < 3; ++axis) minimum[axis] = std::min(minimum[axis], p[axis]);
      }
      if (notifier) notifier->incrementCurrentStepProgress(double(data.vertexCount()));
    }
    const std::uint16_t word = pass == RECORDS ? colorWordOf(mesh) : 0;
    const int count = mesh.GetTriangleQuantity();
    for (int t = 0; t < count; ++t) {
      int corner[3];
      // A triangle that cannot be fetched is skipped in both passes alike, which keeps the
      // announced count equal to the number of records.
      if (!mesh.GetTriangle(t, corner[0], corner[1], corner[2])) continue;
      if (pass == BOUNDS) {
        ++written;
        continue;
      }
      Wm4::Vector3<float> p[3];
      for (int k = 0; k < 3; ++k) {
        p[k] = world.ApplyForward(data.position(std::uint32_t(corner[k])), true);
        // With a minimum x of -5, corners at -5 and 3 are written as 0 and 8.
        for (int axis = 0; axis < 3; ++axis) p[k][axis] -= minimum[axis];
      }
      record(p, word);
      if (!stream->isOk()) return false;
    }
    if (pass == RECORDS && notifier) notifier->incrementCurrentStepProgress(double(count));
    return true;
  }

  static std::uint16_t colorWordOf(const qzBaseGeometry& mesh) {
    const qzMaterialState* material = mesh.getMaterialState();
    if (material == nullptr) return 0;
    const Wm4::ColorRGB& diffuse = material->getDiffuse();
    return StlMeshDriver::colorWord(diffuse[0], diffuse[1], diffuse[2]);
  }

  // Appends one record to the block. The normal is the cross product of the edges from corner 0,
  // so it follows the corner order: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
  void record(const Wm4::Vector3<float> (&p)[3], std::uint16_t word) {
    // The edges are taken in double, where products and squares of float-sized values neither
    // overflow nor vanish to zero.
    const double ux = double(p[1][0]) - p[0][0], uy = double(p[1][1]) - p[0][1], uz = double(p[1][2]) - p[0][2];
    const double vx = double(p[2][0]) - p[0][0], vy = double(p[2][1]) - p[0][1], vz = double(p[2][2]) - p[0][2];
    double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double inverse = length > 0 ? 1.0 / length : 0.0;
    // A triangle without area has length 0 and gets a zero normal instead of a division by zero;
    // the DBL_MAX test turns away an infinite inverse.
    for (double& c : n) c = length > 0 && inverse <= DBL_MAX ? c * inverse : 0.0;
    float values[12] = {float(n[0]), float(n[1]), float(n[2])};
    for (int k = 0; k < 3; ++k)
      for (int axis = 0; axis < 3; ++axis) values[3 + 3 * k + axis] = p[k][axis];
    char* out = block.data() + used;
    for (float value : values) {
      std::uint32_t bits;
      std::memcpy(&bits, &value, 4);
      // Lowest byte first by shifting, whatever the byte order of the host: 1.0f, bits 0x3F800000,
      // leaves as 00 00 80 3F.
      for (int b = 0; b < 4; ++b) *out++ = char(bits >> (8 * b));
    }
    *out++ = char(word & 0xFF);
    *out++ = char(word >> 8);
    used += kRecordBytes;
    ++written;
    // The block size is a multiple of the record size, so used meets it exactly and no record is
    // split.
    if (used == block.size()) flush();
  }

  void flush() {
    if (used > 0) stream->writeRawData(block.data(), used);
    used = 0;
  }

  qzProgressNotifierInterface* notifier;
  qzDataStream* stream = nullptr;
  Pass pass = COUNT;
  float minimum[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  std::uint64_t vertices = 0;
  std::uint64_t triangles = 0;
  /// Triangles found whole in the bounds pass, then those written.
  std::uint64_t written = 0;
  std::vector<char> block;
  std::size_t used = 0;
};

} // namespace

StlMeshDriver::StlMeshDriver() { mSaveExtensions.insert("stl"); }

StlMeshDriver::~StlMeshDriver() = default;

std::uint16_t StlMeshDriver::colorWord(float red, float green, float blue) {
  auto bits = [](float component) {
    // Scales a component to five bits, rounding down: 0.5 gives 15.5 and so 15. Clamping first
    // keeps values outside 0 to 1 from spilling into the neighbouring fields.
    return std::uint16_t(std::uint16_t(std::clamp(component, 0.0f, 1.0f) * 31.0f) & 31u);
  };
  return std::uint16_t(bits(blue) << 10 | bits(green) << 5 | bits(red) | 14u);
}

bool StlMeshDriver::loadMeshes(tObjects&, qzIoDevice&, qzProgressNotifierInterface*,
                               const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>&) const {
  return false;
}

bool StlMeshDriver::loadMeshes(tObjects&, const std::string&, qzProgressNotifierInterface*,
                               const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>&) const {
  return false;
}

bool StlMeshDriver::saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                               const qzVariant::qzVariantMapImpl&, bool) const {
  qzSpatial* root = meshexport::exportRoot(objects);
  if (root == nullptr) return false;
  root->UpdateGS_Flags();

  StlExport context(notifier);
  if (meshexport::cancelled(notifier) || !meshexport::walkTree(*root, notifier, context)) return false;

  // Declared outside the if so that it lives until the method returns, on the early exits too.
  qzProgressNotifierGroupCloser closer;
  if (notifier) {
    notifier->beginStepGroup(2, double(context.triangles), &closer);
    notifier->changeCurrentStep(double(context.vertices), 0);
  }
  context.pass = StlExport::BOUNDS;
  if (meshexport::cancelled(notifier) || !meshexport::walkTree(*root, notifier, context)) return false;
  // The format counts in 32 bits.
  if (context.written > UINT32_MAX) return false;
  const auto count = std::uint32_t(context.written);

  qzDataStream stream(&device, qzDataStream::LittleEndian);
  char header[kHeaderBytes];
  // The rest of the header is filled with spaces, and the text is copied without its terminating
  // zero.
  std::memset(header, ' ', kHeaderBytes);
  std::memcpy(header, kHeaderText, std::strlen(kHeaderText));
  stream.writeRawData(header, kHeaderBytes);
  stream << count;

  if (notifier) notifier->changeCurrentStep(double(count), 1);
  context.pass = StlExport::RECORDS;
  context.stream = &stream;
  // Starts again from zero to count the records really written, which the last line compares with
  // the count in the header.
  context.written = 0;
  context.block.resize(kBlockBytes);
  if (meshexport::cancelled(notifier) || !meshexport::walkTree(*root, notifier, context)) return false;
  // Sends the last, partly filled block. It must come before the stream is checked, or those
  // records would be missing from the file.
  context.flush();
  return stream.isOk() && device.good() && context.written == count;
}

bool StlMeshDriver::saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                               const qzVariant::qzVariantMapImpl& options, bool append) const {
  return meshexport::saveToPath(*this, objects, path, notifier, options, append);
}

} // namespace qz
