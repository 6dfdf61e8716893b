/*
 * Runs a use case on the server, leaving the statement and the reading of the answer to the
 * UseCaseImplInterface object it was given. The task contributes the server ids of the solvers and
 * contexts the use case depends on, resolved from handles, and finally passes the use case's
 * result on to the solver. It also builds a statistics key from the task type and the readable
 * type name of the use case.
 */
#include <KevraneDBAdapter/TaskUseCaseSolver.h>
#include <KevraneDBAdapter/UseCaseSolverImplementationKevrane.h>

#include "ImplementationLookup.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace kv::kvimpl::filtermgrprivate {

TaskUseCaseSolver::TaskUseCaseSolver(const std::string& sessionId, UseCaseSolverImplementationKevrane* solver,
                                     UseCaseImplInterface* useCase)
    : Task(TT_UseCaseSolverUpdate, false, sessionId, solver), mSolver(solver), mUseCase(useCase) {
  const UseCaseSolverImplementationKevrane::DependencyObjects& dependencies = solver->getDependencyObjects();
  mSolverImpls = dependencies.solvers;
  mConfContextImpl = dependencies.confContext;
  mVisibilityContextImpl = dependencies.visibilityContext;
}

TaskUseCaseSolver::~TaskUseCaseSolver() = default;

void TaskUseCaseSolver::resolveServerSideIds(const tLiveSet& live) {
  mServerIds.confContextId = std::uint64_t(LiveServerSideId(mConfContextImpl, live));
  mServerIds.visibilityContextId = std::uint64_t(LiveServerSideId(mVisibilityContextImpl, live));
  // Cleared first, so that resolving again replaces the ids instead of adding to them. Solvers
  // that are gone or have the id 0 are left out without an error, so the list can be shorter than
  // mSolverImpls and positions need not match.
  mServerIds.solverIds.clear();
  for (const tObject::Handle& handle : mSolverImpls)
    if (const tObject* solver = handle.get(live))
      if (const std::uint64_t id = solver->getServerSideId()) mServerIds.solverIds.push_back(id);
}

bool TaskUseCaseSolver::setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) {
  rowByRow = false;
  return mUseCase && mUseCase->buildStatement(query, rowByRow, mServerIds, mSessionId);
}

void TaskUseCaseSolver::processResultImpl(kvGenericResult& result) {
  // With an error already recorded the answer stays unread, which preserves the first message.
  if (!mUseCase || !mErrorMessage.empty()) return;
  mUseCase->readResult(result, editConverter(), getGeometricDbCache(), *canceledFlag(), mErrorMessage);
}

void TaskUseCaseSolver::mainThreadFinalize() {
  // The solver is called even without a use case and then gets a null result.
  mSolver->setUseCaseResult(mUseCase ? mUseCase->takeResult() : nullptr,
                            QString::fromUtf8(mErrorMessage.data(), int(mErrorMessage.size())));
}

std::string TaskUseCaseSolver::getStatisticsKey() const {
  return std::string(formatTaskTypeName(mType)) + " " +
         (mUseCase ? StatisticsNameOf(typeid(*mUseCase).name()) : std::string());
}

// Demangles a type name and cuts three fixed words from it wherever they occur:
// kv::kvimpl::FooImpl becomes Foo. When demangling fails, the mangled name goes through the same
// cuts.
std::string TaskUseCaseSolver::StatisticsNameOf(const char* mangledTypeName) {
  int status = 0;
  // __cxa_demangle returns a buffer allocated with malloc, so it must be released with free and
  // not with delete.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangledTypeName, nullptr, nullptr, &status),
                                                  std::free);
  std::string name = status == 0 && demangled ? std::string(demangled.get()) : std::string(mangledTypeName);
  for (const char* word : {"class ", "kv::kvimpl::", "Impl"}) {
    const std::string removed(word);
    // The search resumes at the place of the cut, because the rest of the name has moved up to it;
    // starting further on would miss a word that follows directly.
    for (std::size_t at = name.find(removed); at != std::string::npos; at = name.find(removed, at))
      name.erase(at, removed.size());
  }
  return name;
}

} // namespace kv::kvimpl::filtermgrprivate
