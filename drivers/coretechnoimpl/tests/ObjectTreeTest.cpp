// The object tree of the Root fixture as the kit gives it, for the STEP file
// and for its IGES copy.

#include "ImplementationFixture.h"

#include <qzCoreTechno/qzFaceInfo.h>

#include <cstring>

namespace {

using qzcttest::ImplementationFixture;
using ObjectTreeTest = ImplementationFixture;

// Runs the same checks on both files; the unload at the end of each pass lets the IGES copy start
// without the STEP model. The object kinds expected here are 6 for the assembly, 2 for an
// instance, 5 for a part and 1 for a body.
TEST_F(ObjectTreeTest, RootAssemblyPlacesTwoBracketsAndOnePin) {
  for (const std::string& file : {mRootStep, mRootIges}) {
    SCOPED_TRACE(file);
    const std::uint64_t root = load(file);
    ASSERT_NE(root, 0u);
    EXPECT_EQ(mKit->getObjectKind(root), 6);
    EXPECT_TRUE(mKit->isAssembly(root));
    EXPECT_EQ(name(root), "Root");
    EXPECT_DOUBLE_EQ(mKit->askUnit(), 0.001);

    const std::vector<std::uint64_t> instances = drain(mKit->askComponentChildren(root));
    ASSERT_EQ(instances.size(), 3u);
    std::uint64_t children[3] = {};
    // An instance is an object of its own with its own id; askInstanceChild leads from it to the
    // component it places.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(mKit->getObjectKind(instances[i]), 2);
      ASSERT_TRUE(mKit->askInstanceChild(instances[i], children[i]));
    }
    // The instance's name adds a number to the part's name, which stays plain "Bracket" below.
    EXPECT_EQ(name(instances[1]), "Bracket:2");
    EXPECT_EQ(name(instances[2]), "Pin:1");
    // Both brackets place one part.
    EXPECT_EQ(children[0], children[1]);
    EXPECT_NE(children[0], children[2]);
    EXPECT_EQ(mKit->getObjectKind(children[0]), 5);
    EXPECT_TRUE(mKit->isPart(children[0]));
    EXPECT_EQ(name(children[0]), "Bracket");
    EXPECT_EQ(name(children[2]), "Pin");

    double matrix[16];
    ASSERT_TRUE(mKit->askInstanceMatrix(instances[1], matrix));
    // The second bracket is moved by (100, 0, 0) without rotation or scale, so the diagonal stays
    // 1.
    EXPECT_EQ(matrix[12], 100);
    EXPECT_EQ(matrix[13], 0);
    EXPECT_EQ(matrix[14], 0);
    EXPECT_EQ(matrix[0], 1);
    EXPECT_EQ(matrix[15], 1);
    ASSERT_TRUE(mKit->askInstanceTranslation(instances[2], matrix));
    EXPECT_EQ(matrix[12], 50);
    EXPECT_EQ(matrix[13], 50);
    ASSERT_TRUE(mKit->askInstanceScale(instances[2], matrix));
    EXPECT_EQ(matrix[0], 1);
    // The array still held 50 here from the translation call, so 0 shows that askInstanceScale
    // writes the whole matrix and leaves the placement out.
    EXPECT_EQ(matrix[12], 0);

    // Red reaches the bracket's body in both files, its part in the STEP file.
    const std::vector<std::uint64_t> bodies = drain(mKit->askComponentChildren(children[0]));
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(mKit->getObjectKind(bodies[0]), 1);
    std::uint8_t rgb[3] = {};
    ASSERT_TRUE(mKit->askColor(bodies[0], rgb));
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);
    if (file == mRootStep) {
      ASSERT_TRUE(mKit->askColor(children[0], rgb));
      EXPECT_EQ(rgb[0], 255);
      EXPECT_EQ(rgb[1], 0);
    }
    // Starts at -1 so that the 0 expected below can only come from the call.
    int materialId = -1;
    std::uint32_t colorId = 0;
    ASSERT_TRUE(mKit->askMaterialAndColor(bodies[0], materialId, colorId));
    EXPECT_EQ(materialId, 0);
    float color[3] = {};
    // The colour id is an index into the kit's colour table, whose entries are floats from 0 to 1:
    // the byte 255 above reads 1.0 here.
    ASSERT_TRUE(mKit->askIndexedColor(static_cast<int>(colorId), color));
    EXPECT_FLOAT_EQ(color[0], 1.f);
    // The pin has no such answer, and the refused call still sets both outputs to 0 instead of
    // leaving the bracket's values in them.
    EXPECT_FALSE(mKit->askMaterialAndColor(children[2], materialId, colorId));
    EXPECT_EQ(materialId, 0);
    EXPECT_EQ(colorId, 0u);

