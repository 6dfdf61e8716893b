#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/UseCaseServerIds.h>

#include <TaskCore/UseCaseInterface.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace qz::pg {
class qzPostgreBinaryQueryInterface;
}
namespace of {
class ofGeometricDbCache;
}
namespace kv::client {
class InstanceIdToGeomIdConverter;
}

namespace kv::kvimpl {

class kvGenericResult;

/// How the adapter answers one kind of use case: it reads the question on
/// the GUI thread, builds one statement and reads its answer on a runner
/// thread, and hands the filled result use case back. One instance serves
/// one request; it is owned by the task that runs it.
///
/// The kinds are found through a table filled with `RegisterKind`; a kind
/// without entry has no implementation and is answered empty.
class KEVRANEDBADAPTER_EXPORT UseCaseImplInterface {
public:
  using tFactory = UseCaseImplInterface* (*)();

  virtual ~UseCaseImplInterface();

  /// GUI thread, inside `startSolving`: copies what it needs of `input`
  /// (whose pointers die after the call). True when a query is needed;
  /// false when the answer is already known (an empty input, say).
  virtual bool initFromUseCase(const kv::client::UseCaseInterface& input) = 0;
  /// Runner thread: builds the statement. False, with `error` set when
  /// there is a reason to give, when no query can be built.
  virtual bool setupQuery(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow, const UseCaseServerIds& ids,
                          std::string& error) = 0;
  /// Runner thread: reads the answer; stops early when `*canceled` turns true.
  virtual void processResult(kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter& converter,
                             const of::ofGeometricDbCache& geometricDbCache, const std::atomic<bool>* canceled,
                             std::string& error) = 0;
  /// GUI thread: the answer, owned by the caller; null when there is none.
  virtual kv::client::UseCaseInterface* takeResultUseCase() = 0;

  /// GUI thread: makes `factory` the implementation of `kind` (1 to 9; any
  /// other kind is ignored); null removes it.
  static void RegisterKind(std::int32_t kind, tFactory factory);
  /// A new implementation of `kind`, owned by the caller; null when the
  /// kind has none.
  static UseCaseImplInterface* Create(std::int32_t kind);
};

} // namespace kv::kvimpl
