#pragma once

// Input that comes the way a user's does: from the X server the tests run
// on (Xvfb), through Qt's own connection, so that Qt's event loop sees it
// as user input. Kept out of the other headers: Xlib's macros clash with
// Qt's and the test framework's names. Each call opens a connection of its
// own to $DISPLAY and is false when the server cannot be reached.

namespace tasklibtest {

/// Asks the X window `window` to close, as a click on its title bar's close
/// button does (the window manager's "delete window" message).
bool SendXCloseRequest(unsigned long window);

/// Sends the window a message of no meaning to it. Qt takes user input it
/// held back (while its loop excluded user input) only when the server
/// sends something more, as the next mouse move would.
bool SendXNotice(unsigned long window);

} // namespace tasklibtest
