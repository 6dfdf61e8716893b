// The tetrahedralisation beside CGAL's Delaunay triangulation (a test-only
// package) on the same normalised, jittered points.

#include "DelaunayTestSupport.h"

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

using namespace delaunaytest;

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_3<std::uint32_t, Kernel>;
using DataStructure = CGAL::Triangulation_data_structure_3<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_3<Kernel, DataStructure>;
using tQuadruple = std::array<std::uint32_t, 4>;

// Takes q by value and returns it in ascending order, so two records that name the same four
// vertices in another order give one key: {7, 2, 9, 4} becomes {2, 4, 7, 9}. The orientation is
// lost, which the comparison does not need.
tQuadruple sorted(tQuadruple q) {
  std::sort(q.begin(), q.end());
  return q;
}

TEST(DelaunayCgalTest, RandomPointsGiveTheDelaunayTetrahedra) {
  std::mt19937 random(20270101u);
  std::uniform_real_distribution<float> x(-4.0f, 6.0f), y(1.0f, 3.0f), z(-1.0f, 0.5f);
  std::vector<std::array<float, 3>> positions(2000);
  for (auto& p : positions) p = {x(random), y(random), z(random)};

  // The buffer is a temporary that ends with this statement, so run() relies on the constructor
  // having taken the positions over.
  qzDelaunayTetrahedralizer tetrahedralizer(*makeBuffer(positions));
  testing::internal::CaptureStdout();
  tetrahedralizer.run();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(errorLines(out), 0) << out.substr(0, 2000);
  ASSERT_EQ(storeFault(tetrahedralizer), "none");

  // The reference gets the points as normalised and jittered, not positions, and the cube's eight
  // corners with them. Each carries its index, so that cells can be compared by index.
  const auto& points = tetrahedralizer.getPoints();
  std::vector<std::pair<Kernel::Point_3, std::uint32_t>> input;
  for (std::uint32_t i = 0; i < points.size(); ++i)
    input.emplace_back(Kernel::Point_3(points[i][0], points[i][1], points[i][2]), i);
  const Delaunay reference(input.begin(), input.end());
  // CGAL merges equal points, so a smaller count would mean indices that no reference cell can
  // name.
  ASSERT_EQ(reference.number_of_vertices(), points.size());

  std::set<tQuadruple> ours, theirs;
  const qzTetrahedronStore& store = *tetrahedralizer.getStore();
  for (std::int32_t i = 0; i <= store.getLast(); ++i) {
    const tTetrahedron& record = store.at(std::uint32_t(i));
    ours.insert(sorted({record.vertex(0), record.vertex(1), record.vertex(2), record.vertex(3)}));
  }
  for (const auto cell : reference.finite_cell_handles())
    theirs.insert(sorted({cell->vertex(0)->info(), cell->vertex(1)->info(), cell->vertex(2)->info(),
                          cell->vertex(3)->info()}));
  // The set keeps one of several equal quadruples, and getLast() is the last index, not the count.
  EXPECT_EQ(ours.size(), std::size_t(store.getLast() + 1)) << "a tetrahedron twice";

  // A tetrahedron on one side only must be one of a tie: a fifth point on
  // its circumsphere, to rounding, where either choice holds (the corners
  // of a side of the cube lie on one circle, so a sphere through three of
  // them passes through the fourth).
  std::vector<tQuadruple> different;
  // Both sets iterate in ascending order, as this algorithm requires.
  std::set_symmetric_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                                std::back_inserter(different));
  int unexplained = 0;
  for (const tQuadruple& q : different) {
    // The kernel's constructions are inexact, so the centre is rounded and the test below needs a
    // tolerance. The value named radius is the squared radius, and the tolerance applies to
    // squared distances. The corners of q are passed over, since they lie on the sphere anyway and
    // would explain every difference.
    const Kernel::Point_3 centre = CGAL::circumcenter(input[q[0]].first, input[q[1]].first,
                                                      input[q[2]].first, input[q[3]].first);
    const double radius = CGAL::squared_distance(centre, input[q[0]].first);
    bool near = false;
    for (std::uint32_t i = 0; i < points.size() && !near; ++i)
      if (std::find(q.begin(), q.end(), i) == q.end() &&
          std::abs(CGAL::squared_distance(centre, input[i].first) - radius) < 1e-12)
        near = true;
    if (!near) ++unexplained;
  }
  EXPECT_EQ(unexplained, 0) << different.size() << " tetrahedra differ of " << ours.size()
                            << " and " << theirs.size();
  std::printf("%zu of %zu tetrahedra differ from the reference's %zu, all ties\n",
              different.size(), ours.size(), theirs.size());
}

} // namespace
