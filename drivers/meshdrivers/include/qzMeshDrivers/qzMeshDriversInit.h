#pragma once

#include <qzMeshDrivers/qzMeshDriversExport.h>
#include <qzMeshDrivers/qzMeshDriversVersion.h>

#include <string>
#include <vector>

namespace qz {

/// The mesh-format library's life cycle, counted ("mesh"). Only the first
/// initialisation works: it creates the library's drivers and appends them
/// to the I/O manager's mesh drivers; the STEP export joins, last, when the
/// AP242 EXPRESS schema "/step/ap242_1_36_mim_lf.exp" loads from one of
/// the resource folders, tried in order (the folder text and that path are
/// joined as they are). A relative folder is taken from the program's own
/// folder. Without a schema a WARNING line names the folders and the other
/// drivers work all the same. Later initialisations only count: their
/// folders are not looked at. Only the last termination unregisters and
/// deletes the drivers. Callers reach the drivers through the I/O manager,
/// never by name.
///
/// Main thread, after the scene graph's initialisation (the I/O manager
/// must exist) and before its termination.
QZMESHDRIVERS_EXPORT void initializeQzMeshDrivers(const std::string& resourceFolderUtf8);
QZMESHDRIVERS_EXPORT void initializeQzMeshDrivers(const std::vector<std::string>& resourceFoldersUtf8);
QZMESHDRIVERS_EXPORT void terminateQzMeshDrivers();

} // namespace qz
