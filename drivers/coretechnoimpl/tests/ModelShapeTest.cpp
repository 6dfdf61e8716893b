// Models wide, deep and oddly named, built through the kit's build calls,
// saved as STEP and read back.

#include "ImplementationFixture.h"

namespace {

using qzcttest::ImplementationFixture;
using ModelShapeTest = ImplementationFixture;

// Translation sits in elements 12 to 14, so a test moves an instance along X by writing matrix[12]
// alone.
const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kPositions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
// Four triangles share the four vertices, wound so that their fronts face outwards. The literal
// counts 4 and 12 in the addMeshBody calls must follow any change to these arrays.
const std::uint32_t kIndices[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};

TEST_F(ModelShapeTest, OnePartPlacedAThousandTimesReadsBack) {
  std::uint64_t root = 0, rootInstance = 0, part = 0, partInstance = 0;
  ASSERT_TRUE(mKit->createComponent(0, root, rootInstance, kIdentity, "Wide"));
  ASSERT_TRUE(mKit->createComponent(root, part, partInstance, kIdentity, "Tetra"));
  ASSERT_TRUE(mKit->addMeshBody(part, 4, kPositions, kNormals, 12, kIndices, 0));
  // createComponent has already placed the part once, so starting at 1 adds 999 instances and
  // makes 1000.
  for (int i = 1; i < 1000; ++i) {
    double matrix[16];
    std::copy(kIdentity, kIdentity + 16, matrix);
    matrix[12] = 2.0 * i;
    std::uint64_t instance = 0;
    ASSERT_TRUE(mKit->createInstance(root, part, instance, matrix));
  }
  // saveModel answers true on failure, hence the inverted check.
  ASSERT_FALSE(mKit->saveModel(mFolder.file("wide.stp").c_str(), root));
  // Without unloading, the checks below could be met by the model still in memory.
  mKit->unloadModel();
  const std::uint64_t again = load(mFolder.file("wide.stp"));
  const std::vector<std::uint64_t> instances = drain(mKit->askComponentChildren(again));
  ASSERT_EQ(instances.size(), 1000u);
  std::uint64_t first = 0, last = 0;
  // The first and last instance must lead to the same component id: the part is shared after
  // reading, not copied per placement.
  ASSERT_TRUE(mKit->askInstanceChild(instances.front(), first));
  ASSERT_TRUE(mKit->askInstanceChild(instances.back(), last));
  EXPECT_EQ(first, last);
  double matrix[16];
  ASSERT_TRUE(mKit->askInstanceTranslation(instances.back(), matrix));
  // The last instance made had i = 999, so 2.0 * 999 = 1998; this also needs the children to come
  // back in creation order.
  EXPECT_EQ(matrix[12], 1998);
}

TEST_F(ModelShapeTest, DeepModelsAreSavedUpToTheDepthLimitAndRefusedBeyond) {
  struct Case {
    int depth;
    bool saved;
  };
  for (const Case& c : {Case{100, true}, Case{1001, false}, Case{10000, false}}) {
    SCOPED_TRACE(c.depth);
    std::uint64_t component = 0, instance = 0;
    ASSERT_TRUE(mKit->createComponent(0, component, instance, kIdentity, "Level0"));
    const std::uint64_t root = component;
    // The root counts as the first level, so a depth of 100 adds 99 components, Level1 to Level99.
    for (int level = 1; level < c.depth; ++level) {
      const std::uint64_t parent = component;
      ASSERT_TRUE(mKit->createComponent(parent, component, instance, kIdentity,
                                        ("Level" + std::to_string(level)).c_str()));
    }
    ASSERT_TRUE(mKit->addMeshBody(component, 4, kPositions, kNormals, 12, kIndices, 0));
    const std::string path = mFolder.file("deep.stp");
    // Each case must find only its own warning in the log.
    mLog.clear();
    EXPECT_EQ(mKit->saveModel(path.c_str(), root), !c.saved);
    mKit->unloadModel();
    if (!c.saved) {
      EXPECT_TRUE(mLog.has(qz::WARNING, "cadkit", "levels deep"));
      // A refused model leaves nothing to read back, and the path is the same for all cases.
      continue;
    }
    std::uint64_t level = load(path);
    int depth = 1;
    for (;;) {
      const std::vector<std::uint64_t> children = drain(mKit->askComponentChildren(level));
      ASSERT_EQ(children.size(), 1u);
      std::uint64_t child = 0;
      // Each level holds one child: an instance leading deeper or, at the bottom, the mesh body.
      // The body has no instance child, so the call fails there and ends the walk with depth at
      // 100.
      if (!mKit->askInstanceChild(children[0], child)) break;
      level = child;
      ++depth;
    }
    EXPECT_EQ(depth, c.depth);
    mKit->unloadModel();
  }
}

TEST_F(ModelShapeTest, NamesKeepTheirBytesThroughSaveAndLoad) {
  // The apostrophe delimits strings in a STEP file and the backslash starts its escapes, so both
  // need encoding on writing, as do the characters outside ASCII.
  const std::string names[] = {"quote ' and \\\" backslash", "é ü 日本", "percent % hash # at @",
                               "a,b;c=d(e)"};
  std::uint64_t root = 0, rootInstance = 0;
  ASSERT_TRUE(mKit->createComponent(0, root, rootInstance, kIdentity, "Names"));
  for (const std::string& name : names) {
    std::uint64_t part = 0, instance = 0;
    ASSERT_TRUE(mKit->createComponent(root, part, instance, kIdentity, name.c_str()));
    ASSERT_TRUE(mKit->addMeshBody(part, 4, kPositions, kNormals, 12, kIndices, 0));
  }
  ASSERT_FALSE(mKit->saveModel(mFolder.file("names.stp").c_str(), root));
  mKit->unloadModel();
  const std::uint64_t again = load(mFolder.file("names.stp"));
  const std::vector<std::uint64_t> instances = drain(mKit->askComponentChildren(again));
  ASSERT_EQ(instances.size(), 4u);
  // Comparing by index relies on the instances keeping the order in which the parts were created.
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint64_t part = 0;
    ASSERT_TRUE(mKit->askInstanceChild(instances[i], part));
    EXPECT_EQ(name(part), names[i]);
  }
}

} // namespace
