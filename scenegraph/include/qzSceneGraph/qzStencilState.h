/*
 * Keeps the stencil settings as plain public fields and hands them out as one tuple of references,
 * so code that works on the tuple needs no field list of its own.
 */
#pragma once

#include <qzSceneGraph/qzRenderState.h>

#include <cstdint>
#include <tuple>

namespace qz {

class QZSCENEGRAPH_EXPORT qzStencilState : public qzRenderState<qzStencilState> {
public:
  // Values count from 0, so CF_ALWAYS is 7; inserting a mode shifts those after it.
  enum CompareMode : std::int32_t { CF_NEVER, CF_LESS, CF_EQUAL, CF_LEQUAL, CF_GREATER, CF_NOTEQUAL, CF_GEQUAL, CF_ALWAYS };
  enum OperationType : std::int32_t { OT_KEEP, OT_ZERO, OT_REPLACE, OT_INCREMENT, OT_DECREMENT, OT_INVERT };

  static const qzRtti TYPE;
  static const char* const ms_aacCompare[8];
  static const char* const ms_aacOperation[6];

  qzStencilState() = default;
  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return STENCIL; }

  bool mEnabled = false;
  CompareMode mCompare = CF_NEVER;
  std::uint32_t mReference = 0;
  std::uint32_t mMask = 0xFFFFFFFFu;
  std::uint32_t mWriteMask = 0xFFFFFFFFu;
  OperationType mOnFail = OT_KEEP;
  OperationType mOnZFail = OT_KEEP;
  OperationType mOnZPass = OT_KEEP;

  // Self deduces const or not, so one function serves reading and writing; the tuple refers into s
  // and must not outlive it.
  template <class Self> static auto streamedFields(Self& s) {
    return std::tie(s.mEnabled, s.mCompare, s.mReference, s.mMask, s.mWriteMask, s.mOnFail, s.mOnZFail, s.mOnZPass);
  }
  template <class Self> static auto allFields(Self& s) { return streamedFields(s); }
};

} // namespace qz
