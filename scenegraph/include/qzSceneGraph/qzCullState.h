/*
 * Holds the face-culling render state as three plain values, by default culling back faces with
 * counter-clockwise fronts, and exposes them as tuples.
 */
#pragma once

#include <qzSceneGraph/qzRenderState.h>

#include <cstdint>
#include <tuple>

namespace qz {

class QZSCENEGRAPH_EXPORT qzCullState : public qzRenderState<qzCullState> {
public:
  enum FrontMode : std::int32_t { FT_CCW, FT_CW };
  enum CullMode : std::int32_t { CT_FRONT, CT_BACK };

  static const qzRtti TYPE;
  static const char* const ms_aacFrontMode[2];
  static const char* const ms_aacCullMode[2];

  qzCullState() = default;
  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return CULL; }

  bool mEnabled = true;
  FrontMode mFrontMode = FT_CCW;
  CullMode mCullMode = CT_BACK;

  // The tuple holds references into s, const for a const s, so one list serves reading and writing
  // but must not outlive s.
  template <class Self> static auto streamedFields(Self& s) { return std::tie(s.mEnabled, s.mFrontMode, s.mCullMode); }
  template <class Self> static auto allFields(Self& s) { return streamedFields(s); }
};

} // namespace qz
