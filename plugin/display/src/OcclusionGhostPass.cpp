/*
 * Fixes the ghost occlusion test at kind 2 with values 128 and 32.
 */
#include <LumerisPlugin/OcclusionGhostPass.h>

namespace kv {

OcclusionGhostPass::OcclusionGhostPass(const std::string& name) : OcclusionTestPass(name, 2, 128, 32) {}

OcclusionGhostPass::~OcclusionGhostPass() = default;

} // namespace kv
