#pragma once

// Where a task export goes: the save dialog the export panels open, and
// the signed-in account's export folders around it.

#include <TaskCore/ExportServicesInterface.h>

#include <QString>

namespace kv::client {

struct ServicesInterface;

namespace exporttarget {

/// The signed-in account's default export folder; the documents folder
/// when there is no account database or no such account.
QString StartFolder(const ServicesInterface& services);

/// Asks the user for the file an export of `profilType` writes: the export
/// services' save dialog, started in StartFolder. The folder chosen is
/// stored in the account as "lastExportDirectory" (nothing is stored
/// without an account). Names that are not valid when the dialog is
/// cancelled or there are no export or GUI services. GUI thread; modal.
ExportServicesInterface::ExportFileNames Ask(const ServicesInterface& services,
                                             const QString& profilType);

} // namespace exporttarget
} // namespace kv::client
