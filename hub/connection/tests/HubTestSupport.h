#pragma once

// Runs the hub in the test process: each test is its own process (ctest
// runs them one by one), with a temporary HOME, XDG folders and runtime
// folder of its own, so that tests running side by side never see each
// other's hub. A scenario runs inside the hub's event loop once it starts.

#include <qzSystem/qzVariantMapImpl.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QApplication;
class QGuiApplication;
class QWidget;

namespace kv {
class HubWidget;
}

namespace hubtest {

/// Makes the temporary folders and points HOME and the XDG variables at
/// them; returns the root. Once per process.
std::string PrepareEnvironment();

/// A GUI application for tests that need one without the hub, when none
/// exists yet (offscreen without a display), else null; the caller deletes
/// it.
QGuiApplication* NewGuiApplicationIfNone();
/// The same with widgets (a QApplication), for tests that make windows.
QApplication* NewWidgetApplicationIfNone();

/// Starts the system and HTTP libraries for tests that reach the directory
/// stand-in: its CA (when caFile is not empty) and its browser stub are
/// used, no proxy variable is. EndNetwork undoes it.
void StartNetwork(const std::string& caFile);
void EndNetwork();

/// The directory stand-in's state file (ports, CA): empty when it does not
/// run.
qz::qzVariant::qzVariantMapImpl DirectoryState();

/// Readies a sign-in at the directory's stand-in: the browser stub logs to
/// browserLog (unless QZ_BROWSER_LOG is set already) and the stand-in's keys
/// become the hub's directory.keys, mode 0600.
void PrepareDirectorySignIn(const std::string& browserLog);

/// Calls launchHub with the program path and arguments; scenario (may be
/// empty) runs in the event loop, which it must end (`Exit`).
int RunHub(const std::vector<std::string>& arguments, std::function<void()> scenario);

/// Processes events until predicate holds or limitMs passed.
bool WaitFor(const std::function<bool()>& predicate, int limitMs = 10000);

/// The main window, once its pages exist (null after the wait failed).
kv::HubWidget* WaitForHubWidget();
/// The action a tray or window click would send.
void SendAction(kv::HubWidget* widget, const QString& action);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

/// The hub settings file for this process's HOME, written with entries
/// "key=value" under [General] or their own groups ("Group/key").
void WriteHubSettings(const std::vector<std::pair<QString, QString>>& entries);

} // namespace hubtest
