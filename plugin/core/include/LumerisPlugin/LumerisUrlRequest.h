#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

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
  /// Select: what designates the parts, the filter's data (the query text, or
  /// the eight-item box list), and the selection mode (1, plus 4 to go to the
  /// result, plus 8 to ghost the rest).
  enum Designation { MetadataQuery, Box };
  Designation designation = MetadataQuery;
  QVariant filterData;
  int mode = 0;

  /// Only for URLs of the scheme "lumeris" naming this machine ("localhost"
  /// or "127.0.0.1"). Query values are percent-decoded once more after the
  /// query's own decoding; a repeated key keeps its later value. Box bounds
  /// must each have a minimum below the maximum, so NaN bounds are refused.
  /// `unitFactor` is the box data's last value: one millimetre in the
  /// build's unit, the margin by which the database widens the box.
  static LumerisUrlRequest Parse(const QUrl& url, double unitFactor);
};

} // namespace kv::client
