/*
 * Searches the cloud for tasks and reports by signal. Setters store the criteria in mParameters; a
 * trigger turns them into a query for the asset driver, whose static callback emits searchDone or
 * leads to fail(). While the driver is busy, the search puts itself off on a timer with its own
 * copy of the criteria. Failures found here pass through fail(), which logs the reason and emits
 * searchFailed.
 */
#include <LumerisPlugin/CloudSearchAction.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QCoreApplication>
#include <QTimer>

#include <sstream>

namespace kv::client {

struct CloudSearchAction::Parameters {
  QString mUserId;
  QStringList mUserTeams;
  QString mSearchText;
  QStringList mTaskTypes;
  QStringList mModifiers;
  QStringList mTags;
  QStringList mTeams;
  std::uint64_t mMaxResults = 256;
  bool mAdminView = false;
  bool mExactName = false;
  QString mExcludedId;
  std::int32_t mSortOrder = asset::AssetDriver::QSB_SaveDateDescending;
  QByteArray mQuery;

  // Maps a filter number to its list. An unknown number gives null, which makes setFilterValues()
  // do nothing and getFilterValues() return an empty list.
  QStringList* filter(int kind) {
    switch (kind) {
    case 0:
      return &mTaskTypes;
    case 1:
      return &mTeams;
    case 2:
      return &mTags;
    case 3:
      return &mModifiers;
    default:
      return nullptr;
    }
  }
};

namespace {

QString translated(const char* text) {
  return QCoreApplication::translate("CloudSearchAction", text);
}

} // namespace

CloudSearchAction::CloudSearchAction(kal::kalActionManager* manager, ServicesInterface* services,
                                     asset::AssetDriver* driver)
    : CommandAction("CloudSearchAction", "Search in the 3davavi cloud", manager),
      mServices(services), mAssetDriver(driver), mParameters(std::make_unique<Parameters>()) {
  connect(this, &QAction::triggered, this, &CloudSearchAction::onTriggered);
}

CloudSearchAction::~CloudSearchAction() = default;

void CloudSearchAction::setSearchText(const QString& text) {
  if (text != mParameters->mSearchText) mParameters->mSearchText = text;
}

const QString& CloudSearchAction::getSearchText() const { return mParameters->mSearchText; }

void CloudSearchAction::setFilterValues(int kind, const QStringList& values) {
  if (QStringList* list = mParameters->filter(kind)) *list = values;
}

QStringList CloudSearchAction::getFilterValues(int kind) const {
  const QStringList* list = mParameters->filter(kind);
  return list ? *list : QStringList();
}

// The argument order differs from the numbers used by filter(): teams come last here but have
// number 1 there, and modifiers come second here but have number 3.
void CloudSearchAction::setAllFilterValues(const QStringList& taskTypes,
                                           const QStringList& modifiers, const QStringList& tags,
                                           const QStringList& teams) {
  mParameters->mTaskTypes = taskTypes;
  mParameters->mModifiers = modifiers;
  mParameters->mTags = tags;
  mParameters->mTeams = teams;
}

void CloudSearchAction::setAdminView(bool adminView) { mParameters->mAdminView = adminView; }

void CloudSearchAction::setSortOrder(int sortOrder) { mParameters->mSortOrder = sortOrder; }

std::uint64_t CloudSearchAction::getMaxResults() const { return mParameters->mMaxResults; }

// Looks at the text and the four lists; admin view, sort order and excluded id do not make a
// search non-empty.
bool CloudSearchAction::isSearchEmpty() const {
  const Parameters& p = *mParameters;
  return p.mSearchText.isEmpty() && p.mTaskTypes.isEmpty() && p.mModifiers.isEmpty() &&
         p.mTags.isEmpty() && p.mTeams.isEmpty();
}

// Runs a one-off exact-name search. The trigger reaches search() before activate() returns, so the
// query is built, or the criteria are copied for a retry, before the resets below. The previous
// search text is not restored: it ends up empty.
void CloudSearchAction::triggerSearchFor(const QString& name, const QString& excludedId) {
  mParameters->mExactName = true;
  mParameters->mExcludedId = excludedId;
  setSearchText(name);
  activate(QAction::Trigger);
  mParameters->mExcludedId.clear();
  mParameters->mExactName = false;
  mParameters->mSearchText.clear();
}

void CloudSearchAction::onTriggered() { search(*mParameters); }

// The criteria come from the argument, which may be a delayed copy, while the user's identity and
// the last query live in mParameters.
void CloudSearchAction::search(const Parameters& parameters) {
  if (!mAssetDriver) {
    fail(translated("Search Failed : Missing asset driver"));
    return;
  }
  // The delayed call enters here again, so it waits another 150 ms each time the driver is still
  // running a task.
  if (mAssetDriver->isTaskRunning()) {
    // A copy: the retry searches for what this trigger asked, even when the
    // parameters were reset or changed meanwhile.
    QTimer::singleShot(150, this, [this, retry = parameters] { search(retry); });
    return;
  }
  CommonServicesInterface* common = mServices ? mServices->mCommonServices : nullptr;
  // Looked up until an id is found, then kept, so later changes of user or teams in the services
  // are not seen here.
  if (mParameters->mUserId.isEmpty() && common) {
    mParameters->mUserId = QString::fromUtf8(common->getUserId());
    mParameters->mUserTeams.clear();
    for (const auto& team : common->getUserTeams()) mParameters->mUserTeams << team.first;
  }

  asset::AssetDriver::FilterInformations filter;
  filter.mAppTypes = parameters.mTaskTypes;
  filter.mSaveUsers = parameters.mModifiers;
  filter.mTags = parameters.mTags;
  // With no team chosen, the user's own teams are used as the filter.
  filter.mTeams = parameters.mTeams.isEmpty() ? mParameters->mUserTeams : parameters.mTeams;
  filter.mUserId = mParameters->mUserId;
  filter.mIgnoreAccessRights = parameters.mAdminView;
  mParameters->mQuery = mAssetDriver->createESQuery(
      parameters.mSearchText, filter, parameters.mMaxResults,
      static_cast<asset::AssetDriver::QuerySortBy>(parameters.mSortOrder), parameters.mExactName,
      parameters.mExcludedId);
  if (mParameters->mQuery.isEmpty()) {
    fail(translated("Search Failed : Malformed search request"));
    return;
  }
  if (!mAssetDriver->searchContainers(mParameters->mQuery, &CloudSearchAction::OnSearchDone, this))
    fail(translated("Search Failed : Cannot request containers from couch"));
}

void CloudSearchAction::OnSearchDone(asset::AssetDriver::tSearchResults& results,
                                     unsigned int total,
                                     asset::AssetDriver::RequestResultStatus status, void* action) {
  auto* self = static_cast<CloudSearchAction*>(action);
  if (status.mType != asset::AssetDriver::RRST_Ok) {
    // The detailed status goes to the log, while the signal carries a general text.
    std::ostringstream text;
    text << status;
    qz::qzLogObject(qz::CRITICAL, "asset", qz::qzLog::editPtr())
        << "CloudSearchAction error " << text.str();
    self->fail(translated("Search Failed : network error"));
    return;
  }
  emit self->searchDone(results, total);
}

void CloudSearchAction::fail(const QString& reason) {
  qz::qzLogObject(qz::WARNING, "asset", qz::qzLog::editPtr()) << reason.toStdString();
  emit searchFailed(reason);
}

} // namespace kv::client
