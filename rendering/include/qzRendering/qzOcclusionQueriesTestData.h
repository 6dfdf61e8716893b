#pragma once

#include <qzRendering/BakedAABB_VBO.h>
#include <qzRendering/qzRenderingExport.h>
#include <qzRendering/qzTestData.h>

#include <memory>

namespace qz {

/// A qzTestData whose static boxes are tested by queries, with their baked
/// triangles (owned). The test data must outlive it.
class QZRENDERING_EXPORT qzOcclusionQueriesTestData {
public:
  explicit qzOcclusionQueriesTestData(const qzTestData& base);
  ~qzOcclusionQueriesTestData();
  qzOcclusionQueriesTestData(const qzOcclusionQueriesTestData&) = delete;
  qzOcclusionQueriesTestData& operator=(const qzOcclusionQueriesTestData&) = delete;

  const qzTestData& getBaseData() const { return *mBase; }
  const BakedAABB_VBO* getOcclusionQueryVBO() const { return mBaked.get(); }
  /// Bakes the static boxes again while their change flag is set.
  void updateVertexBuffer();

private:
  friend class qzOcclusionQueryObject;
  const qzTestData* mBase;
  std::unique_ptr<BakedAABB_VBO> mBaked;
};

} // namespace qz
