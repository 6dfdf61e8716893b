#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <cstdint>
#include <memory>

namespace qz {

struct Texture;
struct TextureDescriptor;
struct TextureManagerPrivate;

/// A shared handle on one texture of the manager. Copies share one cell; when
/// the manager destroys the texture it empties the cell, so that every copy,
/// wherever it is kept, turns invalid at once. Dropping a reference does not
/// give the texture back to the pool. The share count is atomic; the texture
/// itself belongs to the GL thread. getTextureId, getDescriptor and the
/// dereference operators need a valid reference (checked by assertion).
class QZRENDERING_EXPORT TextureReference {
public:
  TextureReference() = default;

  bool isValid() const { return mCell && *mCell; }
  std::uint32_t getTextureId() const;
  const TextureDescriptor& getDescriptor() const;
  Texture* operator->() const;
  Texture& operator*() const;
  bool operator==(const TextureReference& other) const { return mCell == other.mCell; }

private:
  friend class TextureManager;
  friend struct TextureManagerPrivate;
  explicit TextureReference(Texture* texture);
  void invalidateReferences() const;

  std::shared_ptr<Texture*> mCell;
};

} // namespace qz
