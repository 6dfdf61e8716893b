#pragma once

#include <QString>

class QAction;
class QWidget;

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// Asks for a "*.oo" session file, starting in the session folder, with the
/// application's engine updates off while the dialog is open. Empty when
/// none was chosen. GUI thread only.
QString AskSessionFile(kal::qzDMIApplication* application, QWidget* parent, const QString& caption, bool save);

/// Whether an action that leaves the current session may go on at once:
/// the session needs no saving, or the user declined. After a Yes the save
/// action carries on with `self` once it has saved. GUI thread only.
bool MayLeaveSession(kal::qzDMIApplication* application, QAction* self);

} // namespace kv::client
