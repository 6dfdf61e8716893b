#pragma once

#include <QString>

class QWidget;

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// Asks for a "*.oo" session file, starting in the session folder, with the
/// application's engine updates off while the dialog is open. Empty when
/// none was chosen. GUI thread only.
QString AskSessionFile(kal::qzDMIApplication* application, QWidget* parent, const QString& caption, bool save);

} // namespace kv::client
