#pragma once

// The one reader of qzDistantContacts' private operations for the sampler
// and search tests (one definition for the whole test program).

#include "DistantContactsTestAssembly.h"

#include <qzInverseKinematicsLib/qzDistantContacts.h>

#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct qzDistantContactsTestAccess {
  /// The samples of a lone mesh seen along d; every normal must be d.
  static std::vector<assemblytest::V3> sample(const assemblytest::MeshData& mesh,
                                              const assemblytest::V3& d) {
    assemblytest::MeshAssembly assembly({mesh});
    qzDistantContacts contacts(assembly.build());
    qz::qzPointer<qz::qzVertexBuffer> samples;
    contacts.sampleMesh(0, 0, d, samples);
    std::vector<assemblytest::V3> points;
    for (int i = 0; i < samples->GetVertexQuantity(); ++i) {
      EXPECT_EQ(samples->Normal3(i), d);
      points.push_back(samples->Position3(i));
    }
    return points;
  }

  static std::uint32_t penalty(qzDistantContacts& c, float diagonal, std::uint32_t hits,
                               std::uint32_t samples, float nearest, float clearance) {
    c.mSceneDiagonal = diagonal;
    return c.computePenalty(hits, samples, nearest, clearance);
  }
};
