/*
 * Rebuilds the baked box vertex buffer of a borrowed qzTestData, which must outlive this object,
 * when its static boxes changed.
 */
#include <qzRendering/qzOcclusionQueriesTestData.h>

namespace qz {

qzOcclusionQueriesTestData::qzOcclusionQueriesTestData(const qzTestData& base) : mBase(&base) {}
qzOcclusionQueriesTestData::~qzOcclusionQueriesTestData() = default;

void qzOcclusionQueriesTestData::updateVertexBuffer() {
  if (mBase->hasStaticBoxesChanged()) mBaked = std::make_unique<BakedAABB_VBO>(mBase->getStaticBoxes());
}

} // namespace qz
