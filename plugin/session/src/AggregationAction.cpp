/*
 * Asks the asset driver for the aggregated values of one term, keeps the answer, and hands it out
 * through signals, plain lists and a list for tag completion. Each request starts from a trigger,
 * and its answer arrives in a static callback that gets the action back as user data. While the
 * driver is busy the request is put off by a timer, so the term is read when the request leaves,
 * not when it was asked for. Tags added locally are stored apart from the driver's answer and
 * survive its replacement.
 */
#include <LumerisPlugin/AggregationAction.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <sstream>

namespace kv::client {

namespace {

QString translated(const char* text) {
  return QCoreApplication::translate("AggregationAction", text);
}

} // namespace

AggregationAction::AggregationAction(kal::kalActionManager* manager, ServicesInterface* services,
                                     asset::AssetDriver* driver, tClock clock)
    : CommandAction("AggregationAction", "Aggregate terms from 3davavi cloud", manager),
      mServices(services), mAssetDriver(driver),
      mClock(clock ? std::move(clock) : [] { return qz::qzSystemUtils::GetTimeBaseMs(); }) {
  connect(this, &QAction::triggered, this, &AggregationAction::onTriggered);
}

AggregationAction::~AggregationAction() = default;

void AggregationAction::aggregate(std::uint32_t term) {
  mTerm = term;
  trigger();
}

// True until a first request is made, then again once more than kRefreshSeconds have passed. The
// time counted from is that of the request, not of its answer, so a failed request also delays the
// next refresh.
bool AggregationAction::needsRefresh() const {
  return !mLastTriggerMs || mClock() - *mLastTriggerMs > kRefreshSeconds * 1000;
}

std::list<std::string> AggregationAction::getTerms(std::uint32_t term) const {
  const auto found = mResults.find(static_cast<asset::AssetDriver::AggregationTerm>(term));
  return found != mResults.end() ? found->second : std::list<std::string>();
}

QStringList AggregationAction::getTagCompleterList() const {
  QStringList list;
  for (const std::string& tag : getTerms(asset::AssetDriver::AT_Tags))
    list << QString::fromStdString(tag);
  for (const std::string& tag : mLocalTerms) list << QString::fromStdString(tag);
  // Keeps the first of equal entries, so a tag known to both sides stays at its place among the
  // driver's terms.
  list.removeDuplicates();
  return list;
}

void AggregationAction::addLocalTerm(const QString& text) {
  std::string value = text.toStdString();
  if (std::find(mLocalTerms.begin(), mLocalTerms.end(), value) == mLocalTerms.end())
    mLocalTerms.push_back(std::move(value));
}

void AggregationAction::onTriggered() {
  if (!mAssetDriver) {
    emit aggregationFailed(translated("Aggregation Failed : Missing asset driver"));
    return;
  }
  if (mAssetDriver->isTaskRunning()) {
    // Comes back every 150 ms for as long as the driver is busy. The action is the timer's context
    // object, so deleting it drops the retry.
    QTimer::singleShot(150, this, &AggregationAction::onTriggered);
    return;
  }
  mLastTriggerMs = mClock();
  CommonServicesInterface* common = mServices ? mServices->mCommonServices : nullptr;
  // The user and teams are fetched once and reused; an id that came back empty is asked for again
  // at the next request.
  if (mUserId.isEmpty() && common) {
    mUserId = QString::fromUtf8(common->getUserId());
    mUserTeams.clear();
    for (const auto& team : common->getUserTeams()) mUserTeams << team.first;
  }
  asset::AssetDriver::FilterInformations filter;
  filter.mTeams = mUserTeams;
  filter.mUserId = mUserId;
  if (!mAssetDriver->getAggregation(static_cast<asset::AssetDriver::AggregationTerm>(mTerm), filter,
                                    &AggregationAction::OnAggregationDone, this))
    emit aggregationFailed(translated("Aggregation Failed : Cannot aggregate terms from elastic"));
}

void AggregationAction::OnAggregationDone(asset::AssetDriver::tAggregationResults& results,
                                          unsigned int,
                                          asset::AssetDriver::RequestResultStatus status,
                                          void* action) {
  auto* self = static_cast<AggregationAction*>(action);
  if (status.mType != asset::AssetDriver::RRST_Ok) {
    std::ostringstream text;
    text << status;
    qz::qzLogObject(qz::CRITICAL, "asset", qz::qzLog::editPtr())
        << "AggregationAction error " << text.str();
    emit self->aggregationFailed(
        QCoreApplication::translate("CloudSearchAction", "Search Failed : network error"));
    return;
  }
  // The whole map is replaced, while a failed answer leaves the earlier one in place.
  self->mResults = std::move(results);
  emit self->aggregationDone(self->mResults);
}

} // namespace kv::client
