#pragma once

#include <LumerisPlugin/CommandAction.h>

#include <TaskCore/AssetDriver.h>
#include <qzSystem/qzTypes.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace kv::client {

struct ServicesInterface;

/// "CloudSearchAction": searches the stored tasks through the asset driver
/// (full text, or exact name with one container left out), filtered by task
/// type (kind 0), team (1), tag (2) and last modifier (3), sorted, and
/// delivers the found tasks by signal. Without admin view only tasks shared
/// with the teams (the user's own when none is set) or owned by the user
/// are found. The user's identity is read from the common services at the
/// first trigger and kept.
///
/// A trigger that finds the driver busy retries every 150 ms with the
/// parameters of that trigger, whatever they have become since.
/// The services bundle and the driver are not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT CloudSearchAction : public CommandAction {
  Q_OBJECT
public:
  CloudSearchAction(kal::kalActionManager* manager, ServicesInterface* services,
                    asset::AssetDriver* driver);
  ~CloudSearchAction() override;

  void setSearchText(const QString& text);
  const QString& getSearchText() const;
  /// Another kind is ignored by the setter and answered empty by the getter.
  void setFilterValues(int kind, const QStringList& values);
  QStringList getFilterValues(int kind) const;
  void setAllFilterValues(const QStringList& taskTypes, const QStringList& modifiers,
                          const QStringList& tags, const QStringList& teams);
  void setAdminView(bool adminView);
  /// An `asset::AssetDriver::QuerySortBy` value.
  void setSortOrder(int sortOrder);
  std::uint64_t getMaxResults() const;
  /// True when the text and the four filter lists are empty.
  bool isSearchEmpty() const;
  /// Searches synchronously for the tasks named `name` (in any case) other
  /// than the container `excludedId`; the search text, the exact-name flag
  /// and the excluded id are cleared afterwards.
  void triggerSearchFor(const QString& name, const QString& excludedId);

signals:
  void searchDone(kv::asset::AssetDriver::tSearchResults pResults, qzUInt32 pTotalHits);
  void searchFailed(QString pReason);

protected slots:
  virtual void onTriggered();

private:
  struct Parameters;

  void search(const Parameters& parameters);
  void fail(const QString& reason);
  static void OnSearchDone(asset::AssetDriver::tSearchResults& results, unsigned int total,
                           asset::AssetDriver::RequestResultStatus status, void* action);

  ServicesInterface* mServices;
  asset::AssetDriver* mAssetDriver;
  std::unique_ptr<Parameters> mParameters;
};

} // namespace kv::client
