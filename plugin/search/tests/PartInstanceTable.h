#pragma once

// A use-case solver whose one implementation answers part-instance listings
// from a table the test fills: per part, its class instances
// (PendingTableImplementation.h: requests wait for `answer()`); parts
// missing from the table are missing from the answer. Stands in for the
// database adapter's implementation in the offscreen search tests; the
// plug-in's tests run the adapter's own over the test cluster.

#include "PendingTableImplementation.h"

#include <TaskCore/PartInstanceResults.h>
#include <TaskCore/UseCaseGetPartInstances.h>

#include <map>
#include <string>
#include <vector>

namespace searchtest {

class PartInstanceTable
    : public plugintest::PendingTableImplementation<kv::client::UseCaseGetPartInstances, std::vector<std::uint32_t>> {
public:
  using PendingTableImplementation::PendingTableImplementation;

  std::map<kv::tPartId, kv::client::PartInstanceResults> parts;

  std::string getImplementationDebugString() const override { return "PartInstanceTable"; }

protected:
  /// The build-source part ids asked.
  std::vector<std::uint32_t> read(const kv::client::UseCaseGetPartInstances& input) const override {
    return input.getPidAndLids() ? input.getPidAndLids()->getList(kv::BuildSource) : std::vector<std::uint32_t>();
  }
  void fill(const std::vector<std::uint32_t>& request, kv::client::UseCaseGetPartInstances& answer) const override {
    for (std::uint32_t id : request) {
      const auto found = parts.find(kv::tPartId(id, kv::BuildSource));
      if (found != parts.end()) answer.getPartInstanceResult()[found->first] = found->second;
    }
  }
};

} // namespace searchtest
