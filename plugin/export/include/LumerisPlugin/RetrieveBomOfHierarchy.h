#pragma once

#include <LumerisPlugin/BomRecords.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/HierarchyExportResult.h>

#include <map>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
}

namespace kv::client {

class GuiScriptCustomizer;
class UseCaseSolver;

using tBomParts = std::map<kv::tPartId, BomPartRecord>;
using tBomInstances = std::map<kv::tPartInstanceId, BomInstanceRecord>;

/// The bill-of-materials data of a hierarchy of part instances: one record
/// per part with what the customisation script's "export_getPartBom" made
/// of the part's metadata, and, when `instances` is not null, one record per
/// instance with its instance and link metadata. The database is asked
/// through `solver` in batches of at most 5000 ids (part, link and
/// instance-metadata ids together), each part once; records whose part or
/// instance-metadata id has a source other than the build are passed over.
///
/// False when a batch fails, is cancelled through `progress` (may be null)
/// or comes back as another use case, or when two parts get the same
/// non-empty name; the maps then keep what earlier batches filled. Runs on
/// the calling thread, which owns the solver, the customizer and the maps
/// for the whole call; it processes that thread's Qt events while it waits.
LUMERISPLUGIN_EXPORT bool RetrieveBomOfHierarchy(UseCaseSolver* solver,
                                                 const std::vector<kv::HierarchyExportResult>& hierarchy,
                                                 tBomParts& parts, tBomInstances* instances,
                                                 GuiScriptCustomizer* customizer,
                                                 qz::qzProgressNotifierInterface* progress);

} // namespace kv::client
