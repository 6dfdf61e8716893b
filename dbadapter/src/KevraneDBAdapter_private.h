#pragma once

#include <KevraneDBAdapter/FilterManager.h>

#include <TaskCore/ConfInformation.h>

#include <QByteArray>
#include <QMap>

#include <map>
#include <memory>
#include <string>

namespace kv::client {

/// What the adapter keeps of the opened build.
class KevraneDBAdapter_private {
public:
  KevraneDBAdapter_private();
  virtual ~KevraneDBAdapter_private();

  /// Reads the three project documents into mProjectDocuments.
  bool loadProjectDocuments();
  /// Reads the configurations into mStaticConfList.
  bool loadStaticConfList();

  std::map<std::string, kv::conf::ConfInformation> mStaticConfList;
  QMap<QByteArray, QByteArray> mProjectDocuments;
  std::unique_ptr<kv::kvimpl::FilterManager> mFilterManager;
};

} // namespace kv::client