    std::uint32_t faces = 0, components = 0, placed = 0;
    ASSERT_TRUE(mKit->askObjectCounts(faces, components, placed));
    // Faces count once per part and not per placement: 6 for the box and 3 for the cylinder give
    // 9, where counting both brackets would give 15.
    EXPECT_EQ(faces, 9u); // a box and a cylinder
    EXPECT_EQ(components, 3u);
    EXPECT_EQ(placed, 3u);
    EXPECT_TRUE(mKit->isShown(root));
    mKit->unloadModel();
  }
}

TEST_F(ObjectTreeTest, FaceTessellationIsFloatWithValidThirtyTwoBitIndices) {
  const std::uint64_t root = load(mRootStep);
  std::uint64_t pin = 0;
  const std::vector<std::uint64_t> instances = drain(mKit->askComponentChildren(root));
  // Instance 2 is "Pin:1", the cylinder: its side and two end caps make the three faces expected
  // below.
  ASSERT_TRUE(mKit->askInstanceChild(instances[2], pin));
  const std::vector<std::uint64_t> bodies = drain(mKit->askComponentChildren(pin));
  ASSERT_EQ(bodies.size(), 1u);
  const std::vector<std::uint64_t> faces = drain(mKit->askBodyFaces(bodies[0]));
  ASSERT_EQ(faces.size(), 3u);
  for (std::uint64_t face : faces) {
    qzCt::qzFaceInfo info;
    // The face id is the input; the call fills in the rest of the structure.
    info.mFaceId = face;
    ASSERT_TRUE(mKit->askFaceTesselation(info));
    // These type codes go with the casts below, which read normals as float and indices as 32-bit
    // unsigned. Another code would make those casts wrong.
    EXPECT_EQ(info.mVertexType, 9);
    EXPECT_EQ(info.mNormalType, 9);
    EXPECT_EQ(info.mIndexType, 5);
    EXPECT_EQ(info.mKitType2, 0);
    ASSERT_GT(info.mVertexCount, 2u);
    EXPECT_EQ(info.mNormalCount, info.mVertexCount);
    ASSERT_GT(info.mIndexCount, 0u);
    EXPECT_EQ(info.mIndexCount % 3, 0u);
    const auto* indices = static_cast<const std::uint32_t*>(info.mIndices);
    // An index at or above the vertex count would send a reader past the end of the arrays, so the
    // first one stops the test.
    for (std::uint32_t i = 0; i < info.mIndexCount; ++i) ASSERT_LT(indices[i], info.mVertexCount);
    const auto* normals = static_cast<const float*>(info.mNormals);
    for (std::uint32_t v = 0; v < info.mVertexCount; ++v) {
      // This is the squared length, which is 1 for a unit normal just as the length is, so no root
      // is needed.
      const float length = normals[3 * v] * normals[3 * v] +
                           normals[3 * v + 1] * normals[3 * v + 1] +
                           normals[3 * v + 2] * normals[3 * v + 2];
      EXPECT_NEAR(length, 1.f, 1e-4f);
    }
    // The same arrays until the face is cleaned.
    qzCt::qzFaceInfo again;
    again.mFaceId = face;
    ASSERT_TRUE(mKit->askFaceTesselation(again));
    // Equal pointers, not just equal contents: a second request hands out the arrays already made.
    EXPECT_EQ(again.mVertices, info.mVertices);
    EXPECT_TRUE(mKit->cleanFaceTesselation(face));
  }
  // A finer setting gives more triangles on the cylinder.
  double sag, length, angle;
  bool quality;
  int t1, t2, t3;
  // Reads the current settings first, so that the change below alters only the sag and the angle
  // and passes the rest back.
  ASSERT_TRUE(mKit->askTesselationParameters(sag, length, angle, quality, t1, t2, t3));
  EXPECT_EQ(t1, 9);
  EXPECT_EQ(t3, 5);
  qzCt::qzFaceInfo coarse;
  coarse.mFaceId = faces[0];
  ASSERT_TRUE(mKit->askFaceTesselation(coarse));
  // The count is copied out before the face is cleaned, since the face's arrays last only until
  // then.
  const std::uint32_t coarseCount = coarse.mIndexCount;
  // A face keeps its arrays until cleaned; without this step the next request could hand back the
  // coarse ones.
  ASSERT_TRUE(mKit->cleanFaceTesselation(faces[0]));
  ASSERT_TRUE(mKit->changeTesselationParameters(sag / 20, length, angle / 4, quality, 9, 9, t3));
  qzCt::qzFaceInfo fine;
  fine.mFaceId = faces[0];
  ASSERT_TRUE(mKit->askFaceTesselation(fine));
  EXPECT_GT(fine.mIndexCount, coarseCount);
  // Settings the stand-in cannot honour are refused.
  EXPECT_FALSE(mKit->changeTesselationParameters(0, length, angle, quality, 9, 9, t3));
  // Same call as the accepted one but for the first type code, 10 instead of 9.
  EXPECT_FALSE(mKit->changeTesselationParameters(sag, length, angle, quality, 10, 9, t3));
}

