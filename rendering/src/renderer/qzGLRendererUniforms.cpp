// The GL renderer's uniforms: materials, texture samplers with their amounts
// and offsets, transformation matrices, cut planes and light batches.

#include <qzRendering/qzBatchData.h>
#include <qzRendering/qzBatchRenderContext.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>
#include <qzRendering/qzTransparencyPassBatchData.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzFalloffTexture.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSystem/qzLogObject.h>

#include <Wm4/Math.h>

#include <GL/glew.h>

namespace qz {

namespace {

/// The uniform names of one base texture type.
struct TextureUniforms {
  // Matched for equality with a texture's base type, so each type has at most one row that counts.
  std::int32_t baseType;
  // Goes in front of the names of mix, falloff and sub-texture uniforms, as in "DIFFUSE_" +
  // "MixAmount". A plain texture uses the names below without it.
  const char* prefix;
  const char* sampler;
  const char* amount;
  // Null when the type has no offset uniform of its own; SendTextureToShader then skips it. The
  // same goes for tiling.
  const char* uvOffset;
  const char* tiling;
};

// A new base type needs a row here before its uniforms are sent. Without one, its texture is still
// bound and takes a unit, but no sampler is pointed at it.
constexpr TextureUniforms kTextureUniforms[] = {
    {qzTexture::DIFFUSE, "DIFFUSE_", "DiffuseMap", "DiffAmount", "UVOffset", "DiffuseTiling"},
    {qzTexture::SELF_ILLUM, "SELF_ILLUM_", "SelfIllumMap", "SIAmount", nullptr, "SITiling"},
    {qzTexture::SPECULAR, "SPECULAR_", "SpecularMap", "SpecAmount", nullptr, "SpecularTiling"},
    {qzTexture::SPECULAR_LEVEL, "SPECULAR_LEVEL_", "SpecularLevelMap", "SpecLevelAmount", nullptr,
     "SpecularLevelTiling"},
    {qzTexture::BUMP, "BUMP_", "BumpMap", "BumpAmount", nullptr, "BumpTiling"},
    {qzTexture::REFLECTION, "REFLECTION_", "ReflectionMap", "ReflecAmount", nullptr, nullptr},
    {qzTexture::OPACITY, "OPACITY_", "OpacityMap", "OpacityAmount", "UVOffsetOpacity", "OpacityTiling"},
    {qzTexture::LIGHT, "", "LightMap", "LightMapAmount", nullptr, nullptr},
};

// Null for a type without a row, so callers must test the result before they read a name.
const TextureUniforms* uniformsOf(std::int32_t baseType) {
  for (const TextureUniforms& entry : kTextureUniforms)
    if (entry.baseType == baseType) return &entry;
  return nullptr;
}

/// Sub-texture roles inside a mix or falloff texture, by the scene graph's
/// role bits.
struct SubTextureUniforms {
  // Compared with the whole sub-texture value, not tested bit by bit: a value that combines two
  // roles matches no row.
  std::int32_t role;
  const char* sampler;
  const char* uvOffset;
};

constexpr SubTextureUniforms kSubTextureUniforms[] = {
    {qzTexture::MIX_FIRST, "MixFirstMap", "MixUVOffsetFirst"},
    {qzTexture::MIX_SECOND, "MixSecondMap", "MixUVOffsetSecond"},
    {qzTexture::MIX_CACHE, "MixCache", "MixUVOffsetCache"},
    {qzTexture::FALLOFF_FIRST, "FalloffFirstMap", "FalloffUVOffsetFirst"},
    {qzTexture::FALLOFF_SECOND, "FalloffSecondMap", "FalloffUVOffsetSecond"},
};

// The shader setter takes a pointer, so the by-value parameter doubles as a one-element array for
// the length of the call.
void setFloat(const qzShader* shader, const std::string& name, float value) {
  shader->setUniformNameScalarf(name, &value);
}

void setInt(const qzShader* shader, const std::string& name, std::int32_t value) {
  shader->setUniformNameScalari(name, &value);
}

void setColor3(const qzShader* shader, const std::string& name, const Wm4::ColorRGB& color) {
  shader->setUniformNameVec3f(name, static_cast<const float*>(color));
}

// Folds "no manager" and "no current shader" into one null, so that callers need a single test.
qzShader* currentShader(qzShaderMgr* shaders) { return shaders ? shaders->getCurrent() : nullptr; }

// Geometry supplies its own homogeneous matrix; other renderables get one built from their world
// transform.
Wm4::Matrix4<float> homogeneousWorld(const qzRenderableSpatial* renderable) {
  if (renderable->IsDerived(qzBaseGeometry::TYPE))
    return static_cast<const qzBaseGeometry*>(renderable)->getHomogeneousWorldMatrix();
  Wm4::Matrix4<float> world;
  renderable->getWorldTransform().GetHomogeneous(world);
  return world;
}

} // namespace

const char* qzGLRenderer::GetGlobalTextureTypeName(std::int32_t baseType) {
  const TextureUniforms* entry = uniformsOf(baseType);
  return entry ? entry->prefix : "";
}

// Sends the amount of a mix or falloff texture as a whole and returns the prefix for its remaining
// uniforms. With an unlisted type no amount is sent and the result is empty, so the callers go on
// with unprefixed names.
std::string qzGLRenderer::SendSubMapAmount(const qzTexture* texture, std::int32_t baseType, const qzShader* shader) {
  const TextureUniforms* entry = uniformsOf(baseType);
  if (!entry || !texture || !shader) return {};
  setFloat(shader, entry->amount, texture->GetAmount());
  return entry->prefix;
}

// Sends the uniforms for a texture on the given unit. A part of a mix or falloff texture gets
// prefixed names by its role; a standalone texture gets the names of its base type.
void qzGLRenderer::SendTextureToShader(const qzTexture* texture, std::uint32_t unit, const qzShader* shader) {
  if (!texture || !shader) return;
  const std::int32_t sub = texture->getSubTexType();
  const Wm4::Vector2<float>& offset = texture->GetUVOffset();
  // A part sends its sampler and offset and no amount or tiling; the amount comes from the
  // enclosing texture through SendSubMapAmount. For example, a diffuse MIX_FIRST map on unit 3
  // sets DIFFUSE_MixFirstMap to 3 and its offset goes to DIFFUSE_MixUVOffsetFirst.
  if (sub != 0) {
    for (const SubTextureUniforms& role : kSubTextureUniforms) {
      if (role.role != sub) continue;
      // The prefix comes from the part's own base type, so that must equal the type of the
      // enclosing texture for both to address the same group of uniforms.
      const std::string prefix = GetGlobalTextureTypeName(texture->getBaseTexType());
      setInt(shader, prefix + role.sampler, std::int32_t(unit));
      shader->setUniformNameVec2f(prefix + role.uvOffset, static_cast<const float*>(offset));
    }
    return;
  }
  const TextureUniforms* entry = uniformsOf(texture->getBaseTexType());
  if (!entry) return;
  // A GL sampler uniform holds the number of the texture unit, not the name of the texture object.
  setInt(shader, entry->sampler, std::int32_t(unit));
  setFloat(shader, entry->amount, texture->GetAmount());
  if (entry->uvOffset) shader->setUniformNameVec2f(entry->uvOffset, static_cast<const float*>(offset));
  if (entry->tiling) setFloat(shader, entry->tiling, float(texture->getTiling()));
}

// Sends the values that belong to the mix as a whole. Its maps are bound and sent one by one in
// SetTexturesToRenderer.
void qzGLRenderer::SendMixTextureToshader(const qzMixTexture* texture, const qzShader* shader) {
  if (!texture || !shader) return;
  const std::string prefix = SendSubMapAmount(texture, texture->getBaseTexType(), shader);
  setFloat(shader, prefix + "MixAmount", texture->getMixAmount());
  setColor3(shader, prefix + "MixColor1", texture->getColor1());
  setColor3(shader, prefix + "MixColor2", texture->getColor2());
}

void qzGLRenderer::SendFalloffTextureToshader(const qzFalloffTexture* texture, const qzShader* shader) {
  if (!texture || !shader) return;
  const std::string prefix = SendSubMapAmount(texture, texture->getBaseTexType(), shader);
  // Without a map the amount uniform is not written and keeps its earlier value, while the colour
  // is sent either way.
  if (texture->getMap1()) setFloat(shader, prefix + "FalloffAmount1", texture->getFalloffAmount1());
  setColor3(shader, prefix + "FalloffColor1", texture->getColor1());
  if (texture->getMap2()) setFloat(shader, prefix + "FalloffAmount2", texture->getFalloffAmount2());
  setColor3(shader, prefix + "FalloffColor2", texture->getColor2());
}

// Binds the accepted textures to consecutive units and sends their uniforms. The unit is both
// input and output: it comes in as the first free unit and leaves as the next free one. Starting
// at 0, a standard texture takes 0, a mix with two maps and no mix map takes 1 and 2, and the
// caller gets 3 back.
void qzGLRenderer::SetTexturesToRenderer(const qzTextureState* state, std::uint32_t& unit, tTextureFilter filter) {
  if (!state) return;
  qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer();
  const qzShader* shader = currentShader(GetShaderManager());
  // The unit goes up even when there is no renderer or shader, so the numbering depends on the
  // textures alone.
  const auto bindOne = [&](const qzTexture* texture) {
    if (renderer) renderer->enableTexture(texture, unit);
    SendTextureToShader(texture, unit, shader);
    ++unit;
  };
  for (int i = 0; i < state->getNbTexture(); ++i) {
    const qzTexture* texture = state->getTexture(std::uint32_t(i));
    if (!texture) continue;
    // A null filter accepts everything. For a mix or falloff texture the filter sees the base type
    // of the whole, and its maps are not filtered again.
    const bool accepted = !filter || filter(texture->getBaseTexType());
    switch (texture->getCompoundType()) {
    case qzTexture::CT_STANDARD:
    case qzTexture::CT_3D:
      if (accepted) bindOne(texture);
      break;
    case qzTexture::CT_MIX:
      // The compound type is just a value, so the class is checked as well before the static cast.
      if (accepted && texture->IsDerived(qzMixTexture::TYPE)) {
        const auto* mix = static_cast<const qzMixTexture*>(texture);
        SendMixTextureToshader(mix, shader);
        // This order decides the units. Which sampler a map feeds depends on its own sub-texture
        // role, not on its place here, and a missing map leaves no gap in the units.
        for (const qzTexture* map : {mix->getMap1().get(), mix->getMap2().get(), mix->getMixMap().get()})
          if (map) bindOne(map);
      }
      break;
    case qzTexture::CT_FALLOFF:
      if (accepted && texture->IsDerived(qzFalloffTexture::TYPE)) {
        const auto* falloff = static_cast<const qzFalloffTexture*>(texture);
        SendFalloffTextureToshader(falloff, shader);
        for (const qzTexture* map : {falloff->getMap1().get(), falloff->getMap2().get()})
          if (map) bindOne(map);
      }
      break;
    default: break;
    }
  }
}

// The filter that the classic passes and EnableTextures hand to SetTexturesToRenderer; it turns
// nothing away.
bool qzGLRenderer::ShouldEnableTexture(std::int32_t) { return true; }

void qzGLRenderer::EnableTextures(const qzTextureState* state, std::uint32_t& unit) {
  SetTexturesToRenderer(state, unit, ShouldEnableTexture);
}

// Packs the material into three four-component uniforms and a glow flag. The fourth components
// carry scalars: alpha with diffuse, shininess with specular, specular level with emissive.
void qzGLRenderer::SetMaterialToRenderer(qzShaderMgr* shaders, const qzMaterialState* material) {
  const qzShader* shader = currentShader(shaders);
  if (!shader) return;
  // These values are sent when there is no material: opaque mid-grey without specular or emission.
  // Sending them matters because uniforms persist in a program, and the previous object's material
  // would otherwise show.
  float diffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f}, specular[4] = {}, emissive[4] = {};
  float glow = 0.0f;
  if (material) {
    const Wm4::ColorRGB &d = material->getDiffuse(), &s = material->getSpecular(), &e = material->getEmissive();
    const float dv[4] = {d.R(), d.G(), d.B(), material->getAlpha()};
    const float sv[4] = {s.R(), s.G(), s.B(), material->getShininess()};
    const float ev[4] = {e.R(), e.G(), e.B(), material->getSpecularLevel()};
    std::copy(dv, dv + 4, diffuse);
    std::copy(sv, sv + 4, specular);
    std::copy(ev, ev + 4, emissive);
    glow = material->getGlow() ? 1.0f : 0.0f;
  }
  shader->setUniformNameVec4f("diffuseMat", diffuse);
  shader->setUniformNameVec4f("specularMat", specular);
  shader->setUniformNameVec4f("emissiveMat", emissive);
  shader->setUniformNameScalarf("glow", &glow);
}

