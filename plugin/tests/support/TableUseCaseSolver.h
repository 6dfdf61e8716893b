#pragma once

// A use-case solver whose one implementation answers annotation requests
// from tables that the test fills: views, part-instance placements and
// rasters by id (PendingTableImplementation.h: requests wait for
// `answer()`); items missing from the tables are missing from the answer,
// as the database leaves out unknown ids. Stands in for the database
// adapter's implementation, which needs a build database with annotation
// tables that the test cluster does not hold.

#include "PendingTableImplementation.h"

#include <TaskCore/UseCaseGetAnnotation.h>

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace annotationtest {

struct AnnotationRequest {
  std::vector<std::uint32_t> viewIds;
  std::vector<std::uint32_t> instanceIds;
  std::vector<std::uint32_t> rasterIds;
};

class TableAnnotationImplementation
    : public plugintest::PendingTableImplementation<kv::client::UseCaseGetAnnotation, AnnotationRequest> {
public:
  using PendingTableImplementation::PendingTableImplementation;
  using Request = AnnotationRequest;

  std::map<std::uint32_t, qz::qzPointer<qz::qzAnnotationView>> views;
  std::map<kv::tPartInstanceId, qz::qzGenericTransformation<float>> transformations;
  std::map<std::uint32_t, std::pair<QByteArray, std::string>> rasters;

  std::string getImplementationDebugString() const override { return "TableAnnotationImplementation"; }

protected:
  Request read(const kv::client::UseCaseGetAnnotation& input) const override {
    Request request;
    request.viewIds = input.getViewIds();
    for (std::uint32_t id : input.getPartInstances().getList(kv::BuildSource)) request.instanceIds.push_back(id);
    request.rasterIds = input.getRasters();
    return request;
  }
  void fill(const Request& request, kv::client::UseCaseGetAnnotation& answer) const override {
    kv::client::UseCaseGetAnnotation::tGetAnnotationResult& result = answer.editResult();
    for (std::uint32_t id : request.viewIds)
      if (const auto found = views.find(id); found != views.end()) result.views[id] = found->second;
    for (std::uint32_t id : request.instanceIds)
      for (const auto& entry : transformations)
        if (entry.first.value() == id) result.instanceTransformations.insert(entry);
    for (std::uint32_t id : request.rasterIds)
      if (const auto found = rasters.find(id); found != rasters.end()) result.rasters[id] = found->second;
  }
  void handOver(kv::client::UseCaseGetAnnotation& answer, kv::client::UseCaseGetAnnotation& result) const override {
    result.editResult() = answer.getResult();
  }
};

using plugintest::MakeTableSolver;

} // namespace annotationtest
