#pragma once

#include <qzTxtDrivers/qzTxtDriversExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qz {

/// The text library's life cycle, counted ("txt"): only the first call of
/// initializeQzTxtDrivers creates its three drivers and appends them to the
/// I/O manager's registries (a text driver, an INI driver for "ini" and
/// "fx" files, a material-library driver for "xml" files); only the last
/// matching terminateQzTxtDrivers unregisters and deletes them. Callers then
/// read through qzIoManager's text, INI and material managers and never name
/// a driver. Main thread, between initializeQzSceneGraph and
/// terminateQzSceneGraph.
QZTXTDRIVERS_EXPORT void initializeQzTxtDrivers();
QZTXTDRIVERS_EXPORT void terminateQzTxtDrivers();

} // namespace qz

namespace qzTxtDrivers {

/// The version of the text library: 3.0.0.30 of June 2026.
struct Version : qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6> {};

} // namespace qzTxtDrivers