// Writes the same diffuseMat uniform with the same grey fallback as SetMaterialToRenderer, and
// leaves specular, emissive and glow as they were.
void qzGLRenderer::SetDiffuseToRenderer(qzShaderMgr* shaders, const qzMaterialState* material) {
  const qzShader* shader = currentShader(shaders);
  if (!shader) return;
  float diffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  if (material) {
    const Wm4::ColorRGB& d = material->getDiffuse();
    diffuse[0] = d.R();
    diffuse[1] = d.G();
    diffuse[2] = d.B();
    diffuse[3] = material->getAlpha();
  }
  shader->setUniformNameVec4f("diffuseMat", diffuse);
}

void qzGLRenderer::SendTransMatrix(qzOpenGLPassRenderingContext* context, qzRenderableSpatial* renderable,
                                   qzShaderMgr* shaders) {
  const qzShader* shader = currentShader(shaders);
  if (!shader || !renderable || !context || !context->getCamera()) return;
  const qzCamera* camera = context->getCamera();
  // Vectors are multiplied from the left as rows, so the product reads in the order of
  // application: world, then view, then projection. Swapping factors changes the result.
  const Wm4::Matrix4<float> transform = homogeneousWorld(renderable) * camera->getView() * camera->getProjection();
  shader->setUniformNameMatrix4f("TransMatrix", static_cast<const float*>(transform));
}

