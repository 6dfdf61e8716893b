#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QString>
#include <QUrl>

namespace kv {

/// Hands a URL to the desktop: a web page to the user's browser, a local
/// file to the program the desktop opens its kind with. The desktop's opener
/// program ("xdg-open", looked for on the search path) gets the encoded URL
/// as its only argument; when it cannot be started, a web page goes to the
/// browser that BROWSER names: a command line, or several separated by ':'
/// and tried in order, with "%s" standing for the URL (else the URL follows
/// the command's arguments). No shell reads the URL or BROWSER.
///
/// The program is spawned (posix_spawn) and runs on its own: the caller
/// never waits for it, and no code of this process runs in a copy of it
/// before the program starts, so a lock that another thread holds at that
/// moment (the allocator's, Qt's) cannot keep the start from ending. The
/// hub's other threads allocate all the time; a start through fork, as
/// QDesktopServices does, could leave its child waiting for such a lock
/// and the caller, the GUI thread, waiting for the child. Stateless; any
/// thread.
class LUMERISHUBTRAY_EXPORT DesktopOpener {
public:
  DesktopOpener() = delete;

  /// True once a program was started with the URL; false, with the reason
  /// in error, when none could be or the URL is not valid and absolute (a
  /// relative one, such as "-x", could be read as an option).
  static bool Open(const QUrl& url, QString& error);
};

} // namespace kv
