// Bowyer-Watson insertion (Bowyer 1981, Watson 1981): the tetrahedra
// whose circumspheres hold the new point form its cavity, a region
// star-shaped from the point, which is replaced by the tetrahedra joining
// the point to the cavity's boundary faces. The records of the cavity are
// reused for the new tetrahedra; what is left over is appended, and the
// records freed are filled from the end of the store so that it stays dense.

#include "processing/qzDelaunayTetrahedralizer.h"

#include "core/qzRandomDraw.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Eigen.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

namespace qz::meshlib {

namespace {

using tPoint = Wm4::Vector3<float>;
constexpr std::uint32_t kNoLink = tTetrahedron::kNoLink;

// What outlives a call: one insertion at a time, the counter that numbers
// the diagnostic meshes and their folder, which has a lock of its own so
// that it can be asked for during a call.
struct tProcessState {
  std::mutex mMutex;
  std::uint64_t mFileCounter = 0;
  std::mutex mFolderMutex;
  bool mFolderMade = false;
  std::string mFolder;
};

tProcessState& processState() {
  static tProcessState state;
  return state;
}

// The cube about the points, corners in the order of their indices.
constexpr float kCorners[8][3] = {
    {-1.0f, -1.0f, -1.0f}, {1.01f, -1.0f, -1.0f}, {-1.0f, 1.01f, -1.0f}, {1.01f, 1.01f, -1.0f},
    {-1.0f, -1.0f, 1.01f}, {1.01f, -1.0f, 1.01f}, {-1.0f, 1.01f, 1.01f}, {1.01f, 1.01f, 1.01f}};

// The cube split into five: four corner tetrahedra around a middle one,
// each corner one sharing a face with it.
struct tInitialTetrahedron {
  std::uint32_t mVertex[4];
  std::uint32_t mLink[4];
};
constexpr tInitialTetrahedron kInitial[5] = {
    {{0, 1, 2, 4}, {tTetrahedron::MakeLink(4, 3), kNoLink, kNoLink, kNoLink}},
    {{2, 1, 3, 7}, {kNoLink, kNoLink, tTetrahedron::MakeLink(4, 0), kNoLink}},
    {{5, 4, 7, 1}, {tTetrahedron::MakeLink(4, 2), kNoLink, kNoLink, kNoLink}},
    {{4, 6, 7, 2}, {kNoLink, tTetrahedron::MakeLink(4, 1), kNoLink, kNoLink}},
    {{4, 1, 2, 7},
     {tTetrahedron::MakeLink(1, 2), tTetrahedron::MakeLink(3, 1), tTetrahedron::MakeLink(2, 0),
      tTetrahedron::MakeLink(0, 0)}},
};

// The circumsphere fit drops the directions whose eigenvalue is below this
// share of the largest: what is left there is rounding (about 1e-16 of the
// largest). A share like 1e-4 would also drop sound directions of small or
// flat tetrahedra, whose centred coordinates are small beside the constant
// column, and give them wrong spheres.
constexpr double kDegenerateShare = 1e-12;

// Face k as a triangle turned out of its tetrahedron.
constexpr int kOutwardFace[4][3] = {{1, 2, 3}, {3, 2, 0}, {0, 1, 3}, {2, 1, 0}};

float jitter() { return (float(impl::randomDraw()) / float(impl::kRandomDrawMax) - 0.5f) * 0.01f; }

void say(const char* line) { std::cout << line << std::endl; }

int positionOf(const tTetrahedron& record, std::uint32_t vertex) {
  for (int k = 0; k < 4; ++k)
    if (record.vertex(k) == vertex) return k;
  return -1;
}

// The folder of the diagnostic meshes, made on the first call of the
// process; empty when it could not be made.
std::string diagnosticFolder(tProcessState& state) {
  std::lock_guard<std::mutex> lock(state.mFolderMutex);
  if (state.mFolderMade) return state.mFolder;
  state.mFolderMade = true;
  const char* variable = std::getenv("TMPDIR");
  const std::string base = variable && *variable ? variable : "/tmp";
  std::string path = base + "/qzTetrahedra.XXXXXX";
  if (::mkdtemp(path.data())) {
    state.mFolder = path;
    std::cout << "tetrahedralisation meshes in " << state.mFolder << std::endl;
  } else {
    std::cout << "tetrahedralisation meshes not saved: cannot make a folder in " << base << ": "
              << std::strerror(errno) << std::endl;
  }
  return state.mFolder;
}

} // namespace

std::vector<qzDelaunayTetrahedralizer::tCavityEntry>& qzDelaunayTetrahedralizer::SortedCavity() {
  static std::vector<tCavityEntry> sorted;
  return sorted;
}

std::string qzDelaunayTetrahedralizer::GetDiagnosticFolder() {
  tProcessState& state = processState();
  std::lock_guard<std::mutex> lock(state.mFolderMutex);
  return state.mFolder;
}

qzDelaunayTetrahedralizer::qzDelaunayTetrahedralizer(const qzVertexBuffer& vertices)
    : mLock(processState().mMutex) {
  const int count = vertices.GetVertexQuantity();
  if (count <= 0) return;
  if (std::uint32_t(count) > kMaxVertices) {
    std::cout << "error: " << count << " vertices cannot be tetrahedralised, at most "
              << kMaxVertices << " can" << std::endl;
    return;
  }
  tPoint low(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::infinity());
  tPoint high = -low;
  // A position that is not finite is left out of the box, which would
  // otherwise turn every point into NaN; the point itself is skipped when
  // no circumsphere holds it.
  for (int i = 0; i < count; ++i) {
    const tPoint p = vertices.Position3(i);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], p[a]);
      high[a] = std::max(high[a], p[a]);
    }
  }
  tPoint centre;
  float side = 0.0f;
  for (int a = 0; a < 3; ++a) {
    centre[a] = (low[a] + high[a]) * 0.5f;
    side = std::max(side, high[a] - low[a]);
  }
  // One point, or all at one place, has no extent to scale by.
  const float scale = side > 0.0f ? 1.0f / side : 1.0f;
  mPoints.reserve(std::size_t(count) + 8);
  for (const auto& corner : kCorners) mPoints.emplace_back(corner[0], corner[1], corner[2]);
  for (int i = 0; i < count; ++i) {
    const tPoint p = vertices.Position3(i);
    const float dz = jitter();
    const float dy = jitter();
    const float dx = jitter();
    mPoints.emplace_back((p[0] - centre[0]) * scale + dx, (p[1] - centre[1]) * scale + dy,
                         (p[2] - centre[2]) * scale + dz);
  }
}

