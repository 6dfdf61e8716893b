#pragma once

#include <KevraneDBAdapter/Task.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>

#include <memory>
#include <string>
#include <vector>

namespace kv::kvimpl {
class UseCaseSolverImplementationKevrane;
}

namespace kv::kvimpl::filtermgrprivate {

/// Runs one use case for a use-case solver: the per-kind implementation
/// builds the statement from the dependencies' server ids and reads the
/// answer, which goes back to the solver's implementation on the GUI
/// thread.
///
/// The dependencies are taken as the adapter implementations the solver's
/// implementation resolved while its input was alive; dispatch reads the
/// server id of each one still live and leaves the others out.
class KEVRANEDBADAPTER_EXPORT TaskUseCaseSolver : public Task {
public:
  /// GUI thread; takes `useCase` over (may be null: no query is built).
  TaskUseCaseSolver(const std::string& sessionId, UseCaseSolverImplementationKevrane* solver,
                    UseCaseImplInterface* useCase);
  ~TaskUseCaseSolver() override;

  void resolveServerSideIds(const tLiveSet& live) override;
  bool setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) override;
  void processResultImpl(kvGenericResult& result) override;
  void mainThreadFinalize() override;
  /// "TT_UseCaseSolverUpdate " and the use case's class name without its
  /// namespace and "Impl".
  std::string getStatisticsKey() const override;

  /// The class-name part of the key for a (mangled) type name.
  static std::string StatisticsNameOf(const char* mangledTypeName);

  const UseCaseServerIds& getServerIds() const { return mServerIds; }

private:
  UseCaseSolverImplementationKevrane* mSolver;
  std::vector<tObject::Handle> mSolverImpls;
  tObject::Handle mConfContextImpl;
  tObject::Handle mVisibilityContextImpl;
  UseCaseServerIds mServerIds;
  std::unique_ptr<UseCaseImplInterface> mUseCase;
};

} // namespace kv::kvimpl::filtermgrprivate
