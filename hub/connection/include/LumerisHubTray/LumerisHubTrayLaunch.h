#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

extern "C" {

/// Runs the hub in the calling thread, which becomes the GUI thread, and
/// returns the program's exit code: 0 after "Exit" or when another hub of
/// the same program and user runs already (it is handed this start's
/// request), 2 when the hub's lock file is held elsewhere, otherwise the
/// event loop's result. Arguments are UTF-8; argv[0] is the program path.
/// One call per process at a time; libraries are initialised and
/// terminated inside.
LUMERISHUBTRAY_EXPORT int launchHub(int argc, char** argv);
}
