#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>

#include <QStringList>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv::kvimpl {

/// A metadata search (use-case type 2): the search text translated into an
/// Elasticsearch query, run by the session's search function; the hits with
/// their documents and highlighted values, and the geometry instances of
/// all of them.
///
/// Threads and ownership as `UseCaseImplInterface` says.
class KEVRANEDBADAPTER_EXPORT UseCaseSearchPartsImpl : public UseCaseImplInterface {
public:
  UseCaseSearchPartsImpl();
  ~UseCaseSearchPartsImpl() override;

  bool prepare(const kv::client::UseCaseInterface* input) override;
  bool buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow, const UseCaseServerIds& ids,
                      const std::string& sessionId) override;
  void readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter& converter,
                  const of::ofGeometricDbCache& geometricDbCache, const std::atomic<bool>& canceled,
                  std::string& error) override;

private:
  /// Per field, the text patterns the highlighted values must hit; fields
  /// met only in results get an empty list.
  std::map<std::string, QStringList> mTextValidationQueries;
  std::string mQuery;
  std::vector<std::string> mOptions;
  std::int32_t mMaxResultCount = 0;
  bool mLimitToVisibilityContext = false;
};

} // namespace kv::kvimpl
