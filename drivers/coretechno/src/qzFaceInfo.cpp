/*
 * Defines the face record's constructor, copies and move assignment out of line. A new record has
 * null data, zero ids, counts and types and a false flag.
 */
#include <qzCoreTechno/qzFaceInfo.h>

namespace qzCt {

qzFaceInfo::qzFaceInfo()
    : mVertices(nullptr), mNormals(nullptr), mIndices(nullptr), mKitData2(nullptr),
      mKitData4(nullptr), mKitData5(nullptr), mFaceId(0), mVertexCount(0), mNormalCount(0),
      mIndexCount(0), mVertexType(0), mNormalType(0), mIndexType(0), mKitType2(0), mKitValue(0),
      mKitFlag(false) {}
qzFaceInfo::qzFaceInfo(const qzFaceInfo& other) = default;
qzFaceInfo& qzFaceInfo::operator=(const qzFaceInfo& other) = default;
qzFaceInfo& qzFaceInfo::operator=(qzFaceInfo&& other) noexcept = default;

} // namespace qzCt
