#pragma once

// A use-case solver whose one implementation answers annotation requests
// from tables that the test fills: views, part-instance placements and
// rasters by id. Requests wait until the test calls `answer()`, so that
// what is in flight can be checked; items missing from the tables are
// missing from the answer, as the database leaves out unknown ids.
// Stands in for the database adapter's implementation, which needs a build
// database with annotation tables that the test cluster does not hold.

#include <TaskCore/UseCaseGetAnnotation.h>
#include <TaskCore/UseCaseSolver.h>
#include <TaskCore/UseCaseSolverImplementationInterface.h>

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace annotationtest {

class TableAnnotationImplementation : public kv::client::UseCaseSolverImplementationInterface {
public:
  explicit TableAnnotationImplementation(kv::client::UseCaseSolver* owner)
      : kv::client::UseCaseSolverImplementationInterface(owner) {}

  struct Request {
    std::vector<std::uint32_t> viewIds;
    std::vector<std::uint32_t> instanceIds;
    std::vector<std::uint32_t> rasterIds;
  };

  std::map<std::uint32_t, qz::qzPointer<qz::qzAnnotationView>> views;
  std::map<kv::tPartInstanceId, qz::qzGenericTransformation<float>> transformations;
  std::map<std::uint32_t, std::pair<QByteArray, std::string>> rasters;
  /// Given with the next answer.
  QString error;
  /// Every request started, in order.
  std::vector<Request> requests;
  int cancelled = 0;

  bool pending() const { return mPending; }
  /// Answers the request in flight from the tables; false without one.
  bool answer() {
    if (!mPending) return false;
    mPending = false;
    mAnswer = std::make_unique<kv::client::UseCaseGetAnnotation>();
    kv::client::UseCaseGetAnnotation::tGetAnnotationResult& result = mAnswer->editResult();
    const Request& request = requests.back();
    for (std::uint32_t id : request.viewIds)
      if (views.count(id)) result.views[id] = views[id];
    for (std::uint32_t id : request.instanceIds)
      for (const auto& entry : transformations)
        if (entry.first.value() == id) result.instanceTransformations.insert(entry);
    for (std::uint32_t id : request.rasterIds)
      if (rasters.count(id)) result.rasters[id] = rasters[id];
    notifyImplementationDone();
    return true;
  }

  std::string getImplementationDebugString() const override { return "TableAnnotationImplementation"; }
  void appendResultInUseCase(kv::client::UseCaseInterface* target, QString& text) override {
    text = error;
    auto* annotation = dynamic_cast<kv::client::UseCaseGetAnnotation*>(target);
    if (annotation && mAnswer) annotation->editResult() = mAnswer->getResult();
    mAnswer.reset();
  }

protected:
  void onStartImpl() override {
    Request request;
    auto* input = dynamic_cast<const kv::client::UseCaseGetAnnotation*>(getUseCaseSolver()->getInputUseCase());
    if (input) {
      request.viewIds = input->getViewIds();
      for (std::uint32_t id : input->getPartInstances().getList(kv::BuildSource)) request.instanceIds.push_back(id);
      request.rasterIds = input->getRasters();
    }
    requests.push_back(request);
    mPending = true;
  }
  void onCancelImpl() override {
    if (mPending) ++cancelled;
    mPending = false;
  }

private:
  bool mPending = false;
  std::unique_ptr<kv::client::UseCaseGetAnnotation> mAnswer;
};

/// A solver with one table implementation, which `implementation` points
/// at for as long as the solver lives (it owns it).
inline std::unique_ptr<kv::client::UseCaseSolver> MakeTableSolver(TableAnnotationImplementation*& implementation) {
  auto solver = std::make_unique<kv::client::UseCaseSolver>(false);
  implementation = new TableAnnotationImplementation(solver.get());
  solver->setImplementations({implementation});
  return solver;
}

} // namespace annotationtest
