/*
 * Creates the atlas behind one heap-held pointer and later destroys both together; a size that is
 * not positive, or an allocation that fails, leaves atlas() null instead of throwing.
 */
#include <qzGLText/qzGLTextTextureAtlas.h>
#include <qzGLText/qzTextureAtlasData.h>

#include <new>

namespace qz {

qzGLTextTextureAtlas::qzGLTextTextureAtlas(int width, int height, int depth) {
  mHolder = new (std::nothrow) qzTextureAtlasData*(nullptr);
  if (mHolder && width > 0 && height > 0 && depth > 0)
    *mHolder = qzTextureAtlasData::create(static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                                          static_cast<std::size_t>(depth));
}

qzGLTextTextureAtlas::~qzGLTextTextureAtlas() {
  if (mHolder)
    qzTextureAtlasData::destroy(*mHolder);
  delete mHolder;
}

} // namespace qz
