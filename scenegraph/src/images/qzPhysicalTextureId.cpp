/*
 * The counted object through which textures with the same image and base type share one GPU
 * texture identifier.
 */
#include <qzSceneGraph/qzPhysicalTextureId.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

#include "../core/qzStreamFactory.h"

namespace qz {

const qzRtti qzPhysicalTextureId::TYPE("qzCore.qzPhysicalTextureId", &qzObject::TYPE);

// Runs when the last counted reference goes. The renderer's texture map holds one too, so dropping
// the textures alone does not trigger it.
qzPhysicalTextureId::~qzPhysicalTextureId() { qzBindable::release(); }

const qzRtti& qzPhysicalTextureId::GetType() const { return TYPE; }

qzRttiInterface* qzPhysicalTextureId::Factory(qzBaseStream& stream) { return loadFromStream<qzPhysicalTextureId>(stream); }

void qzPhysicalTextureId::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzPhysicalTextureId::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
