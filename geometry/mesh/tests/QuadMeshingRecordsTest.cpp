/*
 * Checks how qzCrossField and qzTriMeshQuadrangulizer behave as objects: their starting values,
 * copies, moves, assignments and what they keep alive. No field or quad mesh is computed; the
 * tests write the private sequences through the access structs and compare them afterwards. A
 * field only borrows its mesh, while a quadrangulizer holds a mesh reference and either borrows
 * its field or shares one through a shared_ptr. The ownership tests watch those two cases with a
 * reference count and a weak_ptr.
 */
#include "MeshProcessingTestMeshes.h"
#include "QuadRecordsTestAccess.h"

#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

using namespace meshtest;

namespace {

using Field = qzCrossFieldTestAccess;
using Quads = qzTriMeshQuadrangulizerTestAccess;

/// Six vertices, four triangles: a 2 x 1 strip of squares.
qz::qzPointer<qz::qzTriMesh> strip() {
  return makeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                  {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}});
}

/// Every member of a field, for comparing whole records.
auto state(qzCrossField& f) {
  // make_tuple copies the sequences, so the result is a snapshot that stays as it was when the
  // field is later changed or moved from. The mesh, notifier and working data are compared as
  // pointers.
  return std::make_tuple(f.getMesh(), Field::notifier(f), Field::workingData(f), Field::vertices(f),
                         Field::triangles(f), Field::curvatureThreshold(f), Field::anisotropyThreshold(f),
                         Field::bases(f), Field::angles(f), Field::singular(f), Field::jumps(f), Field::cut(f));
}

/// A field with every sequence filled as a computation leaves it.
void fill(qzCrossField& f) {
  // The sizes fit the strip: four bases and four angles for its triangles, and nine cut flags for
  // its nine edges.
  Field::bases(f) = {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}};
  // Infinity equals itself, so it can go through the tuple comparison; a NaN would make even an
  // exact copy compare unequal.
  Field::angles(f) = {0.25f, -0.5f, 1.0f, std::numeric_limits<float>::infinity()};
  Field::singular(f) = {1, 4};
  Field::jumps(f) = {1.0f, -2.0f, 0.0f};
  Field::cut(f) = {true, false, false, true, false, false, false, false, true};
}

