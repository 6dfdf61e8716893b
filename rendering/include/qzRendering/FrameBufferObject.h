#pragma once

#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzRttiInterface.h>

#include <Wm4/ColorRGBA.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

class qzPixelBufferObject;

/// One attachment of a frame buffer object (colour, or depth): how its
/// texture is asked of the texture manager, and the names it is fetched
/// under (source name) or published under (lock name). A plain value.
struct QZRENDERING_EXPORT FBOColorDescriptor {
  FBOColorDescriptor() = default;
  FBOColorDescriptor(TextureMode mode, bool followsContextSize, std::uint32_t internalFormat,
                     std::uint32_t pixelFormat, std::uint32_t pixelType, std::uint32_t magFilter = 0,
                     std::uint32_t minFilter = 0, std::uint32_t maxMipLevel = 0);

  bool operator==(const FBOColorDescriptor& other) const;
  bool operator!=(const FBOColorDescriptor& other) const { return !(*this == other); }
  /// Mode, flag, formats, filters and levels; size and target are the
  /// caller's.
  void copyToTextureDescriptor(TextureDescriptor& descriptor) const;

  TextureMode mode = TM_DYNAMIC;
  bool followsContextSize = false;
  std::uint32_t internalFormat = 0;
  std::uint32_t pixelFormat = 0;
  std::uint32_t pixelType = 0;
  /// 0 leaves the GL default.
  std::uint32_t magFilter = 0;
  std::uint32_t minFilter = 0;
  std::uint32_t maxMipLevel = 0;
  /// Not empty: the attachment uses the texture published under this name.
  std::string sourceName;
  /// Not empty: the texture is published under this name and kept after a
  /// capture.
  std::string lockName;
};

/// The size, target and attachments of a frame buffer object. Equality
/// compares sizes and attachments, not the target.
class QZRENDERING_EXPORT FBODescriptor {
public:
  FBODescriptor(std::int32_t width = 0, std::int32_t height = 0, std::uint32_t target = 0x0DE1 /* GL_TEXTURE_2D */);
  FBODescriptor(const FBODescriptor& other);
  FBODescriptor(FBODescriptor&& other) noexcept = default;
  FBODescriptor& operator=(const FBODescriptor& other);
  FBODescriptor& operator=(FBODescriptor&& other) noexcept = default;

  bool operator==(const FBODescriptor& other) const;
  bool operator!=(const FBODescriptor& other) const { return !(*this == other); }

  void setDepthDescriptor(const FBOColorDescriptor& depth);
  std::vector<FBOColorDescriptor>& editColorDescriptors() { return mColors; }
  const std::vector<FBOColorDescriptor>& getColorDescriptors() const { return mColors; }
  /// Null when there is none.
  const FBOColorDescriptor* getDepthDescriptor() const { return mDepth.get(); }

  std::int32_t mWidth;
  std::int32_t mHeight;
  std::uint32_t mTarget;

private:
  std::vector<FBOColorDescriptor> mColors;
  std::unique_ptr<FBOColorDescriptor> mDepth;
};

/// An off-screen render target: one GL framebuffer object whose colour and
/// depth(-stencil) attachments are 2D textures borrowed from the GL
/// renderer's texture manager for the time of one capture (lockTextures ..
/// releaseTextures), or published under a lock name for later passes. The
/// framebuffer is rebuilt only when the manager hands out other textures
/// than those attached. With read-back, a pixel buffer object receives the
/// first colour texture for reading on the CPU.
///
/// Capture state: 0 textures released, 1 locked, 2 bound for drawing. An
/// incomplete framebuffer is reported on standard error by its status name
/// and is never drawn into: lockTextures and bindFBO (and so beginCapture)
/// return false, nothing is bound, and the caller skips its drawing
/// (endCapture still gives the textures back).
///
/// GL thread only, with the context current and a qzGLRenderer installed
/// (qzRendererInterface::GetHardwareRenderer); without one nothing is
/// computed or bound. Counted: deletes itself when the count falls to 0.
class QZRENDERING_EXPORT FrameBufferObject : public qzRttiInterface {
public:
  explicit FrameBufferObject(bool withReadBack = false);
  ~FrameBufferObject() override;
  FrameBufferObject(const FrameBufferObject&) = delete;
  FrameBufferObject& operator=(const FrameBufferObject&) = delete;