// Sends the transform and nothing else; no texture is bound, so the unit stays as it was.
void qzGLRenderer::PreBasicPass(qzOpenGLPassRenderingContext* context, qzRenderableSpatial* renderable,
                                std::uint32_t&, qzBatchData*) {
  if (context) SendTransMatrix(context, renderable, context->mShaderMgr);
}

void qzGLRenderer::SendMatricesAndColorToShader(qzOpenGLPassRenderingContext* context, qzShaderMgr* shaders,
                                                qzRenderableSpatial* renderable) {
  // Needs a full qzGeometry, since the vertex colour blend is read from it; a renderable that is
  // merely a qzBaseGeometry gets no matrices here.
  if (!renderable || !renderable->IsDerived(qzGeometry::TYPE) || !context || !context->getCamera()) return;
  const qzShader* shader = currentShader(shaders);
  if (!shader) return;
  const auto* geometry = static_cast<const qzGeometry*>(renderable);
  const qzCamera* camera = context->getCamera();
  setFloat(shader, "VertexColorBlendAmount", geometry->getVertexColorBlend());
  if (context->mScene) {
    const float radius = context->mScene->getWorldBound().getRadius();
    // The reciprocal lets a multiplication in the shader scale lengths by the scene's size: a
    // bounding radius of 50 sends 0.02. Without a scene the uniform is not written.
    setFloat(shader, "worldNormalizeValue", 1.0f / radius);
  }
  const Wm4::Matrix4<float>& world = geometry->getHomogeneousWorldMatrix();
  // Kept apart from the full transform because both are sent: the shader gets camera space as well
  // as clip space positions from them.
  const Wm4::Matrix4<float> view = world * camera->getView();
  const Wm4::Matrix4<float> transform = view * camera->getProjection();
  shader->setUniformNameMatrix4f("TransMatrix", static_cast<const float*>(transform));
  shader->setUniformNameMatrix4f("ViewMatrix", static_cast<const float*>(view));
  shader->setUniformNameVec3f("CameraPos", static_cast<const float*>(camera->GetLocation()));
  shader->setUniformNameMatrix4f("WorldMatrix", static_cast<const float*>(world));
  // From camera space to the object's: the camera frame (axes R, U, D as
  // columns, at the camera location), then the inverse world transform.
  qzGenericTransformation<float> frame, inverseWorld, product;
  frame.SetRotate(Wm4::Matrix3<float>(camera->GetRVector(), camera->GetUVector(), camera->GetDVector(), true));
  frame.SetTranslate(camera->GetLocation());
  geometry->getWorldTransform().Inverse(inverseWorld);
  // The camera frame is applied first and the inverse world transform second, so the inverse must
  // stay the left operand.
  product.Product(inverseWorld, frame);
  Wm4::Matrix4<float> homogeneous;
  product.GetHomogeneous(homogeneous);
  const Wm4::Matrix4<float> invTransView = homogeneous.Transpose();
  shader->setUniformNameMatrix4f("InvTransViewMatrix", static_cast<const float*>(invTransView));
}

