/*
 * Configures the occlusion test pass for kind 1 with values 64 and 16.
 */
#include <LumerisPlugin/OcclusionOpaquePass.h>

namespace kv {

OcclusionOpaquePass::OcclusionOpaquePass(const std::string& name) : OcclusionTestPass(name, 1, 64, 16) {}

OcclusionOpaquePass::~OcclusionOpaquePass() = default;

} // namespace kv
