/*
 * Keeps a pool of GL textures that are handed out by descriptor and marked unused on release
 * instead of being deleted. A request takes an unused texture from the descriptor index and makes
 * a new one only when none is free; a second index by name lets one caller find what another has
 * locked. Both indexes and all outstanding references point into one record list, so erasing a
 * record also means clearing its index entries and nulling its references. Making and deleting
 * textures needs a current GL context.
 */
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzGLRenderer.h>

#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSystem/qzLogObject.h>

#include <GL/glew.h>

#include <algorithm>
#include <list>
#include <map>
#include <tuple>

namespace qz {

TextureDescriptor::TextureDescriptor(TextureMode mode_, std::int32_t width_, std::int32_t height_,
                                     bool resizeWithContext_, std::uint32_t target_, std::uint32_t internalFormat_,
                                     std::uint32_t format_, std::uint32_t type_, std::uint32_t magFilter_,
                                     std::uint32_t minFilter_, std::uint32_t maxMipLevel_)
    : mode(mode_), width(width_), height(height_), target(target_), internalFormat(internalFormat_),
      format(format_), type(type_), magFilter(magFilter_), minFilter(minFilter_), maxMipLevel(maxMipLevel_),
      resizeWithContext(resizeWithContext_) {}

namespace {
// Equality and ordering both read this one list, so they agree; a field left out here would let a
// request receive a texture that differs in it.
auto fields(const TextureDescriptor& d) {
  return std::tie(d.mode, d.width, d.height, d.target, d.internalFormat, d.format, d.type, d.magFilter,
                  d.minFilter, d.maxMipLevel, d.resizeWithContext);
}
} // namespace

bool TextureDescriptor::operator==(const TextureDescriptor& other) const { return fields(*this) == fields(other); }

bool TextureDescriptor::operator<(const TextureDescriptor& other) const { return fields(*this) < fields(other); }

struct TextureManagerPrivate {
  struct Record {
    Texture texture;
    // Where this record sits in byDescriptor, so it can be removed directly among several entries
    // with equal keys.
    std::multimap<TextureDescriptor, Texture*>::iterator indexed;
  };
  // std::list: records never move, so the pointers in the indexes and the
  // references' cells stay valid until the record is erased.
  std::list<Record> textures;
  std::multimap<TextureDescriptor, Texture*> byDescriptor;
  // A name has one holder, and that holder's mName repeats the key.
  std::map<std::string, Texture*> byName;
  std::int32_t contextLevel = 0;

