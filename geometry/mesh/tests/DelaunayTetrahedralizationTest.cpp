/*
 * Checks the tetrahedralisation from single steps on hand-made records (sphere fit, store
 * verification) up to whole calls with odd input, several threads and no folder to write to.
 * Messages are judged by capturing the standard output, finished stores by storeFault, saved
 * meshes by reading them back. The file counter, the diagnostic folder and the random sequence
 * belong to the process, so a test that needs their starting values runs its body through
 * expectInFreshProcess, and the others compare the folder before and after a call.
 */
#include "DelaunayTestSupport.h"

#include <qzMeshLib/qzDelaunayTetrahedralization.h>

#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <thread>

namespace {

using namespace delaunaytest;

// The diagnostic meshes are saved through the scene graph's I/O manager;
// their folder goes when the program ends.
class DelaunayEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
  }
  // Undoes SetUp in reverse order, the scene graph before the system, once the folder is gone.
  void TearDown() override {
    removeDiagnosticFolder();
    qz::terminateQzSceneGraph();
    qz::terminateQzSystem();
  }
  // Static, so that a body in a fresh process can call it too: std::exit there skips TearDown. An
  // empty name means there is nothing to remove, and the error_code overload keeps a failed
  // removal from throwing.
  static void removeDiagnosticFolder() {
    const std::string folder = qzDelaunayTetrahedralizer::GetDiagnosticFolder();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

// The initialiser registers the environment before main runs the tests. GoogleTest takes ownership
// and deletes the object.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new DelaunayEnvironment);

// The numbers N of the files tetraN.obj in the diagnostic folder.
std::set<std::uint64_t> savedNumbers() {
  std::set<std::uint64_t> numbers;
  const std::string folder = qzDelaunayTetrahedralizer::GetDiagnosticFolder();
  std::error_code ignored;
  if (folder.empty()) return numbers;
  // With the error_code overload a folder that cannot be opened gives an empty range, not an
  // exception.
  for (const auto& file : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = file.path().filename().string();
    // The prefix and the suffix take 5 + 4 = 9 characters, so a longer name has something between
    // them: "tetra12.obj" has 11, and substr(5, 2) is "12". The numbers are kept as integers so
    // that 10 sorts after 9.
    if (name.rfind("tetra", 0) == 0 && name.size() > 9 && name.ends_with(".obj"))
      numbers.insert(std::stoull(name.substr(5, name.size() - 9)));
  }
  return numbers;
}

// Runs body in a fresh copy of the test program (the thread-safe death-test
// style starts one), where the file counter, the folder and the random
// sequence start anew; body writes its summary to the standard error and
// exits with 0.
void expectInFreshProcess(void (*body)(), const char* summary) {
  // GoogleTest restores its flags after each test, so the style is set on each use.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The summary is a regular expression searched for in the child's standard error, so other text
  // around it does no harm. A wrong exit code fails the test as well.
  EXPECT_EXIT(body(), testing::ExitedWithCode(0), summary);
}

// One tetrahedron with its expected circumsphere. The lines are the whole expected output, so an
// empty list demands silence.
struct SphereCase {
  const char* name;
  std::vector<Wm4::Vector3<float>> vertices;
  double centre[3];
  double squaredRadius;
  std::vector<std::string> lines;
};

TEST(DelaunayTetrahedralizationTest, CircumsphereFitsAndWarnings) {
  const float h = 0.005f;  // a regular tetrahedron of edge 0.01 * sqrt(2)
  const float tilt = 0.3f; // the plane z = tilt * x
  // The cases lie on both sides of the radius warning: the cube corner of edge 0.02 has radius
  // sqrt(0.0003), about 0.0173, and stays silent, while the tetrahedron made from h has sqrt(3) *
  // 0.005, about 0.0087, and is warned about.
  const SphereCase cases[] = {
      {"regular, off the origin",
       {{1.3f, 0.8f, 1.1f}, {1.3f, -1.2f, -0.9f}, {-0.7f, 0.8f, -0.9f}, {-0.7f, -1.2f, 1.1f}},
       {0.3, -0.2, 0.1},
       3.0,
       {}},
      {"corner of a cube, centre away from the centroid",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       {0.5, 0.5, 0.5},
       0.75,
       {}},
      {"small corner of a cube: still its own sphere",
       {{0, 0, 0}, {0.02f, 0, 0}, {0, 0.02f, 0}, {0, 0, 0.02f}},
       {0.01, 0.01, 0.01},
       0.0003,
       {}},
      {"four coplanar points: the circle in their plane",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
       {0.5, 0.5, 0.0},
       0.5,
       {"warning: degenerate"}},
      {"four points of a tilted plane",
       {{0, 0, 0}, {1, 0, tilt}, {0, 1, 0}, {1, 1, tilt}},
       {0.5, 0.5, 0.5 * double(tilt)},
       (2.0 + double(tilt) * double(tilt)) / 4.0,
       {"warning: degenerate"}},
      {"tiny",
       {{h, h, h}, {h, -h, -h}, {-h, h, -h}, {-h, -h, h}},
       {0.0, 0.0, 0.0},
       3.0 * double(h) * double(h),
       {"warning: radius"}},
      {"tiny, away from the origin as dense points are",
       {{0.401f, 0.401f, 0.401f},
        {0.401f, 0.399f, 0.399f},
        {0.399f, 0.401f, 0.399f},
        {0.399f, 0.399f, 0.401f}},
       {0.4, 0.4, 0.4},
       3e-6,
       {"warning: radius"}},
  };
  for (const SphereCase& c : cases) {
    SCOPED_TRACE(c.name);
    tTetrahedron record{};
    for (int k = 0; k < 4; ++k) record.mVertex[k] = std::uint32_t(k);
    // Set beforehand, so that the check below shows that ComputeCircumsphere clears the mark.
    record.setMark();
    testing::internal::CaptureStdout();
    qzDelaunayTetrahedralizer::ComputeCircumsphere(record, c.vertices);
    EXPECT_EQ(linesOf(testing::internal::GetCapturedStdout()), c.lines);
    EXPECT_FALSE(record.isMarked());
    double centreSquared = 0.0;
    for (int a = 0; a < 3; ++a) {
      // The sphere is stored as the coefficients of x*x + y*y + z*z + a*x + b*y + c*z + d = 0, so
      // a is -2 times the centre's x and d is the centre's squared length less the squared radius.
      // The unit cube corner, with centre (0.5, 0.5, 0.5) and 0.75, gives -1, -1, -1 and 0. The
      // tolerance is wide because the vertices are decimals rounded to float.
      EXPECT_NEAR(record.mSphere[a], -2.0 * c.centre[a], 1e-5);
      centreSquared += c.centre[a] * c.centre[a];
    }
    EXPECT_NEAR(record.mSphere[3], centreSquared - c.squaredRadius, 1e-5);
    // The points lie on the sphere as stored, to rounding: the cavity mark
    // costs q no precision.
    for (const Wm4::Vector3<float>& v : c.vertices) {
      const double x = v[0], y = v[1], z = v[2];
      EXPECT_NEAR(x * x + y * y + z * z + record.mSphere[0] * x + record.mSphere[1] * y +
                      record.mSphere[2] * z + record.mSphere[3],
                  0.0, 1e-12);
    }
  }
}

// Two tetrahedra sharing the face {1, 2, 3}: face 0 of the first, face 3
// of the second.
TEST(DelaunayTetrahedralizationTest, VerificationNamesEachFault) {
  const std::vector<Wm4::Vector3<float>> points = {
      {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  // Face k lies opposite vertex k, and MakeLink takes the record, then the face. In the "another
  // face" case the links answer each other, but face 0 of the second is {2, 3, 4}, which shares
  // only two vertices with {1, 2, 3}, so each side reports it. Swapping 1 and 2 in the last case
  // keeps the shared face and turns only the orientation.
  struct Case {
    const char* name;
    std::array<std::uint32_t, 4> second;
    std::uint32_t firstLink, secondLink;
    std::vector<std::string> lines;
  } cases[] = {
      {"sound", {1, 2, 3, 4}, tTetrahedron::MakeLink(1, 3), tTetrahedron::MakeLink(0, 0), {}},
      {"link not answered",
       {1, 2, 3, 4},
       tTetrahedron::MakeLink(1, 3),
       tTetrahedron::kNoLink,
       {"error: incorrect neighbour"}},
      {"link past the end",
       {1, 2, 3, 4},
       tTetrahedron::MakeLink(7, 3),
       tTetrahedron::kNoLink,
       {"error: incorrect neighbour"}},
      {"answered across another face",
       {1, 2, 3, 4},
       tTetrahedron::MakeLink(1, 0),
       tTetrahedron::MakeLink(0, 0),
       {"error: incorrect connexity", "error: incorrect connexity"}},
      {"turned inside out",
       {2, 1, 3, 4},
       tTetrahedron::MakeLink(1, 3),
       tTetrahedron::MakeLink(0, 0),
       {"error: non positive tetrahedron"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qzTetrahedronStore store(2);
    // The reference first is held across the second append(), so this relies on append() leaving
    // earlier records where they are.
    tTetrahedron &first = store.at(store.append()), &second = store.at(store.append());
    for (int k = 0; k < 4; ++k) {
      first.mVertex[k] = std::uint32_t(k);
      second.mVertex[k] = c.second[std::size_t(k)];
      // Every other face counts as a hull face, which leaves the two links under test as the only
      // ones.
      first.mLink[k] = second.mLink[k] = tTetrahedron::kNoLink;
    }
    first.mLink[0] = c.firstLink;
    // The answer goes into the face that firstLink names, which is face 0 in the "another face"
    // case and face 3 in the others.
    second.mLink[tTetrahedron::LinkFace(c.firstLink)] = c.secondLink;
    testing::internal::CaptureStdout();
    qzDelaunayTetrahedralizer::VerifyStore(store, points);
    EXPECT_EQ(linesOf(testing::internal::GetCapturedStdout()), c.lines);
  }
}

// The tetrahedra as they stand, the first point's file and the folder line,
// in a process of their own: the file counter starts there.
void insertOnePointInAFreshProcess() {
  testing::internal::CaptureStdout();
  // A lone point ends up at the cube's centre plus its jitter, whatever its coordinates. It
  // becomes point 8, after the eight corners.
  qzDelaunayTetrahedralizer tetrahedralizer(*makeBuffer({{3.0f, -2.0f, 7.0f}}));
  tetrahedralizer.run();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string folder = qzDelaunayTetrahedralizer::GetDiagnosticFolder();
  std::ostringstream summary;
  summary << "tetrahedra " << tetrahedralizer.getStore()->getLast() + 1 << ", faults "
          << storeFault(tetrahedralizer) << ", error lines " << errorLines(out) << ", folder lines "
          << std::count(out.begin(), out.end(), '\n') << " "
          << (out.find(folder) != std::string::npos) << ", files";
  for (std::uint64_t number : savedNumbers()) summary << " " << number;
  const ObjMesh mesh = readObj(folder + "/tetra0.obj");
  const auto& points = tetrahedralizer.getPoints();
  int corners = 0, hull = 0;
  for (std::size_t i = 0; i < mesh.mPoints.size() && i < 8; ++i)
    if (std::abs(mesh.mPoints[i][0] - points[i][0]) + std::abs(mesh.mPoints[i][1] - points[i][1]) +
            std::abs(mesh.mPoints[i][2] - points[i][2]) <
        1e-6f)
      ++corners;
  // A hull triangle lies in a side of the cube and faces away from it.
  std::set<std::array<int, 3>> distinct;
  for (const auto& t : mesh.mTriangles) {
    // Triangles with a vertex that is no cube corner are left out of the counts below, which also
    // keeps the lookups in points in range.
    if (t[0] < 0 || t[1] < 0 || t[2] < 0 || t[0] >= 8 || t[1] >= 8 || t[2] >= 8) continue;
    // Sorted, so that a triangle written twice with another first corner or turn counts once.
    std::array<int, 3> sorted = t;
    std::sort(sorted.begin(), sorted.end());
    distinct.insert(sorted);
    const Wm4::Vector3<float> a = points[std::size_t(t[0])], b = points[std::size_t(t[1])],
                              c = points[std::size_t(t[2])];
    // The origin is inside the cube, so a side at a negative coordinate needs a normal with a
    // negative component on that axis, and the product is positive on every side when the triangle
    // faces outwards.
    const Wm4::Vector3<float> normal = (b - a).Cross(c - a);
    for (int axis = 0; axis < 3; ++axis)
      if (a[axis] == b[axis] && b[axis] == c[axis] && normal[axis] * a[axis] > 0.0f) ++hull;
  }
  summary << ", points " << mesh.mPoints.size() << " corners " << corners << ", triangles "
          << mesh.mTriangles.size() << " distinct " << distinct.size() << " outward hull " << hull;
  // Done by hand after the last read, because std::exit below never reaches the environment's
  // TearDown.
  DelaunayEnvironment::removeDiagnosticFolder();
  std::fprintf(stderr, "%s\n", summary.str().c_str());
  std::exit(0);
}

// Each of the cube's six sides has two hull triangles, and joining all 12 to the new point gives
// 12 tetrahedra. The file holds the state before the insertion: 8 points and the 12 triangles of
// the cavity.
TEST(DelaunayTetrahedralizationTest, OnePointStarsTheWholeCube) {
  expectInFreshProcess(
      insertOnePointInAFreshProcess,
      "tetrahedra 12, faults none, error lines 0, folder lines 1 1, files 0, points 8 corners 8, "
      "triangles 12 distinct 12 outward hull 12");
}

// The draws of the library's sequence from the start of a process.
std::vector<float> expectedJitter(std::size_t count) {
  std::vector<float> jitter;
  std::uint32_t state = 14973945u;
  for (std::size_t i = 0; i < count; ++i) {
    // Unsigned arithmetic wraps at 32 bits, which the sequence depends on.
    state = state * 214013u + 2531011u;
    // A draw has 15 bits: 0 gives -0.005 and 32767 gives 0.005. The results are compared exactly,
    // so the order of these float operations matters.
    jitter.push_back((float((state >> 16) & 0x7FFFu) / 32767.0f - 0.5f) * 0.01f);
  }
  return jitter;
}

void jitterTwiceInAFreshProcess() {
  // A unit box: the positions stay as they are, less the centre 0.5.
  const std::vector<std::array<float, 3>> positions = {
      {0, 0, 0}, {1, 1, 1}, {0.25f, 0.5f, 0.75f}, {1, 0, 0.5f}};
  const qz::qzPointer<qz::qzVertexBuffer> buffer = makeBuffer(positions);
  // Two calls of four points with three draws each make 24.
  const std::vector<float> draws = expectedJitter(24);
  int mismatches = 0;
  for (int call = 0; call < 2; ++call) {
    // The constructor alone draws the jitter; run() is not needed and no file is saved.
    const qzDelaunayTetrahedralizer tetrahedralizer(*buffer);
    for (std::size_t j = 0; j < positions.size(); ++j) {
      // For the second call (1) and point 2 this is 12 + 6 = 18: z takes draw 18, y draw 19 and x
      // draw 20.
      const std::size_t first = std::size_t(call) * 12 + 3 * j; // z, then y, then x
      const float expected[3] = {(positions[j][0] - 0.5f) + draws[first + 2],
                                 (positions[j][1] - 0.5f) + draws[first + 1],
                                 (positions[j][2] - 0.5f) + draws[first]};
      for (int a = 0; a < 3; ++a)
        if (tetrahedralizer.getPoints()[8 + j][a] != expected[a]) ++mismatches;
    }
  }
  std::fprintf(stderr, "mismatches %d\n", mismatches);
  std::exit(0);
}

TEST(DelaunayTetrahedralizationTest, JitterDrawsZYXAndASecondCallContinuesTheSequence) {
  expectInFreshProcess(jitterTwiceInAFreshProcess, "mismatches 0");
}

TEST(DelaunayTetrahedralizationTest, OneFilePerPointNumberedOnAcrossCalls) {
  const qz::qzPointer<qz::qzVertexBuffer> buffer =
      makeBuffer({{0, 0, 0}, {1, 0.2f, 0}, {0.3f, 1, 0.1f}, {0.4f, 0.3f, 1}});
  // Earlier tests in the same process may have saved files, so the new ones are found by
  // difference and their numbers compared with the first one added.
  std::set<std::uint64_t> before = savedNumbers();
  std::vector<std::uint64_t> added[2];
  for (auto& numbers : added) {
    testing::internal::CaptureStdout();
    qz::ComputeDelaunayTetrahedralization(*buffer);
    EXPECT_EQ(errorLines(testing::internal::GetCapturedStdout()), 0);
    const std::set<std::uint64_t> after = savedNumbers();
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(numbers));
    before = after;
  }
  ASSERT_EQ(added[0].size(), 4u);
  ASSERT_EQ(added[1].size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // If the first call starts at n, it saves n to n + 3 and the second n + 4 to n + 7.
    EXPECT_EQ(added[0][i], added[0][0] + i);
    EXPECT_EQ(added[1][i], added[0][0] + 4 + i);
  }
  // The last file of a call holds the points before the last one and the
  // cavity it replaced: a closed surface, every edge on two triangles.
  const ObjMesh last = readObj(qzDelaunayTetrahedralizer::GetDiagnosticFolder() + "/tetra" +
                               std::to_string(added[1][3]) + ".obj");
  // The smallest closed surface of triangles is a tetrahedron's, with four.
  EXPECT_GE(last.mTriangles.size(), 4u);
  // Counts directed edges: a triangle adds (t0, t1), (t1, t2) and (t2, t0). Where two triangles
  // meet and are turned alike, they run along the edge in opposite directions, so each direction
  // occurs once and its reverse must exist.
  std::map<std::pair<int, int>, int> edges;
  for (const auto& t : last.mTriangles)
    for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
  for (const auto& [edge, count] : edges) {
    EXPECT_EQ(count, 1) << "edge " << edge.first << " " << edge.second
                        << " turned the same way twice";
    EXPECT_EQ(edges.count({edge.second, edge.first}), 1u)
        << "edge " << edge.first << " " << edge.second << " open";
  }
}

TEST(DelaunayTetrahedralizationTest, CoincidentPointsAreBothInserted) {
  // Equal positions give a box without extent, so scaling by its size needs care, and only the
  // jitter separates the two points.
  qzDelaunayTetrahedralizer tetrahedralizer(*makeBuffer({{5, 5, 5}, {5, 5, 5}}));
  testing::internal::CaptureStdout();
  tetrahedralizer.run();
  EXPECT_EQ(errorLines(testing::internal::GetCapturedStdout()), 0);
  EXPECT_EQ(storeFault(tetrahedralizer), "none");
  const auto& points = tetrahedralizer.getPoints();
  EXPECT_NE((points[8] - points[9]).Length(), 0.0f);
  // The jitter is at most 0.005 on each axis, so the length is at most 0.005 * sqrt(3), about
  // 0.0087. A NaN fails this comparison too.
  EXPECT_LT(points[8].Length(), 0.01f) << "a lone place stays at the centre, not NaN";
  // A point that had been skipped would be in no record, so both indices must turn up here.
  std::set<std::uint32_t> used;
  for (std::int32_t i = 0; i <= tetrahedralizer.getStore()->getLast(); ++i)
    for (int k = 0; k < 4; ++k)
      used.insert(tetrahedralizer.getStore()->at(std::uint32_t(i)).vertex(k));
  EXPECT_TRUE(used.count(8) && used.count(9));
}

// No circumsphere holds a point that is not finite: the walk gives up,
// the scan finds nothing, and the point is left out; the box that scales
// the others is theirs alone.
TEST(DelaunayTetrahedralizationTest, PointThatNoSphereHoldsIsSkipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct Case {
    const char* name;
    std::array<float, 3> odd;
  } cases[] = {{"not a number", {nan, 0, 0}}, {"infinite", {0, inf, 0}}, {"both", {-inf, 0, nan}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The odd point is second in the buffer, hence point 9 in the message, and it has a sound
    // point on either side: the insertion must go on after it.
    qzDelaunayTetrahedralizer tetrahedralizer(*makeBuffer({{0, 0, 0}, c.odd, {1, 1, 1}}));
    testing::internal::CaptureStdout();
    tetrahedralizer.run();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines = linesOf(out);
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "error: point 9 skipped, no circumsphere holds it"),
        1);
    EXPECT_EQ(errorLines(out), 1) << out;
    EXPECT_EQ(storeFault(tetrahedralizer), "none");
    // The unit box's corners at -0.5 and 0.5, give or take the jitter.
    const auto& points = tetrahedralizer.getPoints();
    // The jitter reaches 0.005, and the rest of the 0.006 leaves room for rounding.
    EXPECT_NEAR(points[8][1], -0.5f, 0.006f);
    EXPECT_NEAR(points[10][1], 0.5f, 0.006f);
  }
}

// Calls from several threads take turns: each one's files are numbered
// one after the other and none sees another's tetrahedra.
TEST(DelaunayTetrahedralizationTest, CallsFromSeveralThreadsTakeTurns) {
  // A small grid with repeats: points 1 and 21 are both (1, 0, 0.3), so the threads also meet
  // coincident points.
  std::vector<std::array<float, 3>> positions;
  for (int i = 0; i < 40; ++i)
    positions.push_back({float(i % 4), float((i / 4) % 5) * 0.7f, float(i * i % 11) * 0.3f});
  const qz::qzPointer<qz::qzVertexBuffer> buffer = makeBuffer(positions);
  const std::set<std::uint64_t> before = savedNumbers();
  // The capture covers the whole process, so it starts before the first thread and ends after the
  // last join.
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  // The threads share one buffer, which outlives them because they are joined below.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&buffer] { qz::ComputeDelaunayTetrahedralization(*buffer); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(errorLines(testing::internal::GetCapturedStdout()), 0);
  std::vector<std::uint64_t> added;
  const std::set<std::uint64_t> after = savedNumbers();
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(added));
  ASSERT_EQ(added.size(), 4 * positions.size());
  // The difference is in ascending order, so the last number less the first, plus one, equals the
  // 160 files only when none is missing between them.
  EXPECT_EQ(added.back() - added.front() + 1, added.size());
}

// Neither an empty buffer nor one whose indices would not fit is read.
TEST(DelaunayTetrahedralizationTest, EmptyOrTooLargeBufferIsNotTetrahedralised) {
  // The limit is 2^28 - 8 = 268435448, which leaves eight indices for the cube's corners.
  struct Case {
    const char* name;
    int vertices;
    std::string out;
  } cases[] = {
      {"empty", 0, ""},
      {"too many for 28-bit indices", int(qzDelaunayTetrahedralizer::kMaxVertices) + 1,
       "error: 268435449 vertices cannot be tetrahedralised, at most 268435448 can\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<std::uint64_t> before = savedNumbers();
    // One vertex of storage: the count alone is looked at before anything
    // is read.
    const qz::qzPointer<qz::qzVertexBuffer> buffer = makeBuffer({{1, 2, 3}});
    buffer->SetVertexQuantity(c.vertices);
    testing::internal::CaptureStdout();
    qz::ComputeDelaunayTetrahedralization(*buffer);
    {
      qzDelaunayTetrahedralizer tetrahedralizer(*buffer);
      tetrahedralizer.run();
      EXPECT_EQ(tetrahedralizer.getStore(), nullptr);
      EXPECT_TRUE(tetrahedralizer.getPoints().empty());
    }
    // The text is expected twice, once from the free function and once from the class used
    // directly.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out + c.out);
    // The count matches the storage again before the buffer is destroyed.
    buffer->SetVertexQuantity(1);
    EXPECT_EQ(savedNumbers(), before);
  }
}

// A folder that cannot be made is said once; the insertion goes on.
void insertWithoutAFolder() {
  ::setenv("TMPDIR", "/nonexistent-folder", 1);
  testing::internal::CaptureStdout();
  // Two points mean two attempts to save a mesh, so a message given for each file would show up
  // twice.
  qzDelaunayTetrahedralizer tetrahedralizer(*makeBuffer({{0, 0, 0}, {1, 1, 1}}));
  tetrahedralizer.run();
  const std::string out = testing::internal::GetCapturedStdout();
  std::fprintf(stderr, "%s, faults %s\n", out.c_str(), storeFault(tetrahedralizer).c_str());
  std::exit(0);
}

// The pattern starts at the beginning of the output and goes straight from the message's line end
// to the summary, so a second message would not match.
TEST(DelaunayTetrahedralizationTest, FolderThatCannotBeMadeIsSaidOnce) {
  expectInFreshProcess(
      insertWithoutAFolder,
      "^tetrahedralisation meshes not saved: cannot make a folder in /nonexistent-folder: "
      "No such file or directory\n, faults none");
}

} // namespace