qzDelaunayTetrahedralizer::~qzDelaunayTetrahedralizer() = default;

void qzDelaunayTetrahedralizer::run() {
  if (mPoints.size() <= 8 || mStore) return;
  mStore = std::make_unique<qzTetrahedronStore>(mPoints.size() - 8);
  mStack.reserve(128);
  buildInitialTetrahedra();
  std::uint32_t start = 0;
  for (std::uint32_t point = 8; point < mPoints.size(); ++point) {
    const std::uint32_t located = locate(point, start);
    if (located == kNoLink) {
      std::cout << "error: point " << point << " skipped, no circumsphere holds it" << std::endl;
      continue;
    }
    growCavity(located, point);
    saveDiagnosticMesh(point);
    buildStar(point);
    // The located record may have been released and its slot dropped.
    start = std::min(located, std::uint32_t(mStore->getLast()));
    VerifyStore(*mStore, mPoints);
  }
}

void qzDelaunayTetrahedralizer::buildInitialTetrahedra() {
  for (const tInitialTetrahedron& initial : kInitial) {
    tTetrahedron& record = mStore->at(mStore->append());
    for (int k = 0; k < 4; ++k) {
      record.mVertex[k] = initial.mVertex[k];
      record.mLink[k] = initial.mLink[k];
    }
    ComputeCircumsphere(record, mPoints);
  }
}

