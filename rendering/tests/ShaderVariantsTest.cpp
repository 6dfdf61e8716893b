// Shader variants over the shipped catalogue: item-based variants keyed by
// custom name, pass-indexed caches keyed by hash id, light-based variants
// named after the light's options, the model and the lighting data, and the
// replacement named by shader metadata.

#include "RendererTestSupport.h"

#include <qzRendering/qzIlluminationModelBuilderInterface.h>
#include <qzRendering/qzLightingDataHelper.h>
#include <qzRendering/qzShaderMetadata.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzLight.h>

#include <limits>

namespace {

using qz::qzLight;
using qztest::RendererTest;

/// A geometry whose shader features are set by the test (the description's
/// fields are protected: scene geometries compute them from their states).
class Item : public qz::qzGeometry {
public:
  // The inherited fields are written directly, so name, defines and hash need not agree. Tests use
  // that to pair equal names with different hashes, and equal hashes with different names.
  Item(const std::string& name, const std::string& defines, std::uint32_t hash) {
    mCustomName = name;
    mCustomDefines = defines;
    mHashId = hash;
  }
};

// Its name is appended to a light variant's name with no separator, which is why the first light
// case expects a name ending in SpecularUsedPHONG.
class Model : public qz::qzIlluminationModelBuilderInterface {
public:
  std::string getIlluminationModelCode() const override { return "#define PHONG_TEST\n"; }
  std::string getIlluminationModelName() const override { return "PHONG"; }
};

class ShaderVariants : public RendererTest {
protected:
  // The three options start switched off, so a test turns on only what it is about. Far
  // attenuation is a float used as a switch, with 0 meaning off.
  qz::qzPointer<qzLight> light(qzLight::LightType type) {
    qz::qzPointer<qzLight> l(new qzLight(type));
    l->setFarOn(0.0f);
    l->setDiffuseUsed(false);
    l->setSpecularUsed(false);
    return l;
  }
};

TEST_F(ShaderVariants, ItemVariantsAreKeyedByCustomNameAndBuiltWithTheItemsDefines) {
  qz::qzPointer<Item> a(new Item("_mapped", "#define DIFFUSE_MAP\n", 1));
  qz::qzPointer<Item> b(new Item("_mapped", "#define OTHER\n", 2));
  // The key is the base name, the item's custom name and the suffix in that order: "Classic" +
  // "_mapped" + "_x".
  qz::qzShader* variant = shaders().getItemBasedShader("Classic", a.get(), "_x", "#define EXTRA\n");
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant->getShaderName(), "Classic_mapped_x");
  EXPECT_EQ(shaders().get("Classic_mapped_x"), variant) << "registered under its key";
  EXPECT_EQ(variant->getParentName(), "Classic");
  // The item's own defines come first, then a newline, then the extra ones. The first block
  // already ends in a newline, hence the empty line between them.
  EXPECT_EQ(variant->getAdditionalInfo(), "#define DIFFUSE_MAP\n\n#define EXTRA\n");
  EXPECT_TRUE(variant->hasProgram());
  EXPECT_GE(variant->getUniformLocation("DiffuseMap"), 0) << "the define switched the map on";
  // The second item differs in defines and hash and passes no extra defines, yet gets the first
  // variant. Items that share a custom name must therefore share their defines, or the later ones
  // are ignored.
  EXPECT_EQ(shaders().getItemBasedShader("Classic", b.get(), "_x", ""), variant) << "same custom name, same variant";
  EXPECT_EQ(shaders().getItemBasedShader("NoSuchBase", a.get(), "", ""), nullptr);

  // Only the first registration of a name returns true. The registered name is what lets
  // initializeShader build "Classic_early" without a request for that variant.
  EXPECT_TRUE(shaders().registerItemShaderName("Classic"));
  EXPECT_FALSE(shaders().registerItemShaderName("Classic"));
  qz::qzPointer<Item> c(new Item("_early", "", 3));
  shaders().initializeShader(c.get());
  EXPECT_NE(shaders().get("Classic_early"), nullptr) << "made before drawing";
}

TEST_F(ShaderVariants, PassShadersCacheTheirVariantsByHashId) {
  EXPECT_EQ(shaders().registerItemBasedPassShader("NoSuchShader"), qz::qzShaderMgr::kNoPassShader);
  // A refused registration takes up no index, so the count is still zero here.
  EXPECT_EQ(shaders().getPassShaderCount(), 0u) << "nothing registered";
  const std::uint32_t classic = shaders().registerItemBasedPassShader("Classic");
  // Registering a name again gives back its index and uses up none: "point" gets the very next
  // one.
  EXPECT_EQ(shaders().registerItemBasedPassShader("Classic"), classic);
  EXPECT_EQ(shaders().registerItemBasedPassShader("point"), classic + 1);

  qz::qzPointer<Item> a(new Item("_a", "", 7));
  // The name differs but the hash is equal, and the cached "Classic_a" comes back. Within one pass
  // index the hash has to be unique to a set of name and defines.
  qz::qzPointer<Item> sameHash(new Item("_b", "", 7));
  qz::qzShader* variant = shaders().getItemBasedPassShader(classic, a.get());
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant->getShaderName(), "Classic_a");
  EXPECT_EQ(shaders().getItemBasedPassShader(classic, sameHash.get()), variant) << "the hash id decides";
  // The count serves as an index past the registered ones; such an index gives null, not a stray
  // read.
  EXPECT_EQ(shaders().getItemBasedPassShader(std::uint32_t(shaders().getPassShaderCount()), a.get()), nullptr);

  // A variant destroyed with the custom shaders leaves no pointer behind.
  qz::qzPointer<Item> custom(new Item("_custom", "", 9));
  // This request fills the cache entry for hash 9, so that the cleaning below has something to
  // drop.
  ASSERT_NE(shaders().getItemBasedPassShader(classic, custom.get()), nullptr);
  shaders().cleanCustomMap(true);
  EXPECT_EQ(shaders().get("Classic_custom"), nullptr);
  qz::qzShader* again = shaders().getItemBasedPassShader(classic, custom.get());
  ASSERT_NE(again, nullptr);
  // A new shader may land at the old one's address, so comparing with the former pointer would
  // prove nothing. The entry in the shader map is compared instead.
  EXPECT_EQ(shaders().get("Classic_custom"), again) << "built again, not a dangling cache entry";
}

