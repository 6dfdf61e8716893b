#pragma once

#include <TaskCore/AsyncDocument.h>
#include <TaskCore/ImplementableObject.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/UseCaseInterface.h>
#include <TaskCore/UseCaseSolverImplementationInterface.h>

#include <QString>

#include <memory>
#include <string>

namespace kv::client {

/// Runs one use case at a time through its backend implementations and
/// keeps the answer until the caller takes it. `startSolving` reads the
/// input only while it runs; the done notification is the asynchronous
/// document's `asyncDocumentUpdateDone`, after which `getLastError` holds
/// the backend's text (empty on success) and `getResult` the answer.
///
/// Owns its implementations and the result until `getResult` hands it
/// over. Always accepts updates. GUI thread (with the thread-safety flag,
/// the request state is also guarded by a mutex).
class TASKCORE_EXPORT UseCaseSolver : public AsyncDocument,
                                      public ImplementableObject<UseCaseSolverImplementationInterface> {
  Q_OBJECT
public:
  explicit UseCaseSolver(bool threadSafe);
  ~UseCaseSolver() override;

  /// Cancels a running request, drops a result not taken, and starts the
  /// implementations on `useCase`, which may be destroyed once this returns.
  void startSolving(const UseCaseInterface& useCase);
  /// The use case being started; null outside `startSolving`.
  const UseCaseInterface* getInputUseCase() const { return mInputUseCase; }
  /// The answer of the last request, once; later calls give null.
  std::unique_ptr<UseCaseInterface> getResult() { return std::move(mResultUseCase); }

  /// Ignores `accept`: a use-case solver cannot refuse updates.
  void setAsyncDocumentAcceptUpdate(bool accept) override;
  std::string getDebugIdString() const override;

protected:
  void startRequest_impl() override;
  void cancelRequest_impl() override;
  void onImplementationDone(UseCaseSolverImplementationInterface* implementation) override;
  void onAllImplementationsDone() override;

private:
  const UseCaseInterface* mInputUseCase = nullptr;
  std::unique_ptr<UseCaseInterface> mResultUseCase;
  QString mErrors;
};

} // namespace kv::client
