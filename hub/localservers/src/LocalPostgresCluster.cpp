#include <LumerisHubTray/LocalPostgresCluster.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>

namespace kv {

LocalPostgresCluster::LocalPostgresCluster(LocalServerHooks hooks) : mHooks(std::move(hooks)) {}
void LocalPostgresCluster::setSettings(const Settings& settings) { mSettings = settings; }
std::string LocalPostgresCluster::clusterFolder() const { return mSettings.mDatabasePath + "/postgres"; }
std::string LocalPostgresCluster::pgBinFolder() const { return {}; }
bool LocalPostgresCluster::runPgCtl(const std::string&, bool) { return false; }
bool LocalPostgresCluster::ensurePgCluster() { return false; }
bool LocalPostgresCluster::editPostgresqlConf() { return false; }
bool LocalPostgresCluster::isPgHbaUpToDate() const { return false; }
bool LocalPostgresCluster::installPgHba() { return false; }
bool LocalPostgresCluster::setSuperuserPassword() { return false; }
bool LocalPostgresCluster::isPgReachable() { return false; }
qz::pg::qzPostgreConnectionParameters LocalPostgresCluster::checkParameters() const { return {}; }
std::string LocalPostgresCluster::PgHbaResource() { return {}; }
bool LocalPostgresCluster::createCluster() { return false; }
bool LocalPostgresCluster::waitStarted(qz::qzProcess&, bool) { return false; }

} // namespace kv
