#pragma once

#include <qzRendering/TextureReference.h>
#include <qzRendering/qzRenderingExport.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qz {

enum TextureMode : std::int32_t {
  /// Given back to the pool by releaseTexture and by the per-frame release.
  TM_DYNAMIC = 0,
  /// Stays with its holder: releaseTexture refuses it.
  TM_STATIC = 1
};

/// Everything the texture manager needs to make a 2D render texture, and the
/// key of its pool. A plain value; ordered field by field (signed sizes,
/// unsigned GL values, the context flag last).
struct QZRENDERING_EXPORT TextureDescriptor {
  TextureDescriptor() = default;
  /// The context flag comes fourth here although it is the last field.
  TextureDescriptor(TextureMode mode, std::int32_t width, std::int32_t height, bool resizeWithContext,
                    std::uint32_t target, std::uint32_t internalFormat, std::uint32_t format, std::uint32_t type,
                    std::uint32_t magFilter, std::uint32_t minFilter, std::uint32_t maxMipLevel);

  bool operator==(const TextureDescriptor& other) const;
  bool operator!=(const TextureDescriptor& other) const { return !(*this == other); }
  bool operator<(const TextureDescriptor& other) const;

  TextureMode mode = TM_DYNAMIC;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t target = 0;
  std::uint32_t internalFormat = 0;
  std::uint32_t format = 0;
  std::uint32_t type = 0;
  /// 0 leaves the GL default.
  std::uint32_t magFilter = 0;
  std::uint32_t minFilter = 0;
  /// Highest level allocated; 0 means level 0 only.
  std::uint32_t maxMipLevel = 0;
  /// Sized after the drawing context: dropped when the context is resized.
  bool resizeWithContext = false;
};

/// The manager's state (not exported: its containers stay out of the
/// library's face).
struct TextureManagerPrivate;

/// The manager's record of one GL texture.
struct QZRENDERING_EXPORT Texture {
  std::uint32_t mTextureName = 0;
  /// As requested; only its mode changes afterwards.
  TextureDescriptor mDescriptor;
  std::int32_t mContextLevel = 0;
  TextureReference mSelfReference;
  bool mUsed = false;
  /// Empty, or the name it is locked under.
  std::string mName;
};

/// The pool of 2D render textures that passes draw into and read from. A pass
/// describes the texture it needs, borrows a free one with an equal descriptor
/// (or a new one) and may lock it under a name so that a later pass, or the
/// next frame, fetches exactly that texture. Textures made static survive the
/// per-frame release. Textures are made and deleted through the installed GL
/// renderer (qzRendererInterface::GetHardwareRenderer), so that its memory
/// observer sees them.
///
/// Owned by the GL renderer; used on the thread of the GL context only,
/// without locks. Failures are CRITICAL log lines followed by a fallback (a
/// named request that cannot be met) or by doing nothing (releasing a static
/// texture); invalid references are ignored.
class QZRENDERING_EXPORT TextureManager {
public:
  TextureManager();
  /// Destroys every texture (GL names deleted: the context must be current).
  ~TextureManager();
  TextureManager(const TextureManager&) = delete;
  TextureManager& operator=(const TextureManager&) = delete;

  /// The first free texture with an equal descriptor (in creation order),
  /// else a new one; marked used.
  TextureReference requestTexture(const TextureDescriptor& descriptor);
  /// The hint itself when it is valid, fits the descriptor and is free or
  /// static; otherwise as requestTexture.
  TextureReference requestTextureHint(TextureReference hint, const TextureDescriptor& descriptor);
  /// The texture locked under the name with this descriptor; otherwise a
  /// CRITICAL line and requestTexture (the fallback is not locked).
  TextureReference requestNamedTexture(const std::string& name, const TextureDescriptor& descriptor);
  /// The texture locked under the name with this descriptor, or an invalid
  /// reference; never logs.
  TextureReference tryRequestNamedTexture(const std::string& name, const TextureDescriptor& descriptor);
  /// Marks the texture used and registers it under the name; a texture that
  /// held the name before loses it and goes back to the pool.
  void lockTextureWithName(TextureReference texture, const std::string& name);
  void releaseTexture(TextureReference texture);
  void releaseAllDynamicTextures();
  void makeDynamic(TextureReference texture);
  void makeStatic(TextureReference texture);
  void pushContext();
  /// Never below 0.
  void popContext();
  std::int32_t getContextLevel() const;
  /// Destroys every texture.
  void clearTexturesOnConfChange();
  /// Destroys the context-sized textures made at the current context level.
  void clearTexturesOnContextResize();
  std::size_t getTextureCount() const;

private:
  std::unique_ptr<TextureManagerPrivate> mPrivate;
};

} // namespace qz
