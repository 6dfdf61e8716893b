/*
 * Base of the software passes, which hold the current context by its concrete type; a context of
 * another type is stored as null.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererPass.h>

#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

namespace qz {

qzSoftwareRendererPass::qzSoftwareRendererPass(const std::string& name) : qzGenericPass(name) {}
qzSoftwareRendererPass::~qzSoftwareRendererPass() = default;

void qzSoftwareRendererPass::setCurrentContext(qzGenericRenderingContext* generic) {
  context = dynamic_cast<qzSoftwareRenderingContext*>(generic);
}

} // namespace qz