TEST_F(ShaderVariants, LightVariantsAreNamedAfterTheirOptionsAndCachedPerLight) {
  struct Case {
    const char* name;
    qzLight::LightType type;
    bool cascaded;
    float farOn;
    bool diffuse, specular, model;
    const char* variant;
  };
  // The expected names show the order of the parts: type, cascade, far attenuation, diffuse,
  // specular, then the model's name. An option that is off leaves no trace in the name.
  const Case cases[] = {
      {"every option", qzLight::LT_DIRECTIONAL, true, 1.0f, true, true, true,
       "directionalcascaded_farAttenuation_DiffuseUsed_SpecularUsedPHONG"},
      {"a cascade only counts for directional lights", qzLight::LT_POINT, true, 0.0f, true, false, false,
       "point_DiffuseUsed"},
      {"NaN counts as far attenuation on", qzLight::LT_SPOT, false, std::numeric_limits<float>::quiet_NaN(), false,
       true, false, "spot_farAttenuation_SpecularUsed"},
  };
  Model model;
  for (const Case& c : cases) {
    qz::qzPointer<qzLight> l = light(c.type);
    l->setIsCascaded(c.cascaded);
    l->setFarOn(c.farOn);
    l->setDiffuseUsed(c.diffuse);
    l->setSpecularUsed(c.specular);
    qz::qzShader* shader = shaders().getLightBasedShader(l.get(), false, c.model ? &model : nullptr, nullptr);
    ASSERT_NE(shader, nullptr) << c.name;
    EXPECT_EQ(shader->getShaderName(), c.variant) << c.name;
    EXPECT_TRUE(shader->hasProgram()) << c.name;
    // Both the diffuse option and the model argument change for the same light, and the old shader
    // still comes back: the lookup goes by the light, not by its current options.
    l->setDiffuseUsed(!c.diffuse);
    EXPECT_EQ(shaders().getLightBasedShader(l.get(), false, nullptr, nullptr), shader)
        << c.name << ": changes are not seen before the cache is cleared";
  }
  qz::qzPointer<qzLight> directional = light(qzLight::LT_DIRECTIONAL);
  directional->setFarOn(1.0f);
  directional->setSpecularUsed(true);
  qz::qzShader* defines = shaders().getLightBasedShader(directional.get(), false, nullptr, nullptr);
  ASSERT_NE(defines, nullptr);
  // Diffuse is off, so just two defines appear, in the same order as the parts of the name and
  // each ending in a newline.
  EXPECT_EQ(defines->getAdditionalInfo(), "#define FAR_ATTENUATION\n#define SPECULAR_USED\n");

  // No option, no model, no lighting code: the base shader itself.
  qz::qzPointer<qzLight> plain = light(qzLight::LT_POINT);
  EXPECT_EQ(shaders().getLightBasedShader(plain.get(), false, nullptr, nullptr), shaders().get("point"));
  qz::qzPointer<qzLight> ambient = light(qzLight::LT_AMBIENT);
  EXPECT_EQ(shaders().getLightBasedShader(ambient.get(), false, nullptr, nullptr), nullptr) << "no base for the type";

  // The lighting data's description names the variant and its code builds in.
  qz::qzLightingDataHelper lighting;
  qz::LightingDataSource input;
  input.mTextureId = 5;
  // The descriptor's two strings are joined into "Normalrgb", which becomes the tail of the
  // variant's name below.
  input.mDescriptors = {{"Normal", "rgb"}};
  ASSERT_TRUE(lighting.computeShaderCodeFromLightingData({input}));
  shaders().setLightShaderFromType(qzLight::LT_POINT, "spot");
  // The plain point light already has "point" cached from the request above. Without this call the
  // new base "spot" and the lighting data would go unnoticed.
  shaders().clearLightBasedShaders();
  qz::qzShader* withData = shaders().getLightBasedShader(plain.get(), false, nullptr, &lighting);
  ASSERT_NE(withData, nullptr);
  EXPECT_EQ(withData->getShaderName(), "spotNormalrgb");
  EXPECT_TRUE(withData->hasProgram());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderVariants, ShaderMetadataNamesAReplacementForTheBaseShader) {
  qz::qzPointer<Item> item(new Item("", "", 0));
  // Without metadata the lookup through an item equals the plain lookup by name.
  EXPECT_EQ(shaders().get("Classic", item.get()), shaders().get("Classic"));
  auto* metadata = new qz::qzShaderMetadata();
  metadata->registerShader("Classic", "point");
  metadata->registerShader("Default", "NotRegistered");
  item->setMetadata(metadata);
  EXPECT_EQ(shaders().get("Classic", item.get()), shaders().get("point"));
  EXPECT_EQ(shaders().get("Default", item.get()), shaders().get("Default")) << "an unknown replacement is ignored";
  // "Missing" has neither a replacement in the metadata nor a shader of its own, so there is
  // nothing to fall back on.
  EXPECT_EQ(shaders().get("Missing", item.get()), nullptr);
}

} // namespace