  void IncrementReferences() const override { ++mReferences; }
  void DecrementReferences() const override;
  int GetReferences() const override { return mReferences; }

  /// Assigns only a descriptor that differs (operator!=).
  void setDescriptor(const FBODescriptor& descriptor);
  void setDescriptorTextureSize(std::int32_t width, std::int32_t height);
  const FBODescriptor& getDescriptor() const { return mDescriptor; }
  FBODescriptor& editDescriptor() { return mDescriptor; }
  void setBackgroundClearColor(const Wm4::ColorRGBA& color) { mClearColor = color; }

  /// lockTextures, then bindFBO: true when bound for drawing.
  bool beginCapture(bool clear, std::uint32_t clearMask);
  /// unbindFBO (when bound), then releaseTextures.
  void endCapture();

  /// Obtains the textures of the descriptor (a zero size or a missing colour
  /// or depth descriptor changes nothing) and rebuilds the framebuffer when
  /// they differ from those attached. True when the framebuffer is complete.
  bool lockTextures();
  /// Gives back the attached textures without a lock name; state 0. In
  /// state 0 nothing is held and nothing is given back.
  void releaseTextures();
  /// Binds the framebuffer, its draw buffers and its viewport (the previous
  /// one saved), and clears when asked; false (nothing bound) when the
  /// framebuffer is missing or incomplete.
  bool bindFBO(bool clear, std::uint32_t clearMask);
  /// Binds the window's framebuffer and restores the saved viewport.
  void unbindFBO();

  /// Copy of attached colour texture `index`; empty past the last one.
  TextureReference getBoundTexture(std::uint64_t index) const;
  TextureReference getBoundDepthTexture() const { return mAttachedDepth; }

  /// The first colour texture copied into the pixel buffer and mapped for
  /// reading; null without read-back, a pixel buffer (an internal format
  /// whose pixel size is unknown gets none) or when mapping fails.
  const void* beginReadContent();
  void endReadContent();

  qzPixelBufferObject* getPBO() const { return mPixelBuffer.get(); }
  std::uint32_t getTextureType() const { return mDescriptor.mTarget; }
  std::int32_t getCaptureState() const { return mCaptureState; }
  std::uint32_t getFramebufferName() const { return mFramebuffer; }
  bool isComplete() const { return mComplete; }
  /// How many times the attachments were rebuilt.
  std::uint32_t getBuildCount() const { return mBuildCount; }

  static std::int32_t GetMaxFBOsize() { return 4096; }
  static std::uint32_t GetDefaultFrameBuffer() { return 0; }
  /// Bytes per pixel of a colour internal format for read-back, 0 when not
  /// known.
  static std::int32_t ReadBackBytesPerPixel(std::uint32_t internalFormat);

protected:
  /// The bound framebuffer's status: true when complete, else its name on
  /// standard error and false.
  static bool Check();

private:
  bool computeFBO();

  std::uint32_t mFramebuffer = 0;
  FBODescriptor mDescriptor;
  bool mWithReadBack;
  std::vector<TextureReference> mCandidates;
  TextureReference mCandidateDepth;
  std::vector<TextureReference> mAttached;
  TextureReference mAttachedDepth;
  std::vector<TextureReference> mDetached;
  TextureReference mDetachedDepth;
  Wm4::ColorRGBA mClearColor{0.0f, 0.0f, 0.0f, 0.0f};
  std::unique_ptr<qzPixelBufferObject> mPixelBuffer;
  std::vector<std::uint32_t> mDrawBuffers;
  std::int32_t mCaptureState = 0;
  std::int32_t mSavedViewport[4] = {0, 0, 0, 0};
  bool mComplete = false;
  std::uint32_t mBuildCount = 0;
  mutable std::int32_t mReferences = 0;
};

} // namespace qz
