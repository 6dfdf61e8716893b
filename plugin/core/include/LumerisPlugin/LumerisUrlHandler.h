#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <cstdint>

namespace kv {
class KevranePlugin;
}

namespace kv::client {

/// What a "lumeris" URL asks for, read without acting on it. Either
/// `warning` says why the URL is refused, or `operation` names what to do
/// with the fields that operation uses.
struct LUMERISPLUGIN_EXPORT LumerisUrlRequest {
  enum Operation { Refused, Download, Show, Search, Select };
  Operation operation = Refused;
  QString warning;
  /// Download and Show: the task's container id.
  QByteArray task;
  /// Search: the text to search.
  QString cql;
  /// Select: the filter's type (1 metadata query, 2 box) and data, and the
  /// selection mode (1, plus 4 to go to the result, plus 8 to ghost the rest).
  std::uint32_t filterType = 0;
  QVariant filterData;
  int mode = 0;

  /// Only for URLs of the scheme "lumeris" naming this machine ("localhost"
  /// or "127.0.0.1"). Query values are percent-decoded once more after the
  /// query's own decoding; a repeated key keeps its later value. Box bounds
  /// must each have a minimum below the maximum, so NaN bounds are refused.
  /// `unitFactor` is the box data's factor from the build's unit to
  /// millimetres.
  static LumerisUrlRequest Parse(const QUrl& url, double unitFactor);
};

/// The desktop services' handler of the scheme "lumeris" while it exists:
/// downloads or shows a task, runs a search, or selects what a metadata
/// query or a box designates. A refused URL is one WARNING line and changes
/// nothing. The plug-in is not owned and outlives the handler. GUI thread.
class LUMERISPLUGIN_EXPORT LumerisUrlHandler : public QObject {
  Q_OBJECT

public:
  explicit LumerisUrlHandler(KevranePlugin* plugin);
  ~LumerisUrlHandler() override;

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