TEST(CrossFieldRecordTest, NewField) {
  const auto mesh = strip();
  const int references = mesh->GetReferences();
  // Without a mesh the field must still be constructible, with zero counts and empty sequences.
  struct Case {
    const char* name;
    const qz::qzTriMesh* mesh;
    std::uint32_t vertices, triangles;
  } cases[] = {{"six vertices, four triangles", mesh.get(), 6, 4}, {"no mesh", nullptr, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qzCrossField field(c.mesh);
    EXPECT_EQ(field.getMesh(), c.mesh);
    EXPECT_EQ(Field::vertices(field), c.vertices);
    EXPECT_EQ(Field::triangles(field), c.triangles);
    EXPECT_EQ(Field::angles(field), std::vector<float>(c.triangles, 0.0f));
    // Only the number of bases is checked here, not what they hold.
    EXPECT_EQ(Field::bases(field).size(), c.triangles);
    for (std::uint32_t t = 0; t < c.triangles; ++t) EXPECT_EQ(field.getTriangleAngle(t), 0.0f);
    EXPECT_TRUE(field.getSingularVertices().empty());
    EXPECT_TRUE(Field::jumps(field).empty());
    EXPECT_TRUE(field.getCutGraph().empty());
    EXPECT_EQ(Field::curvatureThreshold(field), 3.0f);
    EXPECT_EQ(Field::anisotropyThreshold(field), 0.8f);
    EXPECT_EQ(Field::notifier(field), nullptr);
    EXPECT_EQ(Field::workingData(field), nullptr);
  }
  // The field borrows its mesh without a reference.
  EXPECT_EQ(mesh->GetReferences(), references);
}

TEST(CrossFieldRecordTest, CopiesAndMoves) {
  const auto mesh = strip();
  qz::qzProgressNotifier notifier;
  qzCrossField field(mesh.get());
  // These values differ from the 3.0 and 0.8 a new field starts with, so a copy that fell back to
  // the defaults would be noticed.
  field.setCurvatureConstraintThresholds(2.0f, 0.5f);
  field.setProgressNotifier(&notifier);
  fill(field);
  const auto filled = state(field);

  qzCrossField copy(field);
  EXPECT_EQ(state(copy), filled);
  // Comparing the snapshots would also succeed if the setters had done nothing; the literal values
  // rule that out.
  EXPECT_EQ(Field::curvatureThreshold(copy), 2.0f);
  EXPECT_EQ(Field::anisotropyThreshold(copy), 0.5f);
  EXPECT_EQ(Field::notifier(copy), &notifier);
  EXPECT_EQ(field.getTriangleBasis(1), Wm4::Vector3<float>(0, 1, 0));
  // The target starts with no mesh and zero counts, so whatever it matches afterwards must have
  // come from the assignment.
  qzCrossField assigned(nullptr);
  assigned = field;
  EXPECT_EQ(state(assigned), filled);

  // A move takes the sequences and leaves the source's counts, thresholds
  // and pointers; its cut graph has no element left.
  const auto emptied = [&](qzCrossField& source) {
    EXPECT_TRUE(Field::bases(source).empty());
    EXPECT_TRUE(Field::angles(source).empty());
    EXPECT_TRUE(source.getSingularVertices().empty());
    EXPECT_TRUE(Field::jumps(source).empty());
    EXPECT_EQ(source.getCutGraph().size(), 0u);
    EXPECT_EQ(Field::vertices(source), 6u);
    EXPECT_EQ(Field::triangles(source), 4u);
    EXPECT_EQ(Field::curvatureThreshold(source), 2.0f);
    EXPECT_EQ(Field::anisotropyThreshold(source), 0.5f);
    EXPECT_EQ(source.getMesh(), mesh.get());
    EXPECT_EQ(Field::notifier(source), &notifier);
  };
  qzCrossField moved(std::move(copy));
  EXPECT_EQ(state(moved), filled);
  // Reading the source after the move is deliberate: its state is part of what is being tested.
  emptied(copy);
  qzCrossField moveAssigned(nullptr);
  moveAssigned = std::move(assigned);
  EXPECT_EQ(state(moveAssigned), filled);
  emptied(assigned);
}

TEST(CrossFieldRecordTest, SelfAssignmentChangesNothing) {
  const auto mesh = strip();
  qzCrossField field(mesh.get());
  fill(field);
  const auto filled = state(field);
  qzCrossField& alias = field;
  // Both names mean the same object, so the source is also the target. A move that first cleared
  // the target or emptied the source afterwards would lose the sequences filled above.
  field = alias;
  EXPECT_EQ(state(field), filled);
  field = std::move(alias);
  EXPECT_EQ(state(field), filled);
}

// Follows one computed field through the ways of making and assigning a quadrangulizer. The mesh's
// reference count is compared with its value at the start, so the steps build on each other and
// their order matters.
TEST(QuadrangulizerRecordTest, BuiltOnAComputedField) {
  const auto mesh = strip();
  const int references = mesh->GetReferences();
  qzCrossField field(mesh.get());
  fill(field);
  const auto before = state(field);
  {
    qzTriMeshQuadrangulizer quadrangulizer(&field);
    EXPECT_EQ(mesh->GetReferences(), references + 1);
    EXPECT_EQ(Quads::field(quadrangulizer), &field);
    EXPECT_EQ(Quads::mesh(quadrangulizer), mesh.get());
    EXPECT_EQ(Quads::propertiesMesh(quadrangulizer), mesh.get());
    EXPECT_EQ(Quads::notifier(quadrangulizer), nullptr);
    EXPECT_EQ(Quads::unknowns(quadrangulizer), 0u);
    EXPECT_EQ(Quads::quadSize(quadrangulizer), 0.5f);
    EXPECT_TRUE(Quads::corners(quadrangulizer).empty());
    EXPECT_TRUE(Quads::uv(quadrangulizer).empty());

    // Filled by hand, since nothing is computed here and two empty sequences would compare equal
    // whether or not they were copied.
    Quads::corners(quadrangulizer) = {0, 1, 4, 0, 4, 3};
    Quads::uv(quadrangulizer) = {0.5f, 1.5f};
    qzTriMeshQuadrangulizer copy(quadrangulizer);
    EXPECT_EQ(mesh->GetReferences(), references + 2);
    EXPECT_EQ(Quads::field(copy), &field);
    EXPECT_EQ(Quads::corners(copy), Quads::corners(quadrangulizer));
    EXPECT_EQ(Quads::uv(copy), Quads::uv(quadrangulizer));

    qzTriMeshQuadrangulizer moved(std::move(copy));
    EXPECT_EQ(Quads::field(moved), &field);
    EXPECT_EQ(Quads::corners(moved).size(), 6u);
    EXPECT_TRUE(Quads::corners(copy).empty());
    EXPECT_TRUE(Quads::uv(copy).empty());
    // A moved-from quadrangulizer loses its sequences but keeps its field pointer.
    EXPECT_EQ(Quads::field(copy), &field);

    // A second field on the same mesh makes the change of field pointer visible while the mesh
    // stays the same.
    qzCrossField other(mesh.get());
    qzTriMeshQuadrangulizer assigned(&other);
    assigned = quadrangulizer;
    EXPECT_EQ(Quads::field(assigned), &field);
    EXPECT_EQ(Quads::uv(assigned), Quads::uv(quadrangulizer));
    qzTriMeshQuadrangulizer& alias = assigned;
    // Assigning to itself by copy and then by move must leave the six corners in place.
    assigned = alias;
    assigned = std::move(alias);
    EXPECT_EQ(Quads::corners(assigned), Quads::corners(quadrangulizer));
    assigned = std::move(moved);
    EXPECT_EQ(Quads::uv(assigned), (std::vector<float>{0.5f, 1.5f}));
    EXPECT_TRUE(Quads::uv(moved).empty());
    // Four quadrangulizers are alive: quadrangulizer, copy, moved and assigned. Two of them have
    // been moved from and still count, so a move leaves the source its mesh reference, and the
    // assignments add none.
    EXPECT_EQ(mesh->GetReferences(), references + 4);
  }
  // The block has ended, so the four references must have been given back; a release too many or
  // too few shows here.
  EXPECT_EQ(mesh->GetReferences(), references);
  EXPECT_EQ(state(field), before);
}

// Under the leak sanitizer a field that nothing releases fails the run, and
// one released too early fails the reads that follow.
TEST(QuadrangulizerRecordTest, FieldOwnership) {
  const auto mesh = strip();
  // Allocated with new and deleted at the end by the test, so a quadrangulizer that deleted a
  // borrowed field would break the reads after the block.
  auto* borrowed = new qzCrossField(mesh.get());
  {
    qzTriMeshQuadrangulizer quadrangulizer(borrowed);
    qzTriMeshQuadrangulizer copy(quadrangulizer);
    qzTriMeshQuadrangulizer moved(std::move(copy));
    qzTriMeshQuadrangulizer assigned(borrowed);
    assigned = moved;
  }
  EXPECT_EQ(borrowed->getMesh(), mesh.get());
  EXPECT_EQ(Field::triangles(*borrowed), 4u);

  // A weak_ptr sees whether the field is alive without keeping it so. It is declared outside the
  // block so that it can be asked again after the owners are gone.
  std::weak_ptr<qzCrossField> made;
  {
    auto owner = std::make_unique<qzTriMeshQuadrangulizer>(borrowed);
    auto field = std::make_shared<qzCrossField>(mesh.get());
    // Must come before the move into adopt, which leaves the local shared_ptr empty.
    made = field;
    Quads::adopt(*owner, std::move(field));
    qzTriMeshQuadrangulizer copy(*owner);
    qzTriMeshQuadrangulizer moved(std::move(copy));
    qzTriMeshQuadrangulizer assigned(borrowed);
    assigned = *owner;
    // The first owner goes while others remain: moved and assigned still share the field, so it
    // must not be released yet.
    owner.reset();
    EXPECT_FALSE(made.expired());
    // The moved-from copy still points at the field, which is valid here because the other two
    // keep it alive.
    EXPECT_EQ(Quads::field(copy), made.lock().get());
    EXPECT_EQ(Quads::field(assigned), made.lock().get());
  }
  EXPECT_TRUE(made.expired());
  delete borrowed;
}

// Each way of making one quadrangulizer from another shares a field the
// first one made: it outlives the first and goes with the second.
TEST(QuadrangulizerRecordTest, EveryCopyKeepsAMadeField) {
  using tQuadrangulizer = qzTriMeshQuadrangulizer;
  const auto mesh = strip();
  qzCrossField borrowed(mesh.get());
  // Starts from a quadrangulizer on the borrowed field and assigns the source to it. The forward
  // keeps the kind of argument: q selects copy assignment, std::move(q) move assignment.
  const auto assignedFrom = [&](auto&& source) {
    auto made = std::make_unique<tQuadrangulizer>(&borrowed);
    *made = std::forward<decltype(source)>(source);
    return made;
  };
  const struct {
    const char* name;
    std::function<std::unique_ptr<tQuadrangulizer>(tQuadrangulizer&)> derive;
  } ways[] = {
      {"copy", [](tQuadrangulizer& q) { return std::make_unique<tQuadrangulizer>(q); }},
      {"move", [](tQuadrangulizer& q) { return std::make_unique<tQuadrangulizer>(std::move(q)); }},
      {"copy assignment", [&](tQuadrangulizer& q) { return assignedFrom(q); }},
      {"move assignment", [&](tQuadrangulizer& q) { return assignedFrom(std::move(q)); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    auto first = std::make_unique<tQuadrangulizer>(&borrowed);
    auto field = std::make_shared<qzCrossField>(mesh.get());
    const std::weak_ptr<qzCrossField> made = field;
    Quads::adopt(*first, std::move(field));
    auto second = way.derive(*first);
    first.reset();
    // Ends the whole test at the first way that lets the field go, so the remaining ways are not
    // run.
    ASSERT_FALSE(made.expired());
    EXPECT_EQ(Quads::field(*second), made.lock().get());
    // The lock above was a temporary and is gone by now, so the single count left is that of
    // second. A larger number would mean a share held elsewhere, and the field would outlive the
    // reset below.
    EXPECT_EQ(made.use_count(), 1);
    second.reset();
    EXPECT_TRUE(made.expired());
  }
}

} // namespace
