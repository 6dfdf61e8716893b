#pragma once

// What the plug-in tests' table implementations of the use-case solver
// share: each request started is recorded (as the derived table reads it
// from the input use case) and waits until the test calls `answer()`, so
// that what is in flight can be checked; the answer, filled from the
// derived table's contents, carries `error`; a request cancelled while
// waiting is counted. Stands in for the database adapter's implementation
// where the test cluster holds no build tables for the request.

#include <TaskCore/UseCaseSolver.h>
#include <TaskCore/UseCaseSolverImplementationInterface.h>

#include <QString>

#include <memory>
#include <vector>

namespace plugintest {

template <class UseCase, class Request>
class PendingTableImplementation : public kv::client::UseCaseSolverImplementationInterface {
public:
  explicit PendingTableImplementation(kv::client::UseCaseSolver* owner)
      : kv::client::UseCaseSolverImplementationInterface(owner) {}

  /// Given with the next answer.
  QString error;
  /// Every request started, in order.
  std::vector<Request> requests;
  int cancelled = 0;

  bool pending() const { return mPending; }
  /// Answers the request in flight from the table; false without one.
  bool answer() {
    if (!mPending) return false;
    mPending = false;
    mAnswer = std::make_unique<UseCase>();
    fill(requests.back(), *mAnswer);
    notifyImplementationDone();
    return true;
  }

  void appendResultInUseCase(kv::client::UseCaseInterface* target, QString& text) override {
    text = error;
    auto* result = dynamic_cast<UseCase*>(target);
    if (result && mAnswer) handOver(*mAnswer, *result);
    mAnswer.reset();
  }

protected:
  /// The request of `input`.
  virtual Request read(const UseCase& input) const = 0;
  /// The answer to `request` from the table.
  virtual void fill(const Request& request, UseCase& answer) const = 0;
  /// Puts the answer into the solver's result.
  virtual void handOver(UseCase& answer, UseCase& result) const { result.mergeWith(&answer); }

  void onStartImpl() override {
    const auto* input = dynamic_cast<const UseCase*>(getUseCaseSolver()->getInputUseCase());
    requests.push_back(input ? read(*input) : Request());
    mPending = true;
  }
  void onCancelImpl() override {
    if (mPending) ++cancelled;
    mPending = false;
  }

private:
  bool mPending = false;
  std::unique_ptr<UseCase> mAnswer;
};

/// A solver with one table implementation, which `table` points at for as
/// long as the solver lives (it owns it).
template <class Table> std::unique_ptr<kv::client::UseCaseSolver> MakeTableSolver(Table*& table) {
  auto solver = std::make_unique<kv::client::UseCaseSolver>(false);
  table = new Table(solver.get());
  solver->setImplementations({table});
  return solver;
}

} // namespace plugintest