void qzDelaunayTetrahedralizer::ComputeCircumsphere(tTetrahedron& record,
                                                    const std::vector<tPoint>& points) {
  double vertex[4][3], centroid[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < 4; ++i)
    for (int a = 0; a < 3; ++a) {
      vertex[i][a] = double(points[record.vertex(i)][a]);
      centroid[a] += vertex[i][a];
    }
  for (double& c : centroid) c *= 0.25;
  // Rows (e_i, 1) with e_i the vertices about the centroid, right-hand
  // sides -e_i.e_i: the centred sphere x.x + (a, b, c).x + k = 0.
  double rows[4][4], rhs[4];
  for (int i = 0; i < 4; ++i) {
    rhs[i] = 0.0;
    for (int a = 0; a < 3; ++a) {
      rows[i][a] = vertex[i][a] - centroid[a];
      rhs[i] -= rows[i][a] * rows[i][a];
    }
    rows[i][3] = 1.0;
  }
  Wm4::Eigen<double> normal(4);
  double transformed[4];
  for (int r = 0; r < 4; ++r) {
    transformed[r] = 0.0;
    for (int i = 0; i < 4; ++i) transformed[r] += rows[i][r] * rhs[i];
    for (int c = r; c < 4; ++c) {
      double sum = 0.0;
      for (int i = 0; i < 4; ++i) sum += rows[i][r] * rows[i][c];
      normal(r, c) = sum;
    }
  }
  normal.EigenStuffN();
  int order[4] = {0, 1, 2, 3};
  std::stable_sort(order, order + 4,
                   [&](int a, int b) { return normal.GetEigenvalue(a) > normal.GetEigenvalue(b); });
  const double largest = normal.GetEigenvalue(order[0]);
  double solution[4] = {0.0, 0.0, 0.0, 0.0};
  for (int j : order) {
    const double value = normal.GetEigenvalue(j);
    if (!(value > kDegenerateShare * largest)) {
      say("warning: degenerate");
      continue;
    }
    double projection = 0.0;
    for (int r = 0; r < 4; ++r) projection += normal.GetEigenvector(r, j) * transformed[r];
    const double weight = projection / value;
    for (int r = 0; r < 4; ++r) solution[r] += weight * normal.GetEigenvector(r, j);
  }
  double g[3], centroidSquared = 0.0, shift = 0.0;
  for (int a = 0; a < 3; ++a) {
    g[a] = solution[a] - 2.0 * centroid[a];
    centroidSquared += centroid[a] * centroid[a];
    shift += centroid[a] * solution[a];
  }
  const double q = solution[3] + centroidSquared - shift;
  if ((g[0] * g[0] + g[1] * g[1] + g[2] * g[2]) / 4.0 - q < double(0.0001f)) say("warning: radius");
  record.mSphere[0] = g[0];
  record.mSphere[1] = g[1];
  record.mSphere[2] = g[2];
  record.mSphere[3] = q;
  record.clearMark();
}

double qzDelaunayTetrahedralizer::Orientation(const tTetrahedron& record,
                                              const std::vector<tPoint>& points) {
  double p[4][3];
  for (int i = 0; i < 4; ++i)
    for (int a = 0; a < 3; ++a) p[i][a] = double(points[record.vertex(i)][a]);
  double u[3], v[3], w[3];
  for (int a = 0; a < 3; ++a) {
    u[a] = p[1][a] - p[0][a];
    v[a] = p[2][a] - p[0][a];
    w[a] = p[3][a] - p[0][a];
  }
  return (u[1] * v[2] - u[2] * v[1]) * w[0] + (u[2] * v[0] - u[0] * v[2]) * w[1] +
         (u[0] * v[1] - u[1] * v[0]) * w[2];
}

bool qzDelaunayTetrahedralizer::insidePoint(const tTetrahedron& record, const tPoint& point,
                                            double tolerance) const {
  const double x = point[0], y = point[1], z = point[2];
  const double value = x * x + y * y + z * z + record.mSphere[0] * x + record.mSphere[1] * y +
                       record.mSphere[2] * z + record.mSphere[3];
  return value < tolerance;
}

