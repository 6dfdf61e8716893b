// Reads arbitrary bytes as the reply of a bulk "_all_docs" request asking for
// the keys its rows name and one more: every requested id gets exactly one
// result, with a status the fetch defines, no other id gets any, and an Ok
// result holds a container at a revision.

#include "AssetDriverAccess.h"
#include "DriverFuzzSupport.h"

#include <JsonQtKit/Json2Qt.h>
#include <qzSystem/qzLog.h>

#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#ifndef QZ_ALLDOCS_FUZZ_ENTRY
#define QZ_ALLDOCS_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

using driverfuzz::Check;

// The string keys of the reply's rows, and one key no row names.
std::set<QByteArray> RequestedKeys(const std::string& reply) {
  std::set<QByteArray> keys{QByteArrayLiteral("\x01never a key")};
  QVariantMap map;
  if (!qz::json::Json2Qt::Convert(reply.data(), reply.size(), map)) return keys;
  for (const QVariant& row : map.value(QStringLiteral("rows")).toList()) {
    const QVariant key = row.toMap().value(QStringLiteral("key"));
    if (key.type() == QVariant::String) keys.insert(key.toString().toUtf8());
  }
  return keys;
}

} // namespace

extern "C" int QZ_ALLDOCS_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  // Every refused document writes its reason at DEBUG level: kept off here.
  driverfuzz::QuietDebugLog();
  using Driver = kv::asset::AssetDriver;
  std::string reply(reinterpret_cast<const char*>(data), size);
  const std::set<QByteArray> requested = RequestedKeys(reply);
  Driver::tGetResults results;
  kv::asset::AssetDriverAccess::readBulkDocuments(reply, requested, results, nullptr);
  Check(results.size() == requested.size());
  for (const auto& entry : results) {
    Check(requested.count(entry.first) == 1 && entry.second.size() == 1);
    for (const Driver::tGetResult& result : entry.second) {
      Check(result.mStatus.mType != Driver::RRST_UpToDate &&
            result.mStatus.mType != Driver::RRST_Canceled &&
            result.mStatus.mType != Driver::RRST_FailDueToConflict);
      if (result.mStatus.mType == Driver::RRST_Ok) {
        Check(!result.mContainer.getRevisionInfo().mRevision.isEmpty());
      }
    }
  }
  return 0;
}
