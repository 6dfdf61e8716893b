#pragma once

#include <qzCoreTechno/qzCoreTechnoExport.h>

#include <cstdint>

namespace qzCt {

/// The tessellation of one curve, filled by `askCurveTesselation` for
/// `mCurveId`. The points belong to the CAD kit: they stay valid until the
/// model is unloaded. A plain record, copied and moved member by member.
class QZCORETECHNO_EXPORT qzCurveInfo {
public:
  /// Every field zero.
  qzCurveInfo();
  qzCurveInfo(const qzCurveInfo& other);
  qzCurveInfo& operator=(const qzCurveInfo& other);
  qzCurveInfo& operator=(qzCurveInfo&& other) noexcept;

  void* mPoints;
  /// Set by the caller before the query.
  std::uint64_t mCurveId;
  std::uint32_t mPointCount;
  /// Data-type code of the points (see qzCoreTechnoInterface).
  std::int32_t mPointType;
};

} // namespace qzCt
