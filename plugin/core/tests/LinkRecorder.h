#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace lumerisplugintest {

/// Receives the links that the desktop would open, for the schemes it is
/// registered for while it lives, in place of the desktop's own handler.
/// GUI thread.
class LinkRecorder : public QObject {
  Q_OBJECT
public:
  explicit LinkRecorder(const std::vector<QString>& schemes) : mSchemes(schemes) {
    for (const QString& scheme : mSchemes) QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~LinkRecorder() override {
    for (const QString& scheme : mSchemes) QDesktopServices::unsetUrlHandler(scheme);
  }
  QStringList opened;

public slots:
  void open(const QUrl& url) { opened.append(url.toString()); }

private:
  std::vector<QString> mSchemes;
};

} // namespace lumerisplugintest
