/*
 * Builds the link markup for metadata labels and opens clicked links through the desktop if their
 * scheme is allowed.
 */
#include <LumerisPlugin/MetadataLinks.h>

#include "PluginLog.h"

#include <QDesktopServices>
#include <QUrl>

namespace kv::client::metadatalinks {

QString linkHtml(const QString& url, const QString& text, const QString& style) {
  QString target = url;
  target.replace(QLatin1Char('"'), QLatin1String("%22"));
  const QString styleAttribute =
      style.isEmpty() ? QString() : QStringLiteral("style=\"%1\" ").arg(style.toHtmlEscaped());
  // Filling all places in one call keeps a %22 or %1 inside the url or name from being taken as a
  // place marker.
  return QStringLiteral("<a %1href=\"%2\">%3</a>").arg(styleAttribute, target.toHtmlEscaped(), text.toHtmlEscaped());
}

bool openLink(const QString& link) {
  const QUrl url(link);
  const QString scheme = url.scheme().toLower();
  // A link without a scheme is refused as well, since the empty string is not in the list.
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp") &&
      scheme != QLatin1String("mailto") && scheme != QLatin1String("file")) {
    pluginlog::Line(qz::WARNING) << "Metadata link not opened, its scheme is not allowed: '"
                                 << url.scheme().toStdString() << "'";
    return false;
  }
  return QDesktopServices::openUrl(url);
}

} // namespace kv::client::metadatalinks