// Prepares a draw in full: textures, material, matrices, then the cut plane mask. It works on the
// current shader, so that must be chosen before the call. UberSiPass and the two transparent
// callbacks build on it.
void qzGLRenderer::PreClassicPass(qzOpenGLPassRenderingContext* context, qzRenderableSpatial* renderable,
                                  std::uint32_t& unit, qzBatchData*) {
  if (!context) return;
  // Both stay null for a renderable that is not base geometry. No texture is then bound, and the
  // material falls back to its grey default.
  const qzTextureState* textures = nullptr;
  const qzMaterialState* material = nullptr;
  if (renderable && renderable->IsDerived(qzBaseGeometry::TYPE)) {
    const auto* geometry = static_cast<const qzBaseGeometry*>(renderable);
    textures = geometry->getTextureState();
    material = geometry->getMaterialState();
  }
  SetTexturesToRenderer(textures, unit, ShouldEnableTexture);
  SetMaterialToRenderer(context->mShaderMgr, material);
  SendMatricesAndColorToShader(context, context->mShaderMgr, renderable);
  if (renderable && renderable->IsDerived(qzGeometry::TYPE)) {
    const qzShader* shader = currentShader(context->mShaderMgr);
    if (!shader) return;
    // Bits outside the valid mask are forced on, so that plane numbers which cannot exist count as
    // excluded. If the mask were 0xFFFF, an exclusion of 0x5 would become 0xFFFF0005.
    const std::uint32_t excluded =
        std::uint32_t(static_cast<const qzGeometry*>(renderable)->getExcludedCutPlaneFlags()) | ~sValidCutPlanesMask;
    // The cast to signed is there for the integer uniform setter; the shader gets the same bit
    // pattern.
    setInt(shader, "ExcludedCutPlaneFlags", std::int32_t(excluded));
  }
}

