/*
 * Implements the base behaviour of a task: identity, SQL prefix, default hooks and access to
 * processing data. Construction stores the session, type and object and draws a sequence number
 * from a process-wide counter. setProcessingContext lends the converter, triangle counts and
 * geometry cache; while the converter or cache is null, its accessor hands out an empty fallback.
 */
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/SessionSchemaName.h>
#include <KevraneDBAdapter/Task.h>

#include <LiveGenCore/ofGeometricDbCache.h>

namespace kv::kvimpl::filtermgrprivate {

namespace {

// Atomic, so tasks built on different threads draw their numbers without a lock; fetch_add returns
// the old value, hence the first task gets 1.
std::atomic<std::int32_t> gSequenceCounter{0};

struct NameOfType {
  std::int32_t type;
  const char* name;
};

constexpr NameOfType kTypeNames[] = {
    {TT_MaskInit, "TT_MaskInit"},
    {TT_MaskUpdate, "TT_MaskUpdate"},
    {TT_MaskManager, "TT_MaskManager"},
    {TT_ManagerInit, "TT_ManagerInit"},
    {TT_MaskFilter, "TT_MaskFilter"},
    {TT_FilterInit, "TT_FilterInit"},
    {TT_FilterUpdate, "TT_FilterUpdate"},
    {TT_MaskSolver, "TT_MaskSolver"},
    {TT_SolverInit, "TT_SolverInit"},
    {TT_SolverUpdate, "TT_SolverUpdate"},
    {TT_MaskVisibilityCtx, "TT_MaskVisibilityCtx"},
    {TT_VisibilityCtxInit, "TT_VisibilityCtxInit"},
    {TT_VisibilityCtxUpdate, "TT_VisibilityCtxUpdate"},
    {TT_MaskConfCtx, "TT_MaskConfCtx"},
    {TT_ConfCtxInit, "TT_ConfCtxInit"},
    {TT_ConfCtxUpdate, "TT_ConfCtxUpdate"},
    {TT_MaskExport, "TT_MaskExport"},
    {TT_ExportUpdate, "TT_ExportUpdate"},
    {TT_MaskUseCaseSolver, "TT_MaskUseCaseSolver"},
    {TT_UseCaseSolverUpdate, "TT_UseCaseSolverUpdate"},
};

// Null for an unlisted type lets the callers choose their own fallback: TT_Unknown in
// formatTaskTypeName, unknown in getStatisticsKey.
const char* findTypeName(std::int32_t type) {
  for (const NameOfType& entry : kTypeNames)
    if (entry.type == type) return entry.name;
  return nullptr;
}

} // namespace

const char* formatTaskTypeName(std::int32_t type) {
  const char* name = findTypeName(type);
  return name ? name : "TT_Unknown";
}

Task::Task(std::int32_t type, bool skipExecution, const std::string& sessionId, tObject* object)
    : mSessionId(sessionId), mType(type), mSkipExecution(skipExecution ? 1 : 0), mObject(object),
      mSequenceNumber(gSequenceCounter.fetch_add(1) + 1) {}

Task::~Task() = default;

bool Task::setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface&, bool&) { return false; }
void Task::processResultImpl(kvGenericResult&) {}
void Task::resolveServerSideIds(const tLiveSet&) {}
void Task::onFinalizeLocked(const tLiveSet&) {}
void Task::mainThreadFinalize() {}
void Task::onQueryFinished(std::int32_t, const std::string&, std::int64_t, std::int64_t) {}

std::string Task::getStatisticsKey() const {
  const char* name = findTypeName(mType);
  return name ? name : "unknown";
}

// The call text is appended as is, so it must already be valid SQL: session ab with f(1) gives
// SELECT "UserData_ab".f(1).
std::string Task::makeStatement(const std::string& call) const {
  return "SELECT " + QuoteSessionSchemaName(mSessionId) + "." + call;
}

// Only pointers are kept, so the objects must outlive their use by the task.
void Task::setProcessingContext(kv::client::InstanceIdToGeomIdConverter* converter,
                                const std::vector<std::uint32_t>* trianglesPerGeomId,
                                const of::ofGeometricDbCache* geometricDbCache) {
  mConverter = converter;
  mTrianglesPerGeomId = trianglesPerGeomId;
  mGeometricDbCache = geometricDbCache;
}

kv::client::InstanceIdToGeomIdConverter& Task::editConverter() {
  if (mConverter) return *mConverter;
  // Converts nothing and says so; one per thread, as converters keep
  // scratch state.
  thread_local kv::client::InstanceIdToGeomIdConverter withoutCache(nullptr);
  // This object belongs to the calling thread, so the reference must not be kept past that
  // thread's end.
  return withoutCache;
}

const of::ofGeometricDbCache& Task::getGeometricDbCache() const {
  if (mGeometricDbCache) return *mGeometricDbCache;
  // Built once, on first use, even when several threads arrive together; all tasks without a cache
  // share it.
  static const of::ofGeometricDbCache empty;
  return empty;
}

} // namespace kv::kvimpl::filtermgrprivate
