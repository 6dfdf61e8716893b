/*
 * Solves a copy of a use case: startSolving clones the input, each implementation that finishes
 * writes its result into that clone and adds its error text, and the update ends with the
 * collected errors once all are done.
 */
#include <TaskCore/UseCaseSolver.h>

namespace kv::client {

UseCaseSolver::UseCaseSolver(bool threadSafe) : AsyncDocument(threadSafe, nullptr) {}

UseCaseSolver::~UseCaseSolver() = default;

void UseCaseSolver::startSolving(const UseCaseInterface& useCase) {
  // Comes before the clone is replaced, so that a request still running cannot write its result
  // into the new one.
  cancelAsyncDocumentUpdate();
  mInputUseCase = &useCase;
  mResultUseCase.reset(useCase.cloneUseCase());
  mErrors.clear();
  updateAsyncDocument(true);
  // The input is borrowed for the start only, so implementations must read it before
  // updateAsyncDocument returns.
  mInputUseCase = nullptr;
}

void UseCaseSolver::setAsyncDocumentAcceptUpdate(bool) { AsyncDocument::setAsyncDocumentAcceptUpdate(true); }

std::string UseCaseSolver::getDebugIdString() const {
  std::string text = "UseCaseSolver";
  appendImplementationDebugStrings(text);
  return text;
}

void UseCaseSolver::startRequest_impl() {
  if (mResultUseCase) startImplementationsUpdate();
}

void UseCaseSolver::cancelRequest_impl() { cancelImplementationsUpdate(); }

void UseCaseSolver::onImplementationDone(UseCaseSolverImplementationInterface* implementation) {
  if (!mResultUseCase) return;
  QString error;
  implementation->appendResultInUseCase(mResultUseCase.get(), error);
  mErrors += error;
}

void UseCaseSolver::onAllImplementationsDone() { onAsyncDocumentUpdateDone(mErrors); }

} // namespace kv::client