// Unlike PreClassicPass, this sends view and projection separately too, and ViewMatrix here is the
// camera's view alone, without the object's world matrix. No cut plane mask is sent.
void qzGLRenderer::PreClassicPassInstanced(qzOpenGLPassRenderingContext* context, qzRenderableSpatial* renderable,
                                           std::uint32_t& unit, qzBatchData*) {
  if (!context || !renderable || !renderable->IsDerived(qzBaseGeometry::TYPE)) return;
  const auto* geometry = static_cast<const qzBaseGeometry*>(renderable);
  SetTexturesToRenderer(geometry->getTextureState(), unit, ShouldEnableTexture);
  SetMaterialToRenderer(context->mShaderMgr, geometry->getMaterialState());
  const qzShader* shader = currentShader(context->mShaderMgr);
  const qzCamera* camera = context->getCamera();
  // Textures and material are handled by now, so the unit has moved on even when the matrices are
  // left out.
  if (!shader || !camera) return;
  shader->setUniformNameMatrix4f("ProjMatrix", static_cast<const float*>(camera->getProjection()));
  shader->setUniformNameMatrix4f("ViewMatrix", static_cast<const float*>(camera->getView()));
  const Wm4::Matrix4<float> transform =
      geometry->getHomogeneousWorldMatrix() * camera->getView() * camera->getProjection();
  shader->setUniformNameMatrix4f("TransMatrix", static_cast<const float*>(transform));
}