std::uint32_t qzDelaunayTetrahedralizer::locate(std::uint32_t point, std::uint32_t start) const {
  const tPoint& p = mPoints[point];
  const std::int64_t steps = std::int64_t(mStore->getLast()) + 1;
  std::uint32_t current = start;
  for (std::int64_t step = 0; step < steps; ++step) {
    const tTetrahedron& record = mStore->at(current);
    if (insidePoint(record, p, 0.0)) return current;
    const tPoint &a = mPoints[record.vertex(0)], &b = mPoints[record.vertex(1)],
                 &c = mPoints[record.vertex(2)], &d = mPoints[record.vertex(3)];
    const tPoint across = (d - c).Cross(p - c), along = (b - a).Cross(p - a);
    const float w[4] = {across.Dot(c - b), across.Dot(a - d), along.Dot(a - d), along.Dot(c - b)};
    if (w[0] < 0.0f && w[1] < 0.0f && w[2] < 0.0f && w[3] < 0.0f) say("error: pln eq");
    int best = 0;
    for (int k = 1; k < 4; ++k)
      if (w[k] > w[best]) best = k;
    const std::uint32_t link = record.mLink[best];
    if (link == kNoLink) break;
    current = tTetrahedron::LinkRecord(link);
  }
  // The walk left the cube or went round in circles: look at every record.
  for (std::int64_t index = 0; index <= mStore->getLast(); ++index)
    if (insidePoint(mStore->at(std::uint32_t(index)), p, 0.0)) return std::uint32_t(index);
  return kNoLink;
}

void qzDelaunayTetrahedralizer::growCavity(std::uint32_t located, std::uint32_t point) {
  const tPoint& p = mPoints[point];
  mCavity.clear();
  mStack.clear();
  std::fill(std::begin(mHistogram), std::end(mHistogram), 0u);
  mStore->at(located).setMark();
  mStack.push_back(located);
  while (!mStack.empty()) {
    const std::uint32_t index = mStack.back();
    mStack.pop_back();
    tTetrahedron& record = mStore->at(index);
    mCavity.push_back({index, reinterpret_cast<std::uintptr_t>(&record)});
    for (std::uint32_t link : record.mLink) {
      if (link == kNoLink) continue;
      const std::uint32_t neighbour = tTetrahedron::LinkRecord(link);
      tTetrahedron& other = mStore->at(neighbour);
      // Only spheres that hold the point: one that merely passes near it
      // may belong to a tetrahedron whose outer faces the point does not
      // see, and the star would fold over.
      if (!other.isMarked() && insidePoint(other, p, 0.0)) {
        other.setMark();
        mStack.push_back(neighbour);
      }
    }
  }
  for (tCavityEntry& entry : mCavity) {
    tTetrahedron& record = entry.record();
    unsigned mask = 0;
    for (unsigned k = 0; k < 4; ++k) {
      const std::uint32_t link = record.mLink[k];
      if (link == kNoLink || !mStore->at(tTetrahedron::LinkRecord(link)).isMarked())
        mask |= 1u << k;
    }
    record.setBoundaryMask(mask);
    entry.mRecord |= mask;
    ++mHistogram[std::popcount(mask)];
  }
}

void qzDelaunayTetrahedralizer::saveDiagnosticMesh(std::uint32_t point) {
  tProcessState& state = processState();
  const std::uint64_t number = state.mFileCounter++;
  const std::string folder = diagnosticFolder(state);
  if (folder.empty() || !qzIoManager::exists()) return;
  std::vector<tCavityEntry> ordered = mCavity;
  std::sort(ordered.begin(), ordered.end(),
            [](const tCavityEntry& a, const tCavityEntry& b) { return a.mIndex < b.mIndex; });
  int faces = 0;
  for (const tCavityEntry& entry : ordered) faces += std::popcount(entry.mask());
  qzAttributes layout;
  layout.SetPositionChannels(3);
  qzPointer<qzVertexBuffer> positions = new qzVertexBuffer(layout, int(point));
  for (std::uint32_t i = 0; i < point; ++i) positions->Position3(int(i)) = mPoints[i];
  qzPointer<qzIndexBuffer> triangles = new qzIndexBuffer(3 * faces, qzIndexBuffer::IBT_32);
  int next = 0;
  for (const tCavityEntry& entry : ordered) {
    const tTetrahedron& record = entry.record();
    for (int k = 0; k < 4; ++k)
      if (entry.mask() & (1u << k))
        for (int corner : kOutwardFace[k])
          (*triangles)[next++] = std::int32_t(record.vertex(corner));
  }
  const qzPointer<qzObject> mesh = new qzGeometry(positions.get(), triangles.get());
  qzIoManager::edit().editMeshManager().saveMesh(
      mesh, folder + "/tetra" + std::to_string(number) + ".obj", nullptr,
      qzVariant::qzVariantMapImpl(), false);
}

