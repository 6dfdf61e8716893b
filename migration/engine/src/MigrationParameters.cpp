/*
 * Defines the parameters' defaulted special members; copying is memberwise, so a copy's
 * mBuildProperties points at the same map.
 */
#include <MigrationEngine/MigrationParameters.h>

namespace kv::migration {

MigrationParameters::MigrationParameters() = default;
MigrationParameters::MigrationParameters(const MigrationParameters&) = default;
MigrationParameters& MigrationParameters::operator=(const MigrationParameters&) = default;
MigrationParameters::~MigrationParameters() = default;

} // namespace kv::migration