void qzGLRenderer::UberSiPass(qzOpenGLPassRenderingContext* context, qzRenderableSpatial* renderable,
                              std::uint32_t& unit, qzBatchData* batch) {
  if (!context) return;
  if (const qzShader* shader = currentShader(context->mShaderMgr)) setColor3(shader, "Ambiant", context->mAmbientColor);
  PreClassicPass(context, renderable, unit, batch);
}

// Draw callback for the transparent list. Blending stays enabled after it returns.
void qzGLRenderer::SendLightDataToTransparentShaderUber(qzOpenGLPassRenderingContext* context,
                                                        qzRenderableSpatial* renderable, std::uint32_t& unit,
                                                        qzBatchData* batch) {
  glEnable(GL_BLEND);
  // Colour is mixed by source alpha, while alpha has its own factors so that coverage adds up:
  // source 0.5 over destination 0.5 gives 0.5 * (1 - 0.5) + 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
  PreClassicPass(context, renderable, unit, batch);
}

// Draw callback for the opaque list. It does not touch the blend state, so the draw runs under
// whatever is set at that time.
void qzGLRenderer::SendLightDataToTransparentShaderUberNoOpacity(qzOpenGLPassRenderingContext* context,
                                                                 qzRenderableSpatial* renderable,
                                                                 std::uint32_t& unit, qzBatchData* batch) {
  PreClassicPass(context, renderable, unit, batch);
}

void qzGLRenderer::SubSendLightDataToTransparentShaderUber(qzOpenGLPassRenderingContext*, qzRenderableSpatial*,
                                                           std::uint32_t&, qzBatchData*) {}

// ---------------------------------------------------------------------------
// Cut planes.

void qzGLRenderer::sendCutPlaneUniforms(qzShaderMgr* shaders, const std::vector<qzCutPlane*>& planes,
                                        bool sendGroupIds) const {
  const qzShader* shader = currentShader(shaders);
  if (!shader) return;
  // Also the slot of the next plane, so enabled planes are packed without gaps. With the second of
  // three planes disabled, the first and third go to slots 0 and 1 and the quantity is 2.
  std::int32_t sent = 0;
  std::size_t dropped = 0;
  for (const qzCutPlane* plane : planes) {
    if (!plane || !plane->isCutPlaneEnabled()) continue;
    // Only 16 planes have uniform names; a 17th would address nothing.
    if (sent >= kCutPlaneNames) {
      ++dropped;
      continue;
    }
    const Wm4::Vector4<float> equation = plane->getPlaneEquation();
    // glUniform calls write to the program in use, so the current shader must be bound for its
    // locations to fit. GL ignores a location of -1, so a shader may lack some of these names.
    glUniform4fv(shader->getUniformLocation(getCutPlaneUniformName(0, sent)), 1, static_cast<const float*>(equation));
    const GLint id = plane->getCutPlaneId();
    glUniform1iv(shader->getUniformLocation(getCutPlaneUniformName(1, sent)), 1, &id);
    if (sendGroupIds) {
      const GLint group = plane->getCutPlaneGroupId();
      glUniform1iv(shader->getUniformLocation(getCutPlaneUniformName(2, sent)), 1, &group);
    }
    ++sent;
  }
  if (dropped)
    qzLogObject(DEBUG, "gl", qzLog::editPtr())
        << dropped << " enabled cut planes beyond the first " << kCutPlaneNames << " are not sent to the shader";
  // Sent at zero as well, because the program would otherwise keep the count from an earlier draw.
  setInt(shader, "CutPlaneQty", sent);
}

