/*
 * Defines the curve record's constructor, copies and move assignment out of line; a new record has
 * null points and zero counts.
 */
#include <qzCoreTechno/qzCurveInfo.h>

namespace qzCt {

qzCurveInfo::qzCurveInfo() : mPoints(nullptr), mCurveId(0), mPointCount(0), mPointType(0) {}
qzCurveInfo::qzCurveInfo(const qzCurveInfo& other) = default;
qzCurveInfo& qzCurveInfo::operator=(const qzCurveInfo& other) = default;
qzCurveInfo& qzCurveInfo::operator=(qzCurveInfo&& other) noexcept = default;

} // namespace qzCt
