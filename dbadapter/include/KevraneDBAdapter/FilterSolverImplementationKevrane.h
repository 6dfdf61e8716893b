#pragma once

#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <TaskCore/FilterSolverImplementation.h>
#include <TaskCore/IdVectors.h>

#include <cstdint>
#include <string>

namespace kv::kvimpl {

namespace filtermgrprivate {
class TaskSolver;
}

/// The database side of a filter solver: a server-side object that
/// evaluates the solver's whole filter tree in one statement and answers
/// the geometry instances (and, on request, the part instances) it selects
/// with their triangle count.
///
/// Owned by its solver; registered with the filter manager (which must
/// exist) from construction to destruction. GUI thread only.
class KEVRANEDBADAPTER_EXPORT FilterSolverImplementationKevrane : public kv::client::FilterSolverImplementation,
                                                                  public FilterManager::ReferencedObjectInterface {
public:
  explicit FilterSolverImplementationKevrane(
      kv::client::ImplementableObject<kv::client::FilterSolverImplementation>* owner);
  ~FilterSolverImplementationKevrane() override;
  FilterSolverImplementationKevrane(const FilterSolverImplementationKevrane&) = delete;

  std::string getImplementationDebugString() const override;
  void getAndClearSolverResult(kv::tGIIDVector& geometryInstances, kv::tPIIDVector& partInstances,
                               std::uint32_t& partInstanceCount, std::uint64_t& triangleCount,
                               QString& error) override;
  /// The adapter implementations of the solver's filters (through every
  /// set) and of its contexts.
  void appendReferencedObjects(tReferencedObjectCstVector& out, const tLiveSet& live) const override;

protected:
  void onStartImpl() override;
  void onCancelImpl() override;
  /// Takes the lists over (exchanging storage), keeps the counts and the
  /// error, and reports the request done.
  void setSolverResult(kv::tGIIDVector& geometryInstances, kv::tPIIDVector& partInstances,
                       std::uint32_t partInstanceCount, std::uint64_t triangleCount, std::string& error);

private:
  friend class filtermgrprivate::TaskSolver;

  kv::tGIIDVector mGeometryInstances;
  kv::tPIIDVector mPartInstances;
  std::uint32_t mPartInstanceCount = 0;
  std::uint64_t mTriangleCount = 0;
  std::string mErrorMessage;
};

} // namespace kv::kvimpl
