#include <LumerisPlugin/AnnotationPass.h>

namespace kv {

AnnotationPass::AnnotationPass(const std::string& name, qz::qzAnnotationRendererInterface* renderer, bool withIds) : qz::qzOpenGLPass(name), mRenderer(renderer), mWithIds(withIds) {}

AnnotationPass::~AnnotationPass() = default;

void AnnotationPass::run() {}

} // namespace kv
