#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>
#include <QUrl>

namespace kv::client {

/// Whether a link of the identity card may be opened: http, https, ftp,
/// mailto and file schemes only (any case).
LUMERISPLUGIN_EXPORT bool isOpenableMetadataLink(const QUrl& url);

/// Opens an openable link with the system's handler and returns true; logs
/// a WARNING and returns false for any other scheme. GUI thread only.
LUMERISPLUGIN_EXPORT bool openMetadataLink(const QUrl& url);

/// The markup of a link whose target and shown text come from metadata:
/// the text HTML-escaped, quotes of the target percent-encoded and the
/// rest of it HTML-escaped, so neither can end the attribute or add markup.
LUMERISPLUGIN_EXPORT QString metadataLinkMarkup(const QString& url, const QString& text);

} // namespace kv::client
