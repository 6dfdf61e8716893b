#pragma once

// What the deferred lighting tests share: a surface of known view-space
// positions, normals and materials (a wall facing the camera, filled straight
// into textures the way a fill pass would leave them), and CPU ports of the
// light programs' attenuation and illumination formulas, evaluated per
// pixel as the GPU does, to compare with what the passes accumulate.

#include "RendererTestSupport.h"

#include <qzRendering/qzLightingDataHelper.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzLight.h>

#include <QColor>
#include <QImage>

#include <Wm4/Vector4.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <vector>

namespace qztest {

using V3 = Wm4::Vector3<float>;
using V4 = Wm4::Vector4<float>;

/// The wall z = 0 seen from (0, 0, 10) looking down -Z (60 degrees, 1 to
/// 100), size x size pixels; per pixel its view-space position and
/// materials, and the GL textures holding them.
struct DeferredSurface {
  int size = GLTestContext::kSize;
  qz::qzCamera camera;
  float windowDepth = 0.0f;
  std::vector<V3> positions, colors, specular;
  std::vector<float> shininess, selfIllumination;
  V3 normal;
  GLuint textures[3] = {0, 0, 0};

  DeferredSurface() {
    camera.SetFrame({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    camera.SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
    camera.updateMatrices();
    const V4 wall = V4(0.0f, 0.0f, 10.0f, 1.0f) * camera.getProjection();
    const float ndcZ = wall[2] / wall[3];
    windowDepth = 0.5f * ndcZ + 0.5f;
    // A view-space normal that is not the view axis, so that diffuse and
    // specular terms vary over the wall.
    normal = V3(0.3f, 0.2f, -1.0f);
    normal.Normalize();
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const float nx = 2.0f * (float(x) + 0.5f) / float(size) - 1.0f;
        const float ny = 2.0f * (float(y) + 0.5f) / float(size) - 1.0f;
        const V4 view = V4(nx, ny, ndcZ, 1.0f) * camera.getProjectionInverse();
        positions.emplace_back(view[0] / view[3], view[1] / view[3], view[2] / view[3]);
        colors.emplace_back(float(x) / float(size), float(y) / float(size), 0.5f);
        specular.emplace_back(0.2f, 0.3f * float(x) / float(size), 0.1f);
        shininess.push_back(8.0f + float(x % 8) * 4.0f);
        selfIllumination.push_back(x < size / 8 ? 0.5f : 0.0f);
      }
  }
  ~DeferredSurface() {
    if (textures[0]) glDeleteTextures(3, textures);
  }

  /// Colour + shininess, normal + self-illumination, specular colour.
  void upload() {
    glGenTextures(3, textures);
    std::vector<float> texels[3];
    for (std::size_t i = 0; i < positions.size(); ++i) {
      texels[0].insert(texels[0].end(), {colors[i][0], colors[i][1], colors[i][2], shininess[i]});
      texels[1].insert(texels[1].end(), {normal[0], normal[1], normal[2], selfIllumination[i]});
      texels[2].insert(texels[2].end(), {specular[i][0], specular[i][1], specular[i][2], 0.0f});
    }
    for (int t = 0; t < 3; ++t) {
      glBindTexture(GL_TEXTURE_2D, textures[t]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, size, size, 0, GL_RGBA, GL_FLOAT, texels[t].data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  /// The sources of the three textures (after upload).
  std::vector<qz::LightingDataSource> sources() const {
    std::vector<qz::LightingDataSource> out(3);
    out[0].mDescriptors = {{"Color", "rgb"}, {"Shininess", "a"}};
    out[1].mDescriptors = {{"Normal", "rgb"}, {"SI", "a"}};
    out[2].mDescriptors = {{"Specular", "rgb"}};
    for (int t = 0; t < 3; ++t) {
      out[std::size_t(t)].mTextureId = textures[t];
      out[std::size_t(t)].mWidth = out[std::size_t(t)].mHeight = std::uint32_t(size);
    }
    return out;
  }
  /// Positions as RGB floats, bottom row first.
  std::vector<float> positionTexels() const {
    std::vector<float> out;
    for (const V3& p : positions) out.insert(out.end(), {p[0], p[1], p[2]});
    return out;
  }
};

/// The light as the composer sends it, in view space.
struct ViewLight {
  V3 position, direction, diffuse;
  float intensity = 0.0f, cosCutoff = 0.0f;
  float attenuation[4] = {0, 0, 0, 0};
  int type = 0;
  bool far = false, diffuseUsed = true, specularUsed = true;

  ViewLight(const qz::qzLight& light, const qz::qzCamera& camera) {
    const V4 p = V4(light.getPosition()[0], light.getPosition()[1], light.getPosition()[2], 1.0f) * camera.getView();
    position = V3(p[0], p[1], p[2]);
    const V4 d = V4(light.getDVector()[0], light.getDVector()[1], light.getDVector()[2], 0.0f) * camera.getView();
    direction = V3(d[0], d[1], d[2]);
    direction.Normalize();
    diffuse = V3(light.getDiffuse()[0], light.getDiffuse()[1], light.getDiffuse()[2]);
    intensity = light.getIntensity();
    cosCutoff = std::cos(light.getAngle());
    type = light.getType();
    far = light.getFarOn() != 0.0f;
    diffuseUsed = light.getDiffuseUsed();
    specularUsed = light.getSpecularUsed();
    const float toRadians = type == qz::qzLight::LT_DIRECTIONAL ? 1.0f : std::numbers::pi_v<float> / 180.0f;
    attenuation[0] = light.getFalloff() * toRadians;
    attenuation[1] = light.getFarAttenuationStart();
    attenuation[2] = light.getFarAttenuationEnd();
    attenuation[3] = light.getHotSpot() * toRadians;
  }

  /// The attenuation factor at P and the light vector L; near is raised when
  /// P lies so close to a discontinuity of the factor (a cone's edge, a
  /// beam's tessellated side) that rasterisation may fall either way.
  float attenuate(const V3& P, V3& L, bool& near) const {
    L = position - P;
    L.Normalize();
    const float farStart = attenuation[1], farEnd = attenuation[2];
    if (type == qz::qzLight::LT_DIRECTIONAL) {
      L = -direction;
      const V3 toP = P - position;
      const float r = (toP - direction * toP.Dot(direction)).Length();
      near = std::abs(r - attenuation[0]) < 0.03f * attenuation[0];
      if (r >= attenuation[0]) return 0.0f;
      float g = 1.0f;
      const float d = direction.Dot(toP);
      if (far && d > farStart) g = std::clamp(1.0f - (d - farStart) / (farEnd - farStart), 0.0f, 1.0f);
      if (r >= attenuation[3]) g *= 1.0f - (r - attenuation[3]) / (attenuation[0] - attenuation[3]);
      return g;
    }
    if (type == qz::qzLight::LT_SPOT) {
      const float a = (-L).Dot(direction);
      near = std::abs(a - cosCutoff) < 2e-3f;
      if (a <= cosCutoff) return 0.0f;
      float g = 1.0f;
      if (far)
        g = farEnd == farStart
                ? 0.0f
                : std::clamp(1.0f - ((position - P).Length() - farStart) / (farEnd - farStart), 0.0f, 1.0f);
      const float angle = 2.0f * std::acos(std::clamp(a, -1.0f, 1.0f));
      if (angle > attenuation[3]) g *= std::max(1.0f - (angle - attenuation[3]) * attenuation[0], 0.0f);
      return g * a;
    }
    if (!far) return 1.0f;
    const V3 S = position - L * farStart, E = position - L * farEnd;
    return std::clamp(1.0f - (P - S).Dot(-L) / (E - S).Dot(-L), 0.0f, 1.0f);
  }

  /// The Phong model's output (light colour, specular coefficient).
  std::array<float, 4> phong(const DeferredSurface& s, std::size_t i, bool& near) const {
    V3 L;
    const float f = attenuate(s.positions[i], L, near);
    if (f == 0.0f) return {0, 0, 0, 0};
    const V3& N = s.normal;
    const float d = diffuseUsed ? std::max(L.Dot(N), 0.0f) : 1.0f;
    float k = 0.0f;
    if (specularUsed) {
      if (s.shininess[i] > 0.0f) {
        V3 v = -s.positions[i];
        v.Normalize();
        V3 h = L + v;
        h.Normalize();
        k = std::pow(std::max(N.Dot(h), 0.0f), s.shininess[i]);
      }
      k = std::min(k, 1.0f);
    }
    const float visibility = f * intensity;
    return {visibility * d * diffuse[0], visibility * d * diffuse[1], visibility * d * diffuse[2], visibility * k};
  }

  /// The BRDF model's output.
  std::array<float, 4> brdf(const DeferredSurface& s, std::size_t i, bool& near) const {
    V3 L;
    const float f = attenuate(s.positions[i], L, near);
    if (f == 0.0f) return {0, 0, 0, 0};
    const float pi = 3.1415926535f;
    const V3& N = s.normal;
    const V3& C = s.colors[i];
    const V3& S = s.specular[i];
    V3 v = -s.positions[i];
    v.Normalize();
    V3 h = L + v;
    h.Normalize();
    const float hv = h.Dot(v), nh = std::clamp(h.Dot(N), 0.0f, 1.0f), nl = std::clamp(L.Dot(N), 0.0f, 1.0f);
    const float nv = std::clamp(N.Dot(v), 0.0f, 1.0f);
    const float g = std::exp2(s.shininess[i] * 0.1f + 1.0f);
    const float D = (g + 2.0f) / 8.0f * std::pow(nh, g);
    const float a = 1.0f / std::sqrt(pi / 4.0f * g + pi / 2.0f);
    const float V = 1.0f / ((nl * (1.0f - a) + a) * (nv * (1.0f - a) + a));
    const float energy = 1.0f - (S[0] + S[1] + S[2]) * 0.33333f;
    const float visibility = f * intensity;
    std::array<float, 4> out{0, 0, 0, 1};
    for (int c = 0; c < 3; ++c) {
      const float F = S[c] + (1.0f - S[c]) * std::pow(std::max(1.0f - hv, 0.0f), 5.0f);
      float result = 0.0f;
      if (diffuseUsed) result += nl * diffuse[c] * energy * C[c];
      if (specularUsed) result += nl * D * V * F;
      out[std::size_t(c)] = result * visibility;
    }
    return out;
  }
};

/// Texels of a float texture as RGBA, bottom row first.
inline std::vector<float> readTexture(GLuint texture, int size) {
  std::vector<float> texels(std::size_t(size) * std::size_t(size) * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

/// The environment folder's JPEG faces: face f, level L is a flat colour of
/// colourOf(f, L), 16 >> L pixels square, for the levels given per face.
inline void writeEnvironment(const std::string& folder, const int levels[6],
                      const std::function<QColor(int face, int level)>& colourOf) {
  std::filesystem::create_directories(folder + "/shinyglass_e");
  for (int face = 0; face < 6; ++face)
    for (int level = 0; level < levels[face]; ++level) {
      const int size = std::max(16 >> level, 1);
      QImage image(size, size, QImage::Format_RGB888);
      image.fill(colourOf(face, level));
      const std::string path = folder + "/shinyglass_e/shiny_m0" + std::to_string(level) + "_c0" +
                               std::to_string(face) + ".jpg";
      ASSERT_TRUE(image.save(QString::fromStdString(path), "JPG", 100)) << path;
    }
}

} // namespace qztest
