#pragma once

// Text that others wrote (documents, servers) shown in a tool tip: Qt
// guesses the format of a tool tip from its text, and markup there is
// rendered (an <img> naming a pipe blocks the GUI while it reads it).

#include <QString>

namespace kv::client::impl {

/// The tool tip that shows `text` exactly as it is.
inline QString PlainToolTip(const QString& text) {
  return text.isEmpty() ? text : QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace kv::client::impl