// ---------------------------------------------------------------------------
// Light batches.

int qzGLRenderer::PackLights(const std::vector<qzLight*>& lights, std::size_t first, const qzCamera* camera,
                             UberLightDataPackage& package) {
  package.mLightCount = 0;
  int shadowCasters = 0;
  for (std::size_t i = first; i < lights.size(); ++i) {
    // A null entry takes no slot and is not part of the returned count.
    qzLight* light = lights[i];
    if (!light) continue;
    // The slot index for the package's arrays: vectors start at n * 3 and cone values at n * 4, so
    // slot 2 fills 6 to 8 and 8 to 11.
    const int n = package.mLightCount;
    package.mLights[n] = light;
    package.mLightType = light->getType();
    // The fourth component is 1 for the position, so that the view's translation moves it, and 0
    // for the direction, which may only be rotated.
    Wm4::Vector4<float> position(light->getPosition()[0], light->getPosition()[1], light->getPosition()[2], 1.0f);
    Wm4::Vector4<float> direction(light->getDVector()[0], light->getDVector()[1], light->getDVector()[2], 0.0f);
    // Without a camera both stay in world space.
    if (camera) {
      position = position * camera->getView();
      direction = direction * camera->getView();
    }
    for (int c = 0; c < 3; ++c) {
      package.mPositions[n * 3 + c] = position[c];
      package.mDirections[n * 3 + c] = direction[c];
      package.mDiffuse[n * 3 + c] = light->getDiffuse()[c];
      package.mSpecular[n * 3 + c] = light->getSpecular()[c];
    }
    package.mIntensity[n] = light->getIntensity();
    package.mBleed[n] = light->getBleedValue() / 100.0f;
    package.mCosAngle[n] = light->getCosAngle();
    package.mInvExponent[n] = 1.0f / light->getExponent();
    // Elements 0 and 3 come from falloff and hot spot, with a meaning that differs by light type;
    // elements 1 and 2 hold the far attenuation range.
    float* cone = &package.mConeAttenuation[n * 4];
    const float falloff = light->getFalloff(), hotSpot = light->getHotSpot();
    switch (light->getType()) {
    case qzLight::LT_SPOT:
      // The reciprocal of the soft edge's width in radians. Falloff 45 and hot spot 30 give 1 /
      // (15 * 0.01745), about 3.82, and element 3 becomes about 0.524.
      cone[0] = 1.0f / ((falloff - hotSpot) * Wm4::Math<float>::DEG_TO_RAD);
      cone[3] = hotSpot * Wm4::Math<float>::DEG_TO_RAD;
      break;
    case qzLight::LT_DIRECTIONAL:
      // Directional lights pass both values on without the conversion from degrees that the other
      // two types get.
      cone[0] = falloff;
      cone[3] = hotSpot;
      break;
    case qzLight::LT_POINT:
      cone[0] = falloff * Wm4::Math<float>::DEG_TO_RAD;
      cone[3] = hotSpot * Wm4::Math<float>::DEG_TO_RAD;
      break;
    default: break;
    }
    // A range test on the enum values, so it depends on their order. drawUberLight uses the same
    // range to decide whether a type is lit.
    if (light->getType() >= qzLight::LT_DIRECTIONAL && light->getType() <= qzLight::LT_SPOT) {
      cone[1] = light->getFarAttenuationStart();
      cone[2] = light->getFarAttenuationEnd();
    }
    package.mDiffuseUsed[n] = light->getDiffuseUsed() ? 1.0f : 0.0f;
    package.mSpecularUsed[n] = light->getSpecularUsed() ? 1.0f : 0.0f;
    package.mFarOn[n] = light->getFarOn();
    package.mCastShadow[n] = light->getCastShadow() ? 1.0f : 0.0f;
    package.mLightCount = n + 1;
    // The light is already stored and counted here, so the one that closes a batch is still part
    // of it. These breaks leave the light loop.
    if (light->getCastShadow()) {
      // A shadow-casting point light takes the shadow resources of a whole
      // batch; other kinds share them, up to eight per batch.
      if (light->getType() == qzLight::LT_POINT) break;
      // Lights without shadows do not count: three plain lights and eight directional casters can
      // share a batch if the capacity allows.
      if (++shadowCasters >= 8) break;
    }
    // Tested after storing, which keeps n below kMaxLights whenever a further light is written.
    if (package.mLightCount >= UberLightDataPackage::kMaxLights) break;
  }
  return package.mLightCount;
}

