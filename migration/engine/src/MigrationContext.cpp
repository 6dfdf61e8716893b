/*
 * Gathers what a migration step is given to work with, and answers whether the run was asked to
 * stop. The cancel flag is reached through a pointer, so a change made during a run shows at the
 * next check.
 */
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationModuleInterface.h>

#include <atomic>

namespace kv::migration {

namespace {
// Never written: the flag of runs without one.
bool kNeverCancelled = false;
}

MigrationContext::MigrationContext(qz::pg::qzPostgreConnectionPool& pgPool,
                                   qz::http::HttpConnectionPool& httpPool,
                                   const MigrationParameters& parameters,
                                   const VersionDescriptor& current, const bool* cancel)
    : mPgPool(pgPool), mHttpPool(httpPool), mParameters(parameters), mCurrent(current),
      mCancel(cancel ? cancel : &kNeverCancelled) {}

MigrationContext::~MigrationContext() = default;

const bool& MigrationContext::getCancelMigrationBoolRef() const { return *mCancel; }

// A null flag means no cancel. The load is atomic because another thread may set the flag
// meanwhile; the cast is there for atomic_ref, and nothing is written through it.
bool IsCancelRequested(const bool* cancel) {
  return cancel &&
         std::atomic_ref<bool>(const_cast<bool&>(*cancel)).load(std::memory_order_relaxed);
}

bool MigrationContext::isCancelRequested() const { return IsCancelRequested(mCancel); }

MigrationModuleInterface::MigrationModuleInterface() = default;
MigrationModuleInterface::~MigrationModuleInterface() = default;

} // namespace kv::migration
