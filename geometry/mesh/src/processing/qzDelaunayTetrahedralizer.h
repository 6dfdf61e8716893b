#pragma once

// The incremental (Bowyer-Watson) Delaunay tetrahedralisation behind
// qz::ComputeDelaunayTetrahedralization, open to the tests: the points it
// made and the store it leaves can be read after run.

#include "processing/qzTetrahedronStore.h"

#include <Wm4/Vector3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qz {
class qzVertexBuffer;
}

namespace qz::meshlib {

/// The positions of a vertex buffer, moved into the box of +-0.5 about the
/// origin and jittered, inside the cube of points 0 to 7, inserted one by
/// one. After every insertion the whole store is checked and the cavity's
/// boundary is saved as a diagnostic mesh; the findings are lines on the
/// standard output.
///
/// Process-wide and shared by every instance: the file counter, the folder
/// of the diagnostic meshes (made on the first save, its path written
/// once) and the sorted-cavity scratch. An instance holds the process lock
/// from construction to destruction, so instances run one at a time.
class qzDelaunayTetrahedralizer {
public:
  /// The largest vertex count whose point indices fit their 28 bits.
  static constexpr std::uint32_t kMaxVertices = (1u << 28) - 8;

  /// Reads the positions and draws their jitter (z, y, x per vertex).
  /// Refuses (one line, nothing drawn, run does nothing) more than
  /// kMaxVertices vertices.
  explicit qzDelaunayTetrahedralizer(const qzVertexBuffer& vertices);
  ~qzDelaunayTetrahedralizer();
  qzDelaunayTetrahedralizer(const qzDelaunayTetrahedralizer&) = delete;
  qzDelaunayTetrahedralizer& operator=(const qzDelaunayTetrahedralizer&) = delete;

  /// Builds the five tetrahedra of the cube and inserts every point.
  void run();

  /// Points 0 to 7 are the cube's corners, 8 + j is vertex j.
  const std::vector<Wm4::Vector3<float>>& getPoints() const { return mPoints; }
  /// Null before run and for an empty or refused buffer.
  const qzTetrahedronStore* getStore() const { return mStore.get(); }

  /// Writes the record's circumsphere (a least-squares fit that drops the
  /// directions of a degenerate tetrahedron) and clears its cavity mark.
  static void ComputeCircumsphere(tTetrahedron& record,
                                  const std::vector<Wm4::Vector3<float>>& points);
  /// (B - A) x (C - A) . (D - A) in double.
  static double Orientation(const tTetrahedron& record,
                            const std::vector<Wm4::Vector3<float>>& points);
  /// Checks every record: each link answered by a link back, across a face
  /// with the same three vertices, and a positive orientation; a line for
  /// each fault (a record's remaining faces are skipped after one).
  static void VerifyStore(const qzTetrahedronStore& store,
                          const std::vector<Wm4::Vector3<float>>& points);
  /// The folder of the diagnostic meshes, empty until the first save.
  static std::string GetDiagnosticFolder();

private:
  struct tCavityEntry {
    std::uint32_t mIndex;
    // The record's address; its low 4 bits carry the boundary mask.
    std::uintptr_t mRecord;
    unsigned mask() const { return unsigned(mRecord & 15u); }
    tTetrahedron& record() const {
      return *reinterpret_cast<tTetrahedron*>(mRecord & ~std::uintptr_t(15));
    }
  };
  /// A face of a cavity record: the record's index and the face.
  struct tFace {
    std::uint32_t mRecord;
    unsigned mFace;
  };

  // The sorted cavity, kept for the process and grown as needed.
  static std::vector<tCavityEntry>& SortedCavity();

  void buildInitialTetrahedra();
  bool insidePoint(const tTetrahedron& record, const Wm4::Vector3<float>& point,
                   double tolerance) const;
  /// The record whose circumsphere holds point i (a walk, then a scan),
  /// or kNoLink.
  std::uint32_t locate(std::uint32_t point, std::uint32_t start) const;
  void growCavity(std::uint32_t located, std::uint32_t point);
  void saveDiagnosticMesh(std::uint32_t point);
  void buildStar(std::uint32_t point);
  /// The other boundary face on the edge of face `face` of `record` that
  /// leaves out vertex `apart` (the edge is the face's two other vertices),
  /// found by turning through the cavity; its opposite vertex in `opposite`.
  bool turnAroundEdge(tFace from, unsigned apart, tFace& found, unsigned& opposite) const;
  void linkStar(std::uint32_t record, unsigned face, std::uint32_t neighbour,
                unsigned neighbourFace) const;

  std::unique_lock<std::mutex> mLock;
  std::vector<Wm4::Vector3<float>> mPoints;
  std::unique_ptr<qzTetrahedronStore> mStore;
  std::vector<tCavityEntry> mCavity;
  std::vector<std::uint32_t> mStack;
  std::uint32_t mHistogram[5] = {};
  // The new record of each boundary face of each sorted cavity entry.
  std::vector<std::uint32_t> mStarRecords;
  std::vector<std::uint32_t> mReleased;
};

} // namespace qz::meshlib
