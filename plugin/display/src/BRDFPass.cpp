#include <LumerisPlugin/BRDFPass.h>

namespace kv {

BRDFPass::BRDFPass(const std::string& name, const std::string& environmentFolder, kv::client::MaterialManager* materials, bool opaque) : qz::qzOpenGLPass(name), mEnvironmentFolder(environmentFolder), mMaterials(materials), mOpaque(opaque) {}

BRDFPass::~BRDFPass() = default;

void BRDFPass::run() {}

} // namespace kv
