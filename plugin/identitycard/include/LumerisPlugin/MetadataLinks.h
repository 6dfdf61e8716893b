#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>

/// The links that identity-card metadata carries: how they are written into
/// a label's rich text and which of them are opened. GUI thread only.
namespace kv::client::metadatalinks {

/// "<a href=\"url\">text</a>" with the text HTML-escaped and the url's
/// quotes as %22 and its other markup characters escaped, so that neither
/// can end the attribute or add markup. A non-empty `style` (trusted: the
/// caller's own CSS) goes into the anchor's style attribute, before href.
LUMERISPLUGIN_EXPORT QString linkHtml(const QString& url, const QString& text, const QString& style = QString());

/// Opens the link with the system's handler for the http, https, ftp,
/// mailto and file schemes (any case) and returns what the handler said;
/// any other scheme is logged as a WARNING and not opened (false).
LUMERISPLUGIN_EXPORT bool openLink(const QString& link);

} // namespace kv::client::metadatalinks
