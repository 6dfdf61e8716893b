// Seams are found by sorting: positions first, so that every vertex learns
// the first vertex on its position (its canonical vertex), then the edges by
// their canonical end points, so that edges lying on the same positions in
// space meet in one run. A run of exactly two edges on different vertices is
// a seam; longer runs are non-manifold edges and are left out.

#include <qzMeshLib/qzStitchArtifactRemover.h>

#include "processing/qzTriangleList.h"
#include "quad/qzBakerVertexAccess.h"
#include "quad/qzStitchDiagnosticFile.h"

#include <qzMeshLib/qzRadixArgSort.h>

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kPictureSize = 2048;
constexpr const char* kPictureName = "stitchArtifacts";
constexpr const char* kPictureFile = "stitchArtifacts.png";

struct tPixel {
  unsigned x, y;
};

tPixel pixelOf(const Wm4::Vector2<float>& st) {
  return {qz::meshlib::clampedCell(float(kPictureSize) * st[0], kPictureSize),
          qz::meshlib::clampedCell(float(kPictureSize) * st[1], kPictureSize)};
}

unsigned char* pixelBytes(unsigned char* picture, tPixel p) {
  return picture + (std::size_t(p.y) * kPictureSize + p.x) * 3;
}

/// Every pixel of the line from a to b along its longer axis; nothing when
/// both ends fall on one pixel.
template <typename Mark> void drawLine(tPixel a, tPixel b, Mark mark) {
  if (a.x == b.x && a.y == b.y) return;
  const int x0 = int(a.x), y0 = int(a.y), x1 = int(b.x), y1 = int(b.y);
  if (std::abs(x1 - x0) < std::abs(y1 - y0)) {
    const int step = y1 > y0 ? 1 : -1;
    for (int row = y0;; row += step) {
      mark(tPixel{unsigned(float(x0) + float(row - y0) * float(x1 - x0) / float(y1 - y0)),
                  unsigned(row)});
      if (row == y1) break;
    }
  } else {
    const int step = x1 > x0 ? 1 : -1;
    for (int column = x0;; column += step) {
      mark(tPixel{unsigned(column),
                  unsigned(float(y0) + float(column - x0) * float(y1 - y0) / float(x1 - x0))});
      if (column == x1) break;
    }
  }
}

} // namespace

std::string qz::meshlib::stitchDiagnosticPath() {
  static const std::string path = [] {
    const char* variable = std::getenv("TMPDIR");
    const std::string base = variable && *variable ? variable : "/tmp";
    std::string folder = base + "/qzStitchArtifacts.XXXXXX";
    if (!::mkdtemp(folder.data())) {
      qz::qzLogObject(qz::WARNING, "qzMeshLib", qz::qzLog::editPtr())
          << "seam picture not saved: cannot make a folder in " << base << ": "
          << std::strerror(errno);
      return std::string();
    }
    return folder + "/" + kPictureFile;
  }();
  return path;
}

struct qzStitchArtifactRemover::tRemoverState {
  const qz::qzTriMesh* mMesh = nullptr;
  std::vector<std::uint64_t> mCanonicalVertex;
  std::vector<std::uint64_t> mSeamEdges;
  std::int32_t mTexCoordChannel = 0;
};

qzStitchArtifactRemover::qzStitchArtifactRemover(const qz::qzTriMesh& mesh)
    : mState(new tRemoverState) {
  mState->mMesh = &mesh;
  const qz::qzVertexBuffer* vertices = mesh.getVertexBuffer().get();
  mState->mCanonicalVertex.assign(vertices ? std::size_t(vertices->GetVertexQuantity()) : 0, 0);
}

qzStitchArtifactRemover::~qzStitchArtifactRemover() { delete mState; }

namespace {

void findCanonicalVertices(const qz::qzVertexBuffer& vertices,
                           std::vector<std::uint64_t>& canonical) {
  const std::size_t count = canonical.size();
  std::vector<float> keys(3 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const Wm4::Vector3<float> p = vertices.Position3(int(i));
    for (int k = 0; k < 3; ++k) keys[3 * i + std::size_t(k)] = p[k];
  }
  std::vector<std::uint64_t> order(count), scratch(count);
  radixArgSort12(keys.data(), order.data(), scratch.data(), count);
  std::uint64_t first = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t v = order[k];
    if (k == 0) {
      first = v;
    } else {
      const std::uint64_t previous = order[k - 1];
      for (int c = 0; c < 3; ++c)
        if (keys[3 * v + std::size_t(c)] != keys[3 * previous + std::size_t(c)]) {
          first = v;
          break;
        }
    }
    canonical[v] = first;
  }
}

