#pragma once

#include <qzSceneGraph/qzRenderState.h>

#include <cstdint>
#include <string>
#include <tuple>

namespace qz {

/// Depth buffering. The only state with a name of its own: it travels in
/// the object base's record and takes part in the comparison.
class QZSCENEGRAPH_EXPORT qzZBufferState : public qzRenderState<qzZBufferState> {
public:
  enum CompareMode : std::int32_t { CF_NEVER, CF_LESS, CF_EQUAL, CF_LEQUAL, CF_GREATER, CF_NOTEQUAL, CF_GEQUAL, CF_ALWAYS };

  static const qzRtti TYPE;
  static const char* const ms_aacCompareMode[8];

  qzZBufferState() = default;
  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return ZBUFFER; }
  void SetName(const std::string& name) override {
    if (&name != &mName) mName = name;
  }
  const std::string& GetName() const override { return mName; }

  bool mEnabled = true;
  bool mWritable = true;
  CompareMode mCompareMode = CF_LEQUAL;
  std::string mName;

  template <class Self> static auto streamedFields(Self& s) { return std::tie(s.mEnabled, s.mWritable, s.mCompareMode); }
  template <class Self> static auto allFields(Self& s) { return streamedFields(s); }
};

} // namespace qz