// Handles count up from 1, which leaves 0 free to mean "no list".
TEST_F(ObjectTreeTest, ListsReuseTheLowestFreeHandle) {
  const std::uint64_t root = load(mRootStep);
  const std::uint32_t first = mKit->askComponentChildren(root);
  const std::uint32_t second = mKit->askComponentChildren(root);
  const std::uint32_t third = mKit->askComponentChildren(root);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(third, 3u);
  mKit->releaseList(second);
  // Lists 1 and 3 are still open, so the freed 2 comes back before 4 is used.
  EXPECT_EQ(mKit->askComponentChildren(root), 2u);
  // A failing list query gives its entry back at once.
  EXPECT_EQ(mKit->askBodyFaces(root), 0u);
  EXPECT_EQ(mKit->askComponentChildren(root), 4u);

  EXPECT_EQ(mKit->nextListItem(0), 0u);
  EXPECT_EQ(mKit->nextListItem(99), 0u);
  // The root has three children, so three reads give ids; after that the list answers 0 however
  // often it is asked.
  for (int i = 0; i < 3; ++i) EXPECT_NE(mKit->nextListItem(first), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mKit->nextListItem(first), 0u);
  mKit->releaseList(0);
  mKit->releaseList(99);
  mKit->releaseList(first);
  EXPECT_EQ(mKit->nextListItem(first), 0u);
  // Unloading frees every list.
  mKit->unloadModel();
  // The third list was never read and still had three items, so the 0 comes from the unloading and
  // not from reaching its end.
  EXPECT_EQ(mKit->nextListItem(third), 0u);
}

TEST_F(ObjectTreeTest, UnknownIdsGiveNeutralAnswers) {
  // A model is loaded so that the answers below come from the unknown id and not from an empty
  // session.
  load(mRootStep);
  const std::uint64_t unknown = 999999;
  // An unknown object counts as shown, while the other yes-or-no questions here answer false.
  EXPECT_TRUE(mKit->isShown(unknown));
  EXPECT_EQ(mKit->getObjectKind(unknown), 0);
  EXPECT_EQ(mKit->askName(unknown), nullptr);
  EXPECT_EQ(mKit->askOriginalName(unknown), nullptr);
  EXPECT_FALSE(mKit->isPart(unknown));
  EXPECT_FALSE(mKit->isExternalReference(unknown));
  EXPECT_EQ(mKit->askComponentChildren(unknown), 0u);
  EXPECT_EQ(mKit->askComponentViews(unknown), 0u);
  std::uint64_t child = 7;
  EXPECT_FALSE(mKit->askInstanceChild(unknown, child));
  // A failed askInstanceChild leaves its output alone, unlike askLeaderHeadSymbol below, which
  // turns 5 into 0.
  EXPECT_EQ(child, 7u);
  float origin[3], normal[3], xAxis[3];
  mKit->askViewPlane(unknown, origin, normal, xAxis);
  // The fallback plane has its normal along Z and its X axis along X, so callers can use it
  // without checking for failure.
  EXPECT_EQ(normal[2], 1.f);
  EXPECT_EQ(xAxis[0], 1.f);
  // The leaf text is empty, not null as for askName; strcmp could not take a null pointer.
  EXPECT_EQ(std::strcmp(mKit->askLeafString(unknown), ""), 0);
  EXPECT_EQ(mKit->askLeafInteger(unknown), 0);
  // The fallback is an identity matrix as far as checked: element 5 lies on the diagonal, element
  // 1 off it. The result is indexed directly, so it must not be null.
  EXPECT_EQ(mKit->askLeafMatrix(unknown)[5], 1.0);
  EXPECT_EQ(mKit->askLeafMatrix(unknown)[1], 0.0);
  std::int64_t symbol = 5;
  EXPECT_FALSE(mKit->askLeaderHeadSymbol(unknown, symbol));
  EXPECT_EQ(symbol, 0);
  EXPECT_EQ(mKit->askDimensionFakeValue(unknown), nullptr);
}

} // namespace
