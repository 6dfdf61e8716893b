#pragma once

#include <KevraneDBAdapter/FilterManager.h>

#include <TaskCore/ConfInformation.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <QByteArray>
#include <QMap>

#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreConnectionPool;
}

namespace kv::client {

/// What the adapter keeps of the opened build.
class KevraneDBAdapter_private {
public:
  KevraneDBAdapter_private();
  virtual ~KevraneDBAdapter_private();

  /// What a read ahead of the connection found, as the statements'
  /// rows: each part only when its statement ran and its rows were read.
  struct ReadAhead {
    qz::pg::qzPostgreConnectionPool* pool = nullptr;
    qz::pg::qzPostgreConnectionParameters parameters;
    bool confsRead = false;
    std::vector<std::string> confTexts;
    bool documentsRead = false;
    QMap<QByteArray, QByteArray> documents;
  };

  /// Reads the three project documents into mProjectDocuments; `ahead`'s
  /// when it holds them.
  bool loadProjectDocuments(ReadAhead& ahead);
  /// Reads the configurations into mStaticConfList; from `ahead`'s rows
  /// when it holds them.
  bool loadStaticConfList(ReadAhead& ahead);
  /// Waits for the read ahead, if one was started, and gives what it found
  /// when it read from `pool` with `parameters`; an empty one otherwise.
  ReadAhead takeReadAhead(const qz::pg::qzPostgreConnectionPool* pool,
                          const qz::pg::qzPostgreConnectionParameters& parameters);

  std::map<std::string, kv::conf::ConfInformation> mStaticConfList;
  QMap<QByteArray, QByteArray> mProjectDocuments;
  std::unique_ptr<kv::kvimpl::FilterManager> mFilterManager;
  /// The read started by readAhead, until connectToDB or
  /// disconnectFromDB takes it.
  std::future<ReadAhead> mReadAhead;
};

} // namespace kv::client
