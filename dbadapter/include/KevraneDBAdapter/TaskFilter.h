#pragma once

#include <KevraneDBAdapter/Task.h>

namespace kv::kvimpl {
class FilterImplementationKevrane;
}

namespace kv::kvimpl::filtermgrprivate {

/// Sends a filter's parameters to its server-side object
/// ("filters_update"); the function answers the filter's error text, empty
/// when it was accepted.
class KEVRANEDBADAPTER_EXPORT TaskFilter : public Task {
public:
  TaskFilter(const std::string& sessionId, FilterImplementationKevrane* filter,
             const std::vector<std::vector<char>>& content, bool flag);

  bool setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) override;
  void processResultImpl(kvGenericResult& result) override;
  void resolveServerSideIds(const tLiveSet& live) override;
  void mainThreadFinalize() override;

  /// CRC-32C over the flag ("t" or "f"), the 8 bytes of the filter type and
  /// every content vector: equal requests have equal hashes.
  static std::int32_t ComputeContentHash(bool flag, std::uint32_t type, std::uint32_t setType,
                                         const std::vector<std::vector<char>>& content);

private:
  FilterImplementationKevrane* mFilter;
  std::int64_t mServerSideId = 0;
  std::vector<std::vector<char>> mContent;
  bool mFlag;
};

} // namespace kv::kvimpl::filtermgrprivate
