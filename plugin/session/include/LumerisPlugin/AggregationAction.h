#pragma once

#include <LumerisPlugin/CommandAction.h>

#include <TaskCore/AssetDriver.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::client {

struct ServicesInterface;

/// "AggregationAction": collects through the asset driver the distinct
/// values of some task fields (bits of `asset::AssetDriver::AggregationTerm`:
/// 1 tags, 2 creators, 4 modifiers) over the stored tasks shared with the
/// user's teams or owned by the user, and keeps the last results; tags
/// entered locally are kept beside them for the tag completer. A trigger
/// that finds the driver busy retries every 150 ms. The services bundle and
/// the driver are not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT AggregationAction : public CommandAction {
  Q_OBJECT
public:
  /// Milliseconds on a monotonic time base.
  using tClock = std::function<std::int64_t()>;

  /// Results older than this many seconds need a refresh.
  static constexpr std::int64_t kRefreshSeconds = 900;

  /// The clock defaults to the system time base.
  AggregationAction(kal::kalActionManager* manager, ServicesInterface* services,
                    asset::AssetDriver* driver, tClock clock = tClock());
  ~AggregationAction() override;

  /// Stores the term bits and triggers the action.
  void aggregate(std::uint32_t term);
  /// True before the first trigger and once more than 900 s passed since
  /// the last one.
  bool needsRefresh() const;
  /// The values of that single term in the last results; empty when absent.
  std::list<std::string> getTerms(std::uint32_t term) const;
  /// The stored tags, then the local ones, each once (first kept).
  QStringList getTagCompleterList() const;
  /// Adds the text unless an equal value is there already.
  void addLocalTerm(const QString& text);

signals:
  void aggregationDone(kv::asset::AssetDriver::tAggregationResults pResults);
  void aggregationFailed(QString pReason);

protected slots:
  virtual void onTriggered();

private:
  static void OnAggregationDone(asset::AssetDriver::tAggregationResults& results,
                                unsigned int count, asset::AssetDriver::RequestResultStatus status,
                                void* action);

  ServicesInterface* mServices;
  asset::AssetDriver* mAssetDriver;
  tClock mClock;
  QString mUserId;
  QStringList mUserTeams;
  std::uint32_t mTerm = 0;
  asset::AssetDriver::tAggregationResults mResults;
  std::vector<std::string> mLocalTerms;
  std::optional<std::int64_t> mLastTriggerMs;
};

} // namespace kv::client
