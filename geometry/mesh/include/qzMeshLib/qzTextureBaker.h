#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <qzSystem/qzProgressMonitorable.h>

#include <cstdint>
#include <string>

namespace qz {
class qzImage;
class qzTriMesh;
} // namespace qz

/// Bakes the appearance of a detailed ("high") triangle mesh into the
/// texture of a simpler ("low") mesh that has texture coordinates: for every
/// texel a low triangle covers in texture space, rays leave the low surface
/// along its normal (both ways, within a tenth of the low mesh's box
/// diagonal) and a shader gives the texel's value where they meet the high
/// surface. Several mesh pairs may be baked into one texture; it is then
/// normalised, optionally dilated into empty texels and turned into the
/// bytes of an image.
///
/// Use: construct; for each pair setCurrentMeshPair (and setInputImageData
/// for the image-reading shaders), bakeCurrentMesh; finalizeTexture once;
/// getImage. The meshes and the input pixels are not owned and must outlive
/// the bake; the baker owns its image. One thread per baker; the samples
/// draw from the mesh library's process-wide random sequence, so a bake
/// repeats exactly only as the first user of that sequence in its process.
/// Errors go to standard error.
class QZMESHLIB_EXPORT qzTextureBaker : public qz::qzProgressMonitorable {
public:
  /// An input image described by the caller (the pixels are not copied):
  /// rows of mWidth pixels without gaps, each pixel mChannels x
  /// mBytesPerChannel bytes; the shaders read byte k of a pixel for channel
  /// k (bytes beyond the pixel as 0).
  struct tImgData {
    const unsigned char* mData = nullptr;
    std::uint64_t mWidth = 0;
    std::uint64_t mHeight = 0;
    std::uint64_t mChannels = 0;
    std::uint64_t mBytesPerChannel = 0;
  };

  /// What the baker knows of the low triangle under the current sample.
  struct tNativeTriangleData {
    /// Row-major; its columns are T = dP/ds, B = dP/dt and N = T x B
    /// normalised (T and B hold the largest float where the texture
    /// triangle has no area).
    float mTangentFrame[3][3];
    /// The inverse of the frame; zero when it is singular.
    float mInverseTangentFrame[3][3];
    const qz::qzTriMesh* mLowMesh;
    const tImgData* mInputImage;
    std::uint32_t mTriangle;
    /// Barycentric weights of the sample: mU of vertex 0, mV of vertex 1,
    /// the rest of vertex 2.
    float mU;
    float mV;
  };

  /// A shader: the value of the hit at weights (u, v, 1 - u - v) of high
  /// triangle `triangle`'s vertices, written as `channels` floats to `out`,
  /// which holds at least max(3, channels).
  using tShaderFunction = void (*)(const qz::qzTriMesh& high, unsigned triangle, float u, float v,
                                   const tNativeTriangleData& data, unsigned channels, float* out);

  /// A texture of width x height texels of `channels` values, mapped by the
  /// low meshes' texture coordinates of set `texCoordChannel`; the image is
  /// RGB888 named `name`, with max(3, channels) bytes a texel. Throws
  /// std::length_error when width x height passes the largest int (an
  /// image's pixel count), std::bad_alloc when the arrays do not fit.
  qzTextureBaker(unsigned width, unsigned height, unsigned channels, unsigned texCoordChannel,
                 tShaderFunction shader, const std::string& name);
  ~qzTextureBaker() override;
  qzTextureBaker(const qzTextureBaker&) = delete;
  qzTextureBaker& operator=(const qzTextureBaker&) = delete;

  /// The pair the next bake reads (null for none).
  void setCurrentMeshPair(const qz::qzTriMesh* high, const qz::qzTriMesh* low);
  /// Copies the description, not the pixels.
  void setInputImageData(const tImgData& image);
  /// Adds the current pair to the texture. Replaces the low mesh's vertex
  /// normals by angle-weighted ones. Without a high mesh, with a high mesh
  /// without data or a low mesh without a normal channel, a line on
  /// standard error and nothing is added (a low mesh whose indices name no
  /// vertex gets its line on standard output); a triangle with a NaN or
  /// infinite texture coordinate, or with coordinates so large that its
  /// edges' line equations overflow, adds nothing.
  void bakeCurrentMesh();
  /// Divides every texel by its weight, maps the channels (channelMap holds
  /// one entry per channel: k takes source channel k - 1, -k the same
  /// inverted, 0 or a channel beyond the count gives 0; null keeps them),
  /// dilates into empty texels when fillEmpty is set, and writes the bytes
  /// of the image. Once per texture.
  void finalizeTexture(bool fillEmpty, const int* channelMap);
  /// A copy of the image, owned by the caller.
  qz::qzImage* getImage() const;

  /// Tangent-space normal map (3 values): the high surface's normal (from
  /// the input image's normal map through the high tangent frame, or the
  /// interpolated high normal) in the low surface's frame, as n x 0.5 + 0.5.
  static void NormalMapShader(const qz::qzTriMesh& high, unsigned triangle, float u, float v,
                              const tNativeTriangleData& data, unsigned channels, float* out);
  /// Object-space normal map (3 values): the unit high normal as n x 0.5 + 0.5.
  static void NormalMapShaderWorldSpace(const qz::qzTriMesh& high, unsigned triangle, float u,
                                        float v, const tNativeTriangleData& data, unsigned channels,
                                        float* out);
  /// The input image's pixel at the high texture coordinates (set 0), one
  /// value per channel in [0, 1]; zeros without an input image.
  static void RGBTextureShader(const qz::qzTriMesh& high, unsigned triangle, float u, float v,
                               const tNativeTriangleData& data, unsigned channels, float* out);

private:
  void fillEmptySpace();

  struct tBakerState;
  tBakerState* mState;
};