bool qzDelaunayTetrahedralizer::turnAroundEdge(tFace from, unsigned apart, tFace& found,
                                               unsigned& opposite) const {
  const tTetrahedron& first = mStore->at(from.mRecord);
  // At every record the edge's two other vertices: the one across the face
  // the turn came through and the one across the face it goes through.
  std::uint32_t came = first.vertex(int(from.mFace)), tracked = first.vertex(int(apart));
  std::uint32_t current = from.mRecord;
  for (std::size_t step = 0; step <= mCavity.size(); ++step) {
    const tTetrahedron& record = mStore->at(current);
    const int t = positionOf(record, tracked), y = positionOf(record, came);
    if (t < 0 || y < 0) return false;
    if (record.boundaryMask() & (1u << t)) {
      found = {current, unsigned(t)};
      opposite = unsigned(y);
      return true;
    }
    const std::uint32_t link = record.mLink[t];
    if (link == kNoLink) return false;
    current = tTetrahedron::LinkRecord(link);
    tracked = came;
    came = mStore->at(current).vertex(int(tTetrahedron::LinkFace(link)));
  }
  return false;
}

void qzDelaunayTetrahedralizer::linkStar(std::uint32_t record, unsigned face,
                                         std::uint32_t neighbour, unsigned neighbourFace) const {
  tTetrahedron& created = mStore->at(record);
  const std::uint32_t link = created.starLink(face);
  const std::uint32_t wanted = tTetrahedron::MakeLink(neighbour, neighbourFace);
  if (link == kNoLink)
    created.setStarLink(face, wanted);
  else if (link != wanted)
    std::cout << "error :" << neighbour << " != " << tTetrahedron::LinkRecord(link) << std::endl;
  const std::uint32_t back = mStore->at(neighbour).starLink(neighbourFace);
  if (back != kNoLink && back != tTetrahedron::MakeLink(record, face))
    std::cout << "error :" << record << " != " << tTetrahedron::LinkRecord(back) << std::endl;
}

