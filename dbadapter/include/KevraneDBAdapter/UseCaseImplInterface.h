#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/UseCaseServerIds.h>

#include <TaskCore/UseCaseInterface.h>

#include <atomic>
#include <cstdint>
#include <memory>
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
/// thread, and hands the filled client use case back. One instance serves
/// one request; it is owned by the task that runs it, and one thread at a
/// time touches it (the filter manager hands it over).
///
/// Every implementation holds its client use case, `mUseCase`, made by its
/// constructor and destroyed with it unless `takeResult` took it.
///
/// The kinds are found through a table filled with `RegisterKind`; a kind
/// without entry has no implementation and is answered empty.
class KEVRANEDBADAPTER_EXPORT UseCaseImplInterface {
public:
  using tFactory = UseCaseImplInterface* (*)();

  explicit UseCaseImplInterface(kv::client::UseCaseInterface* useCase);
  virtual ~UseCaseImplInterface();
  UseCaseImplInterface(const UseCaseImplInterface&) = delete;
  UseCaseImplInterface& operator=(const UseCaseImplInterface&) = delete;

  /// GUI thread, inside `startSolving`: copies what it needs of `input`
  /// (valid only during the call). True when a statement must run; false
  /// when the answer is already complete (`mUseCase` is then the answer).
  virtual bool prepare(const kv::client::UseCaseInterface* input) = 0;
  /// Runner thread: sets the statement and its values in `query` and may
  /// ask for rows one by one (the HTTP route ignores it). `sessionId` is
  /// the data session's, for the schema name only. False when no statement
  /// can be built.
  virtual bool buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow,
                              const UseCaseServerIds& ids, const std::string& sessionId) = 0;
  /// Runner thread: fills `mUseCase` from the rows; a failure writes a
  /// non-empty `error`; stops early once `canceled` turns true.
  virtual void readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter& converter,
                          const of::ofGeometricDbCache& geometricDbCache, const std::atomic<bool>& canceled,
                          std::string& error) = 0;
  /// GUI thread: hands `mUseCase` over (owned by the caller) and keeps none.
  virtual kv::client::UseCaseInterface* takeResult();

  /// GUI thread: makes `factory` the implementation of `kind` (1 to 9; any
  /// other kind is ignored); null removes it.
  static void RegisterKind(std::int32_t kind, tFactory factory);

protected:
  std::unique_ptr<kv::client::UseCaseInterface> mUseCase;
};

/// A new implementation of the use-case type `type`, owned by the caller;
/// null for a type without one (0, 10 and beyond, or one not registered).
KEVRANEDBADAPTER_EXPORT UseCaseImplInterface* CreateUseCaseImpl(std::int32_t type);

} // namespace kv::kvimpl
