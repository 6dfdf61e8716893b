#pragma once

// Text that comes from outside the program (documents, servers, scripts,
// other users) shown in a label, a tool tip or a toast. Qt takes any text
// that looks like markup for rich text, and rich text reads every file its
// images name: `<img src="a pipe">` blocks the GUI thread for good, and
// markup can restyle or hide what the user reads. These forms show the text
// as it stands. Stateless; the label form on the label's thread, the text
// form on any thread.

#include <AppWidgetKit/AppWidgetKitExport.h>

#include <QString>

class QLabel;

namespace kv::client::plaintext {

/// Shows `text` on the label as it stands: the label is switched to plain
/// text first.
APPWIDGETKIT_EXPORT void setLabelText(QLabel& label, const QString& text);

/// The form of `text` for a place that guesses the format by itself (a tool
/// tip, a toast): the text itself when Qt would not take it for markup,
/// otherwise the text escaped into a paragraph that keeps its spaces and
/// line breaks, which reads exactly `text` and names no resource.
APPWIDGETKIT_EXPORT QString forAutoFormat(const QString& text);

} // namespace kv::client::plaintext
