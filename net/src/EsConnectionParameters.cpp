/*
 * Defines the destructor of ESConnectionParameters out of line, with default behaviour.
 */
#include <HttpKit/EsConnectionParameters.h>

namespace qz::elasticsearch {

ESConnectionParameters::~ESConnectionParameters() = default;

} // namespace qz::elasticsearch
