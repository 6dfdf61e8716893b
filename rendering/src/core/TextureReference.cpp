/*
 * Lets copies of a handle share one heap cell holding the texture pointer, so nulling that cell
 * once invalidates them all together.
 */
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>

#include <cassert>

namespace qz {

TextureReference::TextureReference(Texture* texture) : mCell(std::make_shared<Texture*>(texture)) {}

void TextureReference::invalidateReferences() const {
  if (mCell) *mCell = nullptr;
}

// Precondition: isValid(). The assert disappears when NDEBUG is defined.
Texture* TextureReference::operator->() const {
  assert(isValid());
  return *mCell;
}

Texture& TextureReference::operator*() const { return *operator->(); }

std::uint32_t TextureReference::getTextureId() const { return operator->()->mTextureName; }

const TextureDescriptor& TextureReference::getDescriptor() const { return operator->()->mDescriptor; }

} // namespace qz
