#include <LumerisPlugin/MetadataLinks.h>

#include "PluginLog.h"

#include <QDesktopServices>

namespace kv::client {

bool isOpenableMetadataLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp") ||
         scheme == QLatin1String("mailto") || scheme == QLatin1String("file");
}

bool openMetadataLink(const QUrl& url) {
  if (!isOpenableMetadataLink(url)) {
    pluginlog::Line(qz::WARNING) << "Metadata link not opened, scheme '" << url.scheme().toStdString()
                                 << "' is not allowed";
    return false;
  }
  return QDesktopServices::openUrl(url);
}

QString metadataLinkMarkup(const QString& url, const QString& text) {
  QString target = url;
  target.replace(QLatin1Char('"'), QLatin1String("%22"));
  return QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace kv::client
