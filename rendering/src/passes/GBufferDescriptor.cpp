/*
 * Turns a short G-buffer format into a full framebuffer descriptor with one depth attachment and
 * one colour attachment per listed target. Two lookup helpers translate the format's values to
 * OpenGL enums and refuse the rest; the descriptor is built locally, so a refused format leaves
 * the caller's output untouched.
 */
#include <qzRendering/GBufferDescriptor.h>

#include <GL/glew.h>

#include <utility>

namespace qz {

namespace {

struct PixelFormat {
  GLenum format = 0;
  GLenum type = 0;
};

// The depth formats a G-buffer can have; anything else is refused.
bool depthPixelFormat(GLenum internalFormat, PixelFormat& out) {
  switch (internalFormat) {
  case GL_DEPTH_COMPONENT16:
  case GL_DEPTH_COMPONENT24:
  case GL_DEPTH_COMPONENT32:
    out = {GL_DEPTH_COMPONENT, GL_FLOAT};
    return true;
  case GL_DEPTH24_STENCIL8:
    // A packed depth-stencil texture needs the matching packed pixel type; OpenGL rejects
    // GL_DEPTH_STENCIL with GL_FLOAT.
    out = {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    return true;
  default:
    return false;
  }
}

// Colour attachments are float textures of 2, 3 or 4 channels, 16 or 32 bits.
bool colorFormats(unsigned channels, unsigned precision, GLenum& internalFormat, GLenum& pixelFormat) {
  // The row is the channel count minus 2; column 0 is the pixel format, columns 1 and 2 the
  // internal formats. Three channels with precision 1 read kTable[1][2], GL_RGB32F.
  static const GLenum kTable[3][3] = {
      {GL_RG, GL_RG16F, GL_RG32F}, {GL_RGB, GL_RGB16F, GL_RGB32F}, {GL_RGBA, GL_RGBA16F, GL_RGBA32F}};
  // Precision is an index, 0 for 16 bits and 1 for 32, so passing 16 itself is refused.
  if (channels < 2 || channels > 4 || precision > 1) return false;
  pixelFormat = kTable[channels - 2][0];
  internalFormat = kTable[channels - 2][1 + precision];
  return true;
}

} // namespace

bool MakeGBufferDescriptor(const GBufferFormat& format, int width, int height, FBODescriptor& out) {
  FBODescriptor descriptor(width, height, format.mTarget);
  PixelFormat depth;
  if (!depthPixelFormat(format.mDepthFormat, depth)) return false;
  FBOColorDescriptor depthAttachment(TextureMode(format.mDepthTextureMode), true, format.mDepthFormat, depth.format,
                                     depth.type, GL_NEAREST, GL_NEAREST, 0);
  depthAttachment.lockName = format.mDepthVariableName;
  descriptor.setDepthDescriptor(depthAttachment);

  GLenum internalFormat = 0, pixelFormat = 0;
  if (!colorFormats(format.mColorChannelCount, format.mColorPrecision, internalFormat, pixelFormat)) return false;
  // Attachments keep the order of the list, and the passes look them up by position. An empty list
  // still succeeds and gives a descriptor with depth alone.
  for (const auto& [mode, name] : format.mColorTargets) {
    FBOColorDescriptor color(TextureMode(mode), true, internalFormat, pixelFormat, GL_FLOAT, GL_NEAREST, GL_NEAREST,
                             0);
    color.lockName = name;
    descriptor.editColorDescriptors().push_back(color);
  }
  out = std::move(descriptor);
  return true;
}

} // namespace qz