void qzDelaunayTetrahedralizer::buildStar(std::uint32_t point) {
  // Stable by the number of boundary faces, through the histogram.
  std::vector<tCavityEntry>& sorted = SortedCavity();
  sorted.resize(mCavity.size());
  std::size_t offset[5], total = 0;
  for (int c = 0; c < 5; ++c) {
    offset[c] = total;
    total += mHistogram[c];
  }
  for (const tCavityEntry& entry : mCavity) sorted[offset[std::popcount(entry.mask())]++] = entry;

  // Which record takes the tetrahedron of each boundary face.
  mStarRecords.assign(4 * sorted.size(), kNoLink);
  mReleased.clear();
  for (std::size_t place = 0; place < sorted.size(); ++place) {
    const tCavityEntry& entry = sorted[place];
    entry.record().setStarPlace(std::uint32_t(place));
    const unsigned mask = entry.mask();
    std::uint32_t* faces = &mStarRecords[4 * place];
    switch (std::popcount(mask)) {
    case 0:
      mReleased.push_back(entry.mIndex);
      break;
    case 1:
      faces[std::countr_zero(mask)] = entry.mIndex;
      break;
    case 2:
      faces[std::countr_zero(mask)] = entry.mIndex;
      faces[std::bit_width(mask) - 1] = mStore->append();
      break;
    case 3: {
      const unsigned inner = unsigned(std::countr_zero(~mask & 15u));
      faces[(inner + 1) % 4] = entry.mIndex;
      faces[(inner + 2) % 4] = mStore->append();
      faces[(inner + 3) % 4] = mStore->append();
      break;
    }
    default:
      faces[0] = entry.mIndex;
      for (int k = 1; k < 4; ++k) faces[k] = mStore->append();
    }
    for (int k = 0; k < 4; ++k)
      if (faces[k] != kNoLink)
        for (unsigned face = 0; face < 4; ++face) mStore->at(faces[k]).setStarLink(face, kNoLink);
  }

  // Links: across the boundary face the old outside neighbour, across the
  // three faces through the point the star tetrahedra of the other boundary
  // faces on the same edges. The cavity records keep their old vertices and
  // links until every turn is done.
  for (std::size_t place = 0; place < sorted.size(); ++place) {
    const tCavityEntry& entry = sorted[place];
    const tTetrahedron& record = entry.record();
    for (unsigned k = 0; k < 4; ++k) {
      if (!(entry.mask() & (1u << k))) continue;
      const std::uint32_t created = mStarRecords[4 * place + k];
      const std::uint32_t outside = record.mLink[k];
      mStore->at(created).setStarLink(k, outside);
      if (outside != kNoLink)
        mStore->at(tTetrahedron::LinkRecord(outside)).mLink[tTetrahedron::LinkFace(outside)] =
            tTetrahedron::MakeLink(created, k);
      for (unsigned m = 0; m < 4; ++m) {
        if (m == k) continue;
        tFace found, back;
        unsigned opposite = 0, backOpposite = 0;
        if (!turnAroundEdge({entry.mIndex, k}, m, found, opposite) ||
            !turnAroundEdge(found, opposite, back, backOpposite) || back.mRecord != entry.mIndex ||
            back.mFace != k) {
          say("error");
          continue;
        }
        const std::uint32_t neighbour =
            mStarRecords[4 * mStore->at(found.mRecord).starPlace() + found.mFace];
        linkStar(created, m, neighbour, opposite);
      }
    }
  }

  // Vertices, links and circumspheres of the new tetrahedra; this clears
  // the boundary masks and cavity marks of the records reused in place.
  for (std::size_t place = 0; place < sorted.size(); ++place) {
    const tCavityEntry& entry = sorted[place];
    if (entry.mask() == 0) continue;
    const tTetrahedron& record = entry.record();
    const std::uint32_t old[4] = {record.vertex(0), record.vertex(1), record.vertex(2),
                                  record.vertex(3)};
    for (unsigned k = 0; k < 4; ++k) {
      if (!(entry.mask() & (1u << k))) continue;
      tTetrahedron& created = mStore->at(mStarRecords[4 * place + k]);
      for (unsigned c = 0; c < 4; ++c) {
        created.mVertex[c] = c == k ? point : old[c];
        created.mLink[c] = created.starLink(c);
      }
      ComputeCircumsphere(created, mPoints);
    }
  }
  mStore->releaseRecords(mReleased);
}

void qzDelaunayTetrahedralizer::VerifyStore(const qzTetrahedronStore& store,
                                            const std::vector<tPoint>& points) {
  const std::int64_t last = store.getLast();
  for (std::int64_t index = 0; index <= last; ++index) {
    const tTetrahedron& record = store.at(std::uint32_t(index));
    for (unsigned k = 0; k < 4; ++k) {
      const std::uint32_t link = record.mLink[k];
      if (link == kNoLink) continue;
      const std::uint32_t neighbour = tTetrahedron::LinkRecord(link);
      const unsigned face = tTetrahedron::LinkFace(link);
      if (std::int64_t(neighbour) > last ||
          store.at(neighbour).mLink[face] != tTetrahedron::MakeLink(std::uint32_t(index), k)) {
        say("error: incorrect neighbour");
        break;
      }
      const tTetrahedron& other = store.at(neighbour);
      bool shared = true;
      for (unsigned c = 0; c < 4; ++c) {
        if (c == k) continue;
        const int at = positionOf(other, record.vertex(int(c)));
        if (at < 0 || unsigned(at) == face) shared = false;
      }
      if (!shared) {
        say("error: incorrect connexity");
        break;
      }
    }
    if (!(Orientation(record, points) > 0.0)) say("error: non positive tetrahedron");
  }
}

} // namespace qz::meshlib
