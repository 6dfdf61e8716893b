#pragma once

#include <TaskCore/ImplementableObject.h>
#include <TaskCore/TaskCoreExport.h>

#include <QString>

#include <cstdint>

namespace kv {
class tGIIDVector;
class tPIIDVector;
} // namespace kv

namespace kv::client {

class FilterSolver;

/// What the backend derives to evaluate a filter solver's whole tree. The
/// solver owns it; it works on the GUI thread and reports through
/// `notifyImplementationDone`.
class TASKCORE_EXPORT FilterSolverImplementation
    : public ImplementableObject<FilterSolverImplementation>::ImplementationInterface {
public:
  explicit FilterSolverImplementation(ImplementableObject<FilterSolverImplementation>* owner);
  ~FilterSolverImplementation() override;

  /// Hands the finished request's result over (the lists' storage is
  /// exchanged, not copied) and leaves the implementation's result empty.
  virtual void getAndClearSolverResult(tGIIDVector& geometryInstances, tPIIDVector& partInstances,
                                       std::uint32_t& partInstanceCount,
                                       std::uint64_t& triangleCount, QString& error) = 0;

  /// The owning solver; null without owner.
  FilterSolver* getSolver() const;
};

} // namespace kv::client