int qzGLRenderer::drawLightBatch(const std::vector<qzLight*>& lights, std::size_t first,
                                 qzOpenGLPassRenderingContext* context, const qzBatchContexts& opaque,
                                 const qzBatchContexts& transparent, std::uint32_t spotShader,
                                 std::uint32_t directionalShader, std::uint32_t pointShader, bool drawOpaque) {
  // -1 means that the start lies past the list and nothing was drawn. A result of 0 is different:
  // the remaining entries were null, yet the draw below still ran.
  if (lights.empty() || first >= lights.size()) return -1;
  UberLightDataPackage package;
  const int packed = PackLights(lights, first, context ? context->getCamera() : nullptr, package);
  // The package holds the type of the last light packed, and this one type picks the shader for
  // the whole batch, so the lights of a batch need to be of one kind.
  drawUberLight(package.mLightType, package, context, opaque, transparent, spotShader, directionalShader,
                pointShader, drawOpaque);
  return packed;
}

void qzGLRenderer::drawUberLight(std::int32_t lightType, UberLightDataPackage& package,
                                 qzOpenGLPassRenderingContext* context, const qzBatchContexts& opaque,
                                 const qzBatchContexts& transparent, std::uint32_t spotShader,
                                 std::uint32_t directionalShader, std::uint32_t pointShader, bool drawOpaque) {
  // Refers to the package owned by the caller; both need to live just until the draws below
  // return.
  qzTransparencyPassBatchData data(&package);
  const bool lit = lightType >= qzLight::LT_DIRECTIONAL && lightType <= qzLight::LT_SPOT;
  // Spot is the fallback, but the choice is used for lit types alone, so an unknown type does not
  // end up with the spot shader.
  const std::uint32_t passShader = lightType == qzLight::LT_DIRECTIONAL ? directionalShader
                                   : lightType == qzLight::LT_POINT     ? pointShader
                                                                        : spotShader;
  qzShaderMgr* shaders = context ? context->mShaderMgr : mShaderMgr.get();
  const auto drawAll = [&](const qzBatchContexts& list, tDrawCallback callback) {
    // The list may hold more contexts than are in use: ten stored with a count of four draws four.
    const std::size_t count = std::min<std::size_t>(list.mContexts.size(), std::size_t(list.mCount));
    for (std::size_t i = 0; i < count; ++i) {
      qzBatchRenderContext* batch = list.mContexts[i];
      if (!batch) continue;
      // The pass shader is lent for one draw and then put back, as the same contexts can be drawn
      // again for the next batch of lights.
      qzShader* saved = batch->mShader;
      // The first item chooses the shader variant for the whole context, so its items must suit
      // the same one. An empty context keeps its own shader.
      if (lit && shaders && !batch->mItems.empty() && batch->mItems.front())
        batch->mShader = shaders->getItemBasedPassShader(passShader, batch->mItems.front());
      batch->draw(context, callback, nullptr, &data);
      batch->mShader = saved;
    }
  };
  // Opaque contexts go first and write depth, so that the transparent ones behind them are
  // rejected.
  if (drawOpaque) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    drawAll(opaque, SendLightDataToTransparentShaderUberNoOpacity);
  }
  glEnable(GL_DEPTH_TEST);
  // Transparent surfaces are tested against depth but do not write it, so one does not hide
  // another drawn later. The mask is still off on return, and later depth writes or clears need it
  // turned on again.
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LESS);
  if (lit) drawAll(transparent, SendLightDataToTransparentShaderUber);
}

} // namespace qz
