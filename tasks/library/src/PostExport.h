#pragma once

// The end of every export of the task library: the profile's post-export
// command, started on its own.

#include <TaskCore/ExportServicesInterface.h>

namespace kv::client {

class ExportProfilModelInterface;

namespace postexport {

/// Starts the profile's post-export command for the export `names`
/// describe, detached and without a shell: the template is split into
/// program and arguments first, then each path goes whole into the argument
/// that names it, so a path cannot add, split or quote arguments. The
/// program runs in its own folder and is not waited for. Logs the DEBUG
/// line "Start post export " and the command line (qualifier "export"),
/// and the WARNING "Fail to start post process " and the command line when
/// it does not start. True when the template is empty (nothing started,
/// nothing logged) or the program started. GUI thread.
bool Start(const ExportProfilModelInterface& profile,
           const ExportServicesInterface::ExportFileNames& names);

} // namespace postexport
} // namespace kv::client
