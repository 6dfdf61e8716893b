// Buffers shared by meshes of several batches: loaded by the first, freed
// by the last, never freed while a batch still holds them.

#include "PassTestSupport.h"
#include "qzBufferResidency.h"

#include <gtest/gtest.h>

using namespace passtest;

TEST(BufferResidency, OnlyTheLastHolderFreesWhatThePassLoaded) {
  const auto mesh = lazyCopy(*namedGrid(2, "shared"));
  qz::qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
  qz::qzIndexBuffer* indices = mesh->getIndexBuffer().get();
  qzBufferResidency residency;
  const std::uint64_t bytes = std::uint64_t(vertices->GetChannelQuantityByte()) + 4u * 24u;
  EXPECT_EQ(residency.loadEstimate(*mesh), bytes);

  residency.pin(*mesh);  // two batches in flight
  residency.pin(*mesh);
  const long loads = fakeLoaderCounts().loads, frees = fakeLoaderCounts().frees;
  residency.load(vertices);
  residency.load(indices);
  residency.load(vertices);  // the second batch finds it resident
  EXPECT_EQ(fakeLoaderCounts().loads - loads, 2);
  EXPECT_EQ(residency.loadEstimate(*mesh), 0u);

  residency.freeUnpinned(vertices, true);  // a forced free of a sub-tree
  EXPECT_TRUE(vertices->isCPUResident()) << "a pinned buffer is never freed";
  residency.unpin(*mesh);
  EXPECT_TRUE(vertices->isCPUResident()) << "the other batch still reads it";
  EXPECT_EQ(residency.pinnedCount(), 2u);
  residency.unpin(*mesh);
  EXPECT_FALSE(vertices->isCPUResident());
  EXPECT_FALSE(indices->isCPUResident());
  EXPECT_EQ(fakeLoaderCounts().frees - frees, 2);
  EXPECT_EQ(residency.pinnedCount(), 0u);
}

TEST(BufferResidency, WhatWasResidentBeforeStaysAndMissingBuffersCountAsResident) {
  const auto resident = namedGrid(2, "in memory");
  qzBufferResidency residency;
  EXPECT_EQ(residency.loadEstimate(*resident), 0u);
  residency.pin(*resident);
  residency.load(resident->getVertexBuffer().get());
  residency.unpin(*resident);
  EXPECT_TRUE(resident->getVertexBuffer()->isCPUResident());

  const qz::qzPointer<qz::qzTriMesh> bare = new qz::qzTriMesh(nullptr, nullptr);
  EXPECT_EQ(residency.loadEstimate(*bare), 0u);
  EXPECT_TRUE(residency.isResident(nullptr));
  residency.pin(*bare);
  EXPECT_EQ(residency.pinnedCount(), 0u);

  // A lazy buffer nobody pins is freed on request, forced or not.
  const auto lazy = lazyCopy(*namedGrid(2, "lazy"));
  lazy->getVertexBuffer()->loadCPUDataNow();
  ASSERT_TRUE(lazy->getVertexBuffer()->isCPUResident());
  residency.freeUnpinned(lazy->getVertexBuffer().get(), false);
  EXPECT_FALSE(lazy->getVertexBuffer()->isCPUResident());
}