  Texture* make(const TextureDescriptor& descriptor);
  void destroy(Texture& texture);
  void release(Texture& texture);
  void unname(Texture& texture) {
    if (texture.mName.empty()) return;
    byName.erase(texture.mName);
    texture.mName.clear();
  }
};

namespace {
// Null when no hardware renderer is set or it is of another kind; callers then use plain GL.
qzGLRenderer* glRenderer() {
  return dynamic_cast<qzGLRenderer*>(qzRendererInterface::GetHardwareRenderer());
}
} // namespace

Texture* TextureManagerPrivate::make(const TextureDescriptor& d) {
  GLuint name = 0;
  glGenTextures(1, &name);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(d.target, name);
  qzGLRenderer* renderer = glRenderer();
  // Levels end where the larger side reaches one texel: a descriptor may ask
  // for more (up to 0xFFFFFFFF), which GL has no room for.
  const std::uint32_t side = std::uint32_t(std::max({d.width, d.height, 1}));
  // For 1024 x 1024 and no lower limit: 21 leading zero bits, so the last level is 31 - 21 = 10.
  // side is at least 1 because __builtin_clz(0) is undefined.
  const std::uint32_t lastLevel = std::min<std::uint32_t>(d.maxMipLevel, 31u - std::uint32_t(__builtin_clz(side)));
  for (std::uint32_t level = 0; level <= lastLevel; ++level) {
    // Integer halving per level, as GL sizes mip levels.
    const std::int32_t width = level < 31 ? d.width >> level : 0;
    const std::int32_t height = level < 31 ? d.height >> level : 0;
    if (renderer)
      renderer->TexImage2D(name, d.target, std::int32_t(level), d.internalFormat, width, height, 0, d.format,
                           d.type, nullptr);
    else
      glTexImage2D(d.target, GLint(level), GLint(d.internalFormat), width, height, 0, d.format, d.type, nullptr);
  }
  if (d.magFilter) glTexParameteri(d.target, GL_TEXTURE_MAG_FILTER, GLint(d.magFilter));
  if (d.minFilter) glTexParameteri(d.target, GL_TEXTURE_MIN_FILTER, GLint(d.minFilter));
  glTexParameterf(d.target, GL_TEXTURE_WRAP_S, GLfloat(GL_CLAMP_TO_EDGE));
  glTexParameterf(d.target, GL_TEXTURE_WRAP_T, GLfloat(GL_CLAMP_TO_EDGE));
  if (d.maxMipLevel) {
    glTexParameteri(d.target, GL_TEXTURE_BASE_LEVEL, 0);
    // Tells GL not to expect levels beyond those made above, since a missing level makes a
    // mipmapped texture incomplete.
    glTexParameteri(d.target, GL_TEXTURE_MAX_LEVEL, GLint(lastLevel));
  }
  glBindTexture(d.target, GLuint(previous));

  Record& record = textures.emplace_back();
  Texture& texture = record.texture;
  texture.mTextureName = name;
  texture.mDescriptor = d;
  texture.mContextLevel = contextLevel;
  // The references handed out are copies of this one and share its cell, which is how destroy()
  // reaches them all.
  texture.mSelfReference = TextureReference(&texture);
  // upper_bound: behind the equal descriptors, so reuse follows creation order.
  record.indexed = byDescriptor.insert(byDescriptor.upper_bound(d), {d, &texture});
  return &texture;
}

// Nulls the outstanding references and deletes the GL object, but leaves the list and both indexes
// to the caller.
void TextureManagerPrivate::destroy(Texture& texture) {
  texture.mSelfReference.invalidateReferences();
  const std::uint32_t name = texture.mTextureName;
  if (qzGLRenderer* renderer = glRenderer())
    renderer->deleteTextures(1, &name);
  else
    glDeleteTextures(1, &name);
  texture.mName.clear();
  texture.mSelfReference = TextureReference();
}

// The texture stays in the pool until a later request takes it. Static textures are refused;
// makeDynamic() has to come first.
void TextureManagerPrivate::release(Texture& texture) {
  if (texture.mDescriptor.mode == TM_STATIC) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Attempt to release static texture";
    return;
  }
  texture.mUsed = false;
  unname(texture);
}

TextureManager::TextureManager() : mPrivate(std::make_unique<TextureManagerPrivate>()) {}

TextureManager::~TextureManager() { clearTexturesOnConfChange(); }

TextureReference TextureManager::requestTexture(const TextureDescriptor& descriptor) {
  Texture* found = nullptr;
  // Several textures may share a descriptor; the first unused one in creation order wins.
  for (auto [at, end] = mPrivate->byDescriptor.equal_range(descriptor); at != end; ++at)
    if (!at->second->mUsed) {
      found = at->second;
      break;
    }
  if (!found) found = mPrivate->make(descriptor);
  found->mUsed = true;
  return found->mSelfReference;
}

// Gives a caller back the texture it had before if possible. A static hint is accepted even while
// in use; a dynamic one only when unused, as someone else may hold it by now.
TextureReference TextureManager::requestTextureHint(TextureReference hint, const TextureDescriptor& descriptor) {
  if (hint.isValid() && (hint->mDescriptor.mode == TM_STATIC || !hint->mUsed) &&
      hint->mDescriptor == descriptor) {
    hint->mUsed = true;
    return hint;
  }
  return requestTexture(descriptor);
}