/// The seams as four vertex indices each, in key order.
std::vector<std::uint64_t> findSeams(const qz::meshlib::tTriangleList& list,
                                     const std::vector<std::uint64_t>& canonical) {
  const std::size_t edges = 3 * std::size_t(list.triangles);
  std::vector<std::uint64_t> ends(2 * edges), keys(2 * edges);
  for (std::size_t e = 0; e < edges; ++e) {
    const std::size_t t = e / 3, side = e % 3;
    std::uint64_t a = list.corners[3 * t + side], b = list.corners[3 * t + (side + 1) % 3];
    // The end with the smaller canonical vertex first; the second end first
    // on a tie.
    if (canonical[a] >= canonical[b]) std::swap(a, b);
    ends[2 * e] = a;
    ends[2 * e + 1] = b;
    // Read as one little-endian number the larger canonical vertex is the
    // high half: runs sort by it, then by the smaller.
    keys[2 * e] = canonical[a];
    keys[2 * e + 1] = canonical[b];
  }
  std::vector<std::uint64_t> order(edges), scratch(edges);
  radixArgSort16(keys.data(), order.data(), scratch.data(), edges);
  std::vector<std::uint64_t> seams;
  const auto sameKey = [&](std::uint64_t e, std::uint64_t f) {
    return keys[2 * e] == keys[2 * f] && keys[2 * e + 1] == keys[2 * f + 1];
  };
  for (std::size_t begin = 0, end = 0; begin < edges; begin = end) {
    end = begin + 1;
    while (end < edges && sameKey(order[begin], order[end])) ++end;
    if (end - begin != 2) continue;
    const std::uint64_t e = order[begin], f = order[begin + 1];
    if (ends[2 * e] == ends[2 * f] && ends[2 * e + 1] == ends[2 * f + 1]) continue;
    seams.insert(seams.end(), {ends[2 * e], ends[2 * e + 1], ends[2 * f], ends[2 * f + 1]});
  }
  return seams;
}

} // namespace

void qzStitchArtifactRemover::removeArtifacts() {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(*mState->mMesh, "removeArtifacts", list)) return;
  const qz::qzVertexBuffer& vertices = *mState->mMesh->getVertexBuffer();
  std::vector<std::uint64_t>& canonical = mState->mCanonicalVertex;
  // The vertex count is taken again: the buffer may have been filled since
  // the object was made.
  canonical.resize(list.vertices);
  if (mState->mSeamEdges.empty()) {
    findCanonicalVertices(vertices, canonical);
    mState->mSeamEdges = findSeams(list, canonical);
  }

  // Zeroed; the image takes the block over.
  std::unique_ptr<unsigned char[]> owned(
      new unsigned char[std::size_t(kPictureSize) * kPictureSize * 3]());
  unsigned char* picture = owned.get();
  std::cout << "begin fill" << std::endl;
  const unsigned channel = unsigned(mState->mTexCoordChannel);
  const auto pixel = [&](std::uint64_t vertex) {
    return pixelOf(qz::meshlib::texturePoint(vertices, channel, int(vertex)));
  };
  for (std::uint32_t t = 0; t < list.triangles; ++t)
    for (std::uint32_t side = 0; side < 3; ++side)
      drawLine(pixel(list.corners[3 * t + side]), pixel(list.corners[3 * t + (side + 1) % 3]),
               [&](tPixel p) { pixelBytes(picture, p)[1] = 255; });
  const std::vector<std::uint64_t>& seams = mState->mSeamEdges;
  for (std::size_t edge = 0; 2 * edge + 1 < seams.size(); ++edge) {
    const std::size_t byte = edge % 2 == 0 ? 0 : 2;
    drawLine(pixel(seams[2 * edge]), pixel(seams[2 * edge + 1]), [&](tPixel p) {
      unsigned char* bytes = pixelBytes(picture, p);
      bytes[byte] = 255;
      bytes[1] = 0;
    });
  }
  std::cout << "done?" << std::endl;
  for (std::size_t v = 0; v < canonical.size(); ++v) {
    if (canonical[v] == v) continue;
    std::memset(pixelBytes(picture, pixel(v)), 255, 3);
    std::memset(pixelBytes(picture, pixel(canonical[v])), 255, 3);
  }
  std::cout << "done" << std::endl;

  const qz::qzPointer<qz::qzImage> image = new qz::qzImage(
      qz::qzImage::IT_RGB888, int(kPictureSize), int(kPictureSize), owned.release(), kPictureName);
  const std::string path = qz::meshlib::stitchDiagnosticPath();
  if (!path.empty()) {
    qz::qzLogObject(qz::DEBUG, "qzMeshLib", qz::qzLog::editPtr()) << "seam picture: " << path;
    qz::qzIoManager::get().getImageIOManager().saveImage(*image, path);
  }
  std::cout << "ok" << std::endl;
}
