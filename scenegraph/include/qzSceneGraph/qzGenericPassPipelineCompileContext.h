#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <map>
#include <string>

namespace qz {

/// The variables known while a configuration compiles: those the
/// application declared (global) and those earlier passes declared
/// (output), each a type name and the producer's address; the log of
/// problems and whether all went well. Copies are member-wise.
class QZSCENEGRAPH_EXPORT qzGenericPassPipelineCompileContext {
public:
  struct Variable {
    std::string mType;
    /// Not owned.
    void* mAddress = nullptr;
  };
  using tVariables = std::map<std::string, Variable>;

  /// Adds the other context's variables whose names are not known yet.
  void merge(const qzGenericPassPipelineCompileContext* other);

  tVariables mGlobalVariables;
  tVariables mOutputVariables;
  /// Each message ends with a line break.
  std::string mLog;
  bool mSuccess = true;
};

} // namespace qz
