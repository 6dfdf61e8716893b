#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/LumerisUrlRequest.h>

#include <QObject>
#include <QUrl>

namespace kv {
class KevranePlugin;
}

namespace kv::client {

/// The desktop services' handler of the scheme "lumeris" while it exists:
/// downloads or shows a task, runs a search, or selects what a metadata
/// query or a box designates. A refused URL is one WARNING line and changes
/// nothing. The plug-in is not owned and outlives the handler. GUI thread.
class LUMERISPLUGIN_EXPORT LumerisUrlHandler : public QObject {
  Q_OBJECT

public:
  explicit LumerisUrlHandler(KevranePlugin* plugin);
  ~LumerisUrlHandler() override;

  /// What the URL asks of the open build; a box is read in the build's unit
  /// (millimetres while none is open).
  LumerisUrlRequest parse(const QUrl& url) const;

signals:
  /// A search to run as if typed into the main window's search field.
  void searchRequested(const QString& pText);

public slots:
  void onUrl(const QUrl& pUrl);

private:
  void download(const QByteArray& task);
  void select(const LumerisUrlRequest& request);

  KevranePlugin* mPlugin;
};

} // namespace kv::client
