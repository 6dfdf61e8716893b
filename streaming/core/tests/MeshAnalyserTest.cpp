/*
 * Exercises the surface sums by which a mesh picks its dominant material, and the metadata class
 * that refuses streaming. Triangle areas are added up per material id, and the id with the largest
 * sum is the answer; the sums stay in the analyser until the next run or clearValues(). The
 * metadata test drives the refusal from both ends, saving a node that carries the marker and
 * loading a forged record, and checks that in-memory cloning still works.
 */
#include <LiveGenCore/MeshAnalyser.h>

#include "LiveGenTestSupport.h"
#include "FuzzSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using livegentest::indices;
using livegentest::vertices;
using of::MeshAnalyser;

TEST(MeshAnalyser, HeronSurface) {
  EXPECT_FLOAT_EQ(MeshAnalyser::computeTrlSurface({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 0.5f);
  EXPECT_EQ(MeshAnalyser::computeTrlSurface({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), 0.0f);
  // Infinite coordinates are not filtered by the area function, so a caller summing areas has to
  // expect a non-finite result.
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(std::isfinite(MeshAnalyser::computeTrlSurface({0, 0, 0}, {inf, 0, 0}, {0, 1, 0})));
}

TEST(MeshAnalyser, IdealMaterialByLargestSurface) {
  // Two unit squares (2.0 each): material 1 and material 3; equal, so 1 wins.
  const std::vector<Wm4::Vector3<float>> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  std::vector<Wm4::Vector3<float>> positions;
  // The scale is sqrt(2), so a unit square gets an area of 2.0, split over two triangles of 1.0
  // each.
  for (int s = 0; s < 2; ++s)
    for (const auto& p : square) positions.push_back(p * 2.0f / std::sqrt(2.0f)); // each square 2.0
  const std::vector<std::uint32_t> materials{1, 1, 1, 1, 3, 3, 3, 3};
  for (bool wide : {true, false}) {
    qz::qzPointer<qz::qzGeometry> mesh(
        new qz::qzGeometry(vertices(positions, materials), indices({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, wide)));
    MeshAnalyser analyser;
    std::uint32_t material = 99;
    // The 4 is the number of materials, not the highest id: valid ids are 0 to 3, and one sum is
    // kept for each, used or not.
    ASSERT_TRUE(analyser.determineIdealMaterial(*mesh, 4, material));
    EXPECT_EQ(material, 1u) << (wide ? "32-bit" : "16-bit");
    ASSERT_EQ(analyser.getMaterialSurfaces().size(), 4u);
    EXPECT_FLOAT_EQ(analyser.getMaterialSurfaces()[1], 2.0f);
    EXPECT_FLOAT_EQ(analyser.getMaterialSurfaces()[3], 2.0f);
    EXPECT_EQ(analyser.getMaterialSurfaces()[0], 0.0f);
  }
}

TEST(MeshAnalyser, EdgeCasesAndUncheckedInput) {
  MeshAnalyser analyser;
  std::uint32_t material = 99;
  qz::qzPointer<qz::qzGeometry> empty(new qz::qzGeometry(vertices({}), indices({})));
  // With no materials there is nothing to choose, so the call fails and leaves the output at 99.
  // With a count of 3 an empty mesh succeeds and ties at zero, which gives material 0.
  EXPECT_FALSE(analyser.determineIdealMaterial(*empty, 0, material));
  EXPECT_EQ(material, 99u);
  ASSERT_TRUE(analyser.determineIdealMaterial(*empty, 3, material));
  EXPECT_EQ(material, 0u);
  EXPECT_EQ(analyser.getMaterialSurfaces(), std::vector<float>(3, 0.0f));

  // Material 7 beyond a count of 2, and an index past the vertex count: skipped.
  qz::qzPointer<qz::qzGeometry> bad(new qz::qzGeometry(
      vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {9, 0, 0}, {0, 9, 0}}, {7, 7, 7, 1, 1, 1}),
      indices({0, 1, 2, 3, 4, 5, 3, 4, 1000})));
  ASSERT_TRUE(analyser.determineIdealMaterial(*bad, 2, material));
  EXPECT_EQ(material, 1u);
  // Only triangle 3, 4, 5 counts: 9 * 9 / 2 = 40.5.
  EXPECT_FLOAT_EQ(analyser.getMaterialSurfaces()[1], 40.5f);

  MeshAnalyser copy = analyser;
  analyser.clearValues();
  EXPECT_TRUE(analyser.getMaterialSurfaces().empty());
  EXPECT_EQ(copy.getMaterialSurfaces().size(), 2u);
}

TEST(CaoMeshLoaderMetadata, RefusesStreamingAndClones) {
  livegentest::Registry registry;
  qztest::LogCapture log;
  qz::qzPointer<qz::qzNode> node(new qz::qzNode());
  auto* marker = new of::CaoMeshLoaderMetadata();
  marker->mLoaderKind = 2;
  node->setMetadata(marker);
  EXPECT_EQ(marker->getMetadataTypeId(), 24);
  EXPECT_STREQ(of::CaoMeshLoaderMetadata::TYPE.GetName(), "qzCore.CaoMeshLoaderMetadata");

  qz::qzBaseStream stream;
  stream.SetVersion(qz::qzStreamVersion::Output());
  stream.InsertTopLevel(node.get());
  char* buffer = nullptr;
  std::uint64_t size = 0;
  EXPECT_FALSE(stream.Save(buffer, size));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_TRUE(stream.isStreamError());
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "CaoMeshLoaderMetadata is not designed to be streamed"));

  qz::qzRttiInterface* target = nullptr;
  // A null target makes Clone create the object, which the caller must then hold; a target of
  // another type, like the node below, is refused.
  ASSERT_TRUE(marker->Clone(target));
  qz::qzPointer<qz::qzRttiInterface> hold(target);
  EXPECT_EQ(static_cast<of::CaoMeshLoaderMetadata*>(target)->mLoaderKind, 2);
  EXPECT_TRUE(marker->Equals(target));
  qz::qzRttiInterface* other = node.get();
  EXPECT_FALSE(marker->Clone(other));

  // A record of it in a stream (the metadata part of another kind under its
  // type name) fails to load.
  qz::qzPointer<of::SourceModelPsMetadata> ps(new of::SourceModelPsMetadata());
  const qz::qzStreamVersion version = qz::qzStreamVersion::Output();
  const std::string saved = qztest::saveAlone(ps.get(), version);
  qz::qzBaseStream sizing;
  sizing.SetVersion(version);
  // The saved record is cut at both ends, the header with the type name in front and the root part
  // behind, leaving the metadata part in between.
  const std::size_t header = 13 + 4 + std::strlen(of::SourceModelPsMetadata::TYPE.GetName()) + 4 + 8;
  const std::size_t rootPart = 4 + std::size_t(ps->getRoot().GetDiskUsed(sizing));
  ASSERT_GT(saved.size(), header + rootPart);
  const std::string base = saved.substr(header, saved.size() - header - rootPart);
  // Saving already logged the same message; without clearing it, the last check would pass even if
  // loading logged nothing.
  log.clear();
  bool failed = false;
  EXPECT_EQ(qztest::loadAlone(qztest::frameRecord(of::CaoMeshLoaderMetadata::TYPE.GetName(), base), version, &failed),
            nullptr);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "CaoMeshLoaderMetadata is not designed to be streamed"));
}