// The named texture is returned only if its descriptor matches and it is still locked. Each
// failure is logged and answered with an ordinary texture, which does not get the name or hold the
// expected content.
TextureReference TextureManager::requestNamedTexture(const std::string& name, const TextureDescriptor& descriptor) {
  const auto at = mPrivate->byName.find(name);
  if (at == mPrivate->byName.end()) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "No registered texture named " << name;
    return requestTexture(descriptor);
  }
  Texture& texture = *at->second;
  if (texture.mDescriptor != descriptor) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
        << "Texture named \"" << name << "\" was not matching the expected description";
    return requestTexture(descriptor);
  }
  if (!texture.mUsed) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
        << "Texture named \"" << name << "\" was not locked, and its content may have been altered";
    return requestTexture(descriptor);
  }
  return texture.mSelfReference;
}

// Makes the same three checks without logging or a substitute: the caller gets an empty reference
// and must test for it.
TextureReference TextureManager::tryRequestNamedTexture(const std::string& name,
                                                        const TextureDescriptor& descriptor) {
  const auto at = mPrivate->byName.find(name);
  if (at == mPrivate->byName.end() || at->second->mDescriptor != descriptor || !at->second->mUsed) return {};
  return at->second->mSelfReference;
}

void TextureManager::lockTextureWithName(TextureReference reference, const std::string& name) {
  if (!reference.isValid() || name.empty()) return;
  Texture& texture = *reference;
  texture.mUsed = true;
  if (texture.mName == name) return;
  mPrivate->unname(texture);
  Texture*& holder = mPrivate->byName[name];
  // The name moves: its previous holder turns unused and may be handed out again, so its user must
  // no longer rely on it. A fresh entry is null and skips this.
  if (holder && holder != &texture) {
    holder->mName.clear();
    holder->mUsed = false;
  }
  holder = &texture;
  texture.mName = name;
}

void TextureManager::releaseTexture(TextureReference reference) {
  if (reference.isValid()) mPrivate->release(*reference);
}

void TextureManager::releaseAllDynamicTextures() {
  for (TextureManagerPrivate::Record& record : mPrivate->textures)
    if (record.texture.mDescriptor.mode == TM_DYNAMIC && record.texture.mUsed) mPrivate->release(record.texture);
}

void TextureManager::makeDynamic(TextureReference reference) {
  if (reference.isValid()) reference->mDescriptor.mode = TM_DYNAMIC;
}

void TextureManager::makeStatic(TextureReference reference) {
  if (reference.isValid()) reference->mDescriptor.mode = TM_STATIC;
}

void TextureManager::pushContext() { ++mPrivate->contextLevel; }

void TextureManager::popContext() {
  if (mPrivate->contextLevel > 0) --mPrivate->contextLevel;
}

std::int32_t TextureManager::getContextLevel() const { return mPrivate->contextLevel; }

// destroy() may clear mName directly here because both indexes are emptied as a whole afterwards.
void TextureManager::clearTexturesOnConfChange() {
  for (TextureManagerPrivate::Record& record : mPrivate->textures) mPrivate->destroy(record.texture);
  mPrivate->textures.clear();
  mPrivate->byDescriptor.clear();
  mPrivate->byName.clear();
}

// Drops the textures that follow the context size and were made at the current level; reuse at
// another level does not change that mark.
void TextureManager::clearTexturesOnContextResize() {
  for (auto at = mPrivate->textures.begin(); at != mPrivate->textures.end();) {
    Texture& texture = at->texture;
    if (!texture.mDescriptor.resizeWithContext || texture.mContextLevel != mPrivate->contextLevel) {
      ++at;
      continue;
    }
    // Index entries go first: destroy() clears mName, after which unname() would do nothing and
    // byName would keep a dangling pointer. The iterator itself dies with the record.
    mPrivate->byDescriptor.erase(at->indexed);
    mPrivate->unname(texture);
    mPrivate->destroy(texture);
    at = mPrivate->textures.erase(at);
  }
}

std::size_t TextureManager::getTextureCount() const { return mPrivate->textures.size(); }

} // namespace qz
