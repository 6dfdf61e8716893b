#pragma once

// A use-case solver whose one implementation answers part-instance listings
// from a table the test fills: per part, its class instances. Requests wait
// until the test calls `answer()`, so that what is in flight can be
// checked; parts missing from the table are missing from the answer.
// Stands in for the database adapter's implementation in the offscreen
// search tests; the plug-in's tests run the adapter's own over the test
// cluster.

#include <TaskCore/PartInstanceResults.h>
#include <TaskCore/UseCaseGetPartInstances.h>
#include <TaskCore/UseCaseSolver.h>
#include <TaskCore/UseCaseSolverImplementationInterface.h>

#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace searchtest {

class PartInstanceTable : public kv::client::UseCaseSolverImplementationInterface {
public:
  explicit PartInstanceTable(kv::client::UseCaseSolver* owner)
      : kv::client::UseCaseSolverImplementationInterface(owner) {}

  std::map<kv::tPartId, kv::client::PartInstanceResults> parts;
  /// Given with the next answer.
  QString error;
  /// The build-source part ids of every request started, in order.
  std::vector<std::vector<std::uint32_t>> requests;
  int cancelled = 0;

  bool pending() const { return mPending; }
  /// Answers the request in flight from the table; false without one.
  bool answer() {
    if (!mPending) return false;
    mPending = false;
    mAnswer = std::make_unique<kv::client::UseCaseGetPartInstances>();
    for (std::uint32_t id : requests.back()) {
      const auto found = parts.find(kv::tPartId(id, kv::BuildSource));
      if (found != parts.end()) mAnswer->getPartInstanceResult()[found->first] = found->second;
    }
    notifyImplementationDone();
    return true;
  }

  std::string getImplementationDebugString() const override { return "PartInstanceTable"; }
  void appendResultInUseCase(kv::client::UseCaseInterface* target, QString& text) override {
    text = error;
    if (target && mAnswer) target->mergeWith(mAnswer.get());
    mAnswer.reset();
  }

protected:
  void onStartImpl() override {
    const auto* input =
        dynamic_cast<const kv::client::UseCaseGetPartInstances*>(getUseCaseSolver()->getInputUseCase());
    requests.emplace_back();
    if (input && input->getPidAndLids()) requests.back() = input->getPidAndLids()->getList(kv::BuildSource);
    mPending = true;
  }
  void onCancelImpl() override {
    if (mPending) ++cancelled;
    mPending = false;
  }

private:
  bool mPending = false;
  std::unique_ptr<kv::client::UseCaseGetPartInstances> mAnswer;
};

/// A solver with one table implementation, which `table` points at for as
/// long as the solver lives (it owns it).
inline std::unique_ptr<kv::client::UseCaseSolver> MakePartInstanceSolver(PartInstanceTable*& table) {
  auto solver = std::make_unique<kv::client::UseCaseSolver>(false);
  table = new PartInstanceTable(solver.get());
  solver->setImplementations({table});
  return solver;
}

} // namespace searchtest
