/*
 * Translates material and texture states into mask bits, define lines, name parts and key
 * characters, all appended to a tDescription that the caller owns. For textures, one
 * TextureDescriber walks the slots in order: the kind of a resident texture sets a prefix, the
 * compound type adds its own part, and a channel block closes the texture unless the compound part
 * already wrote blocks for its sub-maps. Because everything is appended, the order of textures and
 * of steps shapes the resulting name and key. The remaining functions test a state's type and
 * collect the textures' loadable resources.
 */
#include "qzGeometryStates.h"

#include <qzSceneGraph/qzFalloffTexture.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>

namespace qz {

namespace {

/// The texts of a channel block: the prefixed lines of channels 1, 2, 3
/// and of "no channel" (0), and the key texts of channels 1, 2, 3 and 0.
struct tChannelTexts {
  // Entry i serves channel i + 1 and entry 3 serves channel 0, so channel 2 picks entry 1, the
  // MAP_CHANNEL_1 line.
  const char* lines[4];
  const char* keys[4];
};

// The lines carry no "#define " and no texture prefix, since prefixed() puts both in front; each
// brings its own line end.
constexpr tChannelTexts kTextureChannel{{"MAP_CHANNEL_0\n", "MAP_CHANNEL_1\n", "MAP_CHANNEL_2\n", "NO_MAP_CHANNEL\n"},
                                        {"90", "a0", "b0", "c0"}};
constexpr tChannelTexts kMix1Channel{{"MIXMAP1_MAP_CHANNEL_0\n", "MIXMAP1_MAP_CHANNEL_1\n", "MIXMAP1_MAP_CHANNEL_2\n",
                                      "MIXMAP1_NO_MAP_CHANNEL\n"},
                                     {"4", "5", "6", "7"}};
// Key characters start one above the "1" that marks an absent second map, so the two cases stay
// distinct; the first map does the same with "3" and "4".
constexpr tChannelTexts kMix2Channel{{"MIXMAP2_MAP_CHANNEL_0\n", "MIXMAP2_MAP_CHANNEL_1\n", "MIXMAP2_MAP_CHANNEL_2\n",
                                      "MIXMAP2_NO_MAP_CHANNEL\n"},
                                     {"2", "3", "4", "5"}};
constexpr tChannelTexts kMixCacheChannel{{"MIXCACHE_MAP_CHANNEL_0\n", "MIXCACHE_MAP_CHANNEL_1\n",
                                          "MIXCACHE_MAP_CHANNEL_2\n", "MIXCACHE_NO_MAP_CHANNEL\n"},
                                         {"2", "3", "4", "5"}};
constexpr tChannelTexts kFalloff1Channel{{"FALLOFFMAP1_MAP_CHANNEL_0\n", "FALLOFFMAP1_MAP_CHANNEL_1\n",
                                          "FALLOFFMAP1_MAP_CHANNEL_2\n", "FALLOFFMAP1_NO_MAP_CHANNEL\n"},
                                         {"a", "b", "c", "d"}};
constexpr tChannelTexts kFalloff2Channel{{"FALLOFFMAP2_MAP_CHANNEL_0\n", "FALLOFFMAP2_MAP_CHANNEL_1\n",
                                          "FALLOFFMAP2_MAP_CHANNEL_2\n", "FALLOFFMAP2_NO_MAP_CHANNEL\n"},
                                         {"60", "70", "80", "90"}};

/// The description of one texture state's textures.
class TextureDescriber {
public:
  // Keeps a reference, so the description must outlive the describer.
  explicit TextureDescriber(tDescription& description) : d(description) {}

  // A resident diffuse texture of standard type on channel 1 adds the name "Diff0" and the key
  // "9d90": "9" for the kind, "d" for the type, "90" for the channel.
  void describe(const qzTexture& texture) {
    if (texture.isGPUResident())
      residentKind(texture);
    else if (texture.getBaseTexType() == kOpacity)
      d.mMask |= 0x4000;
    // Mix and falloff textures have described their sub-maps' channels by now, so the texture's
    // own channel is left out.
    if (compound(texture)) return;
    channelBlock(texture.GetChannel(), kTextureChannel);
  }

private:
  static constexpr std::int32_t kOpacity = 64;

  /// "#define " + P + text.
  void prefixed(const char* text) { d.mDefines += "#define " + mPrefix + text; }

  // Sets the prefix that later define lines of this texture start with, so it has to run before
  // compound() and channelBlock().
  void kind(const char* define, const char* name, const char* prefix, const char* key, std::uint32_t bit) {
    d.mDefines += define;
    d.mName += name;
    mPrefix = prefix;
    d.mKey += key;
    d.mMask |= bit;
  }

  void residentKind(const qzTexture& texture) {
    switch (texture.getBaseTexType()) {
    case 1:
      kind("#define DIFFUSE_MAP\n", "Diff", "DIFFUSE_", "9", 0x80);
      break;
    case 2:
      kind("#define SELF_ILLUM_MAP\n", "Si", "SELF_ILLUM_", "d", 0x400);
      break;
    case 4:
      kind("#define SPECULAR_MAP\n", "Spec", "SPECULAR_", "a", 0x100000);
      break;
    case 8:
      kind("#define SPECULAR_LEVEL_MAP\n", "SpecLevel", "SPECULAR_LEVEL_", "b", 0x800);
      break;
    case 16:
      kind("#define BUMP_MAP\n", "Bump", "BUMP_", "3", 0x100);
      break;
    case 32:
      kind("#define SPHERICAL_TEX_COORD\n#define REFLECTION_MAP\n", "Reflec", "REFLECTION_", "c", 0x200);
      break;
    case kOpacity:
      d.mDefines += "#define OPACITY_MAP\n";
      mPrefix = "OPACITY_";
      d.mMask |= 0x4000;
      // An alpha source of 0 adds the ALPHA_CHANNEL define and its own mask bit. "Opa" follows in
      // both cases, so the name then reads "OpaAlphaChannelOpa".
      if (texture.GetAlphaSource() != 0) {
        d.mKey += "f";
      } else {
        d.mKey += "e";
        d.mDefines += "#define ALPHA_CHANNEL\n";
        d.mName += "OpaAlphaChannel";
        d.mMask |= 0x8000;
      }
      d.mName += "Opa";
      break;
    case 128:
      kind("#define LIGHT_MAP\n", "LightMap", "LIGHT_", "6", 0x80000);
      break;
    default:
      break;
    }
  }

  void channelBlock(int channel, const tChannelTexts& texts) {
    // Names count from zero: channel 3 appends "2", and channel 0 appends "3". A channel outside 0
    // to 3 adds nothing.
    if (channel >= 1 && channel <= 3) {
      prefixed(texts.lines[channel - 1]);
      d.mName += char('0' + channel - 1);
      d.mKey += texts.keys[channel - 1];
    } else if (channel == 0) {
      d.mKey += texts.keys[3];
      // Channel 0 is announced twice, once without a prefix and once for this map alone.
      d.mDefines += "#define NO_MAP_CHANNEL\n";
      prefixed(texts.lines[3]);
      d.mName += "3";
    }
  }

  // A map without an image counts as absent; the pointer is tested first, so a null one is never
  // followed.
  static bool present(const qzPointer<qzTexture>& map) { return map && map->GetImage(); }

  /// A mix map's sub-map: its line, name and channel block, or the key of
  /// its absence.
  void subMap(const qzPointer<qzTexture>& map, const char* line, const char* name, const tChannelTexts& texts,
              const char* absent) {
    if (!present(map)) {
      d.mKey += absent;
      return;
    }
    prefixed(line);
    d.mName += name;
    channelBlock(map->GetChannel(), texts);
  }

  /// A falloff sub-map's spherical-coordinate switch.
  void sphericalSwitch(const qzTexture& map, const char* line) {
    const bool spherical = map.GetTexCoordMode() == qzTexture::TCM_SPHERICAL;
    if (spherical) prefixed(line);
    // The digit is written for either outcome, so the name and key tell the two apart even though
    // only one of them has a define.
    d.mName += spherical ? "1" : "0";
    d.mKey += spherical ? "1" : "0";
  }

  /// The compound part; true when it finished the texture.
  bool compound(const qzTexture& texture) {
    switch (texture.getCompoundType()) {
    case qzTexture::CT_STANDARD:
      d.mKey += "d";
      return false;
    case qzTexture::CT_MIX: {
      // The compound type alone does not justify the cast below. A texture of another class gets
      // its own key character and is then finished like a plain one.
      if (!texture.IsDerived(qzMixTexture::TYPE)) {
        d.mKey += "7";
        return false;
      }
      const auto& mix = static_cast<const qzMixTexture&>(texture);
      prefixed("MIX_MAP\n");
      d.mName += "Mix";
      // A mix with only its first map, on channel 2, adds "5", "1" and "1" to the key and
      // "MixMap11" to the name.
      subMap(mix.getMap1(), "MIXMAP1\n", "Map1", kMix1Channel, "3");
      subMap(mix.getMap2(), "MIXMAP2\n", "Map2", kMix2Channel, "1");
      subMap(mix.getMixMap(), "MIXCACHE\n", "Cache", kMixCacheChannel, "1");
      return true;
    }
    case qzTexture::CT_FALLOFF: {
      if (!texture.IsDerived(qzFalloffTexture::TYPE)) {
        d.mKey += "8";
        return false;
      }
      const auto& falloff = static_cast<const qzFalloffTexture&>(texture);
      prefixed("FALLOFF_MAP\n");
      d.mDefines += "#define SPHERICAL_TEX_COORD\n";
      d.mName += "Falloff";
      if (falloff.getFalloffMode() == 0) {
        prefixed("PERPENDICULAR\n");
        d.mName += "Perp";
        d.mKey += "0";
      } else if (falloff.getFalloffMode() == 1) {
        prefixed("FRESNEL\n");
        d.mName += "Fres";
        d.mKey += "1";
      }
      const qzPointer<qzTexture>& map1 = falloff.getMap1();
      if (!map1) {
        d.mKey += "9";
      } else if (map1->GetImage()) {
        prefixed("FALLOFFMAP1\n");
        d.mName += "Map1";
        channelBlock(map1->GetChannel(), kFalloff1Channel);
        sphericalSwitch(*map1, "FALLOFFMAP1_SPHERICAL_TEX_COORD\n");
      }
      const qzPointer<qzTexture>& map2 = falloff.getMap2();
      // A present second map on channel 1 with spherical coordinates adds "60" and then "1" to the
      // key.
      if (present(map2)) {
        prefixed("FALLOFFMAP2\n");
        d.mName += "Map2";
        channelBlock(map2->GetChannel(), kFalloff2Channel);
        sphericalSwitch(*map2, "FALLOFFMAP2_SPHERICAL_TEX_COORD\n");
      } else {
        d.mKey += "5000";
      }
      return true;
    }
    case qzTexture::CT_3D:
      d.mKey += "2";
      prefixed("3D\n");
      // The prefix goes in with its underscore, so a resident diffuse texture is named
      // "DiffDIFFUSE_3D" before its channel digit.
      d.mName += mPrefix + "3D";
      return false;
    default:
      return false;
    }
  }

  tDescription& d;
  std::string mPrefix;
};

} // namespace

// The functions below cast their state without checking it, so the object handed to them must
// already be of the matching kind. Null and kinds other than these two give false.
bool isStateOfKind(const qzRttiInterface* object, qzGlobalState::StateType kind) {
  if (!object) return false;
  switch (kind) {
  case qzGlobalState::MATERIAL:
    return object->IsDerived(qzMaterialState::TYPE);
  case qzGlobalState::TEXTURE:
    return object->IsDerived(qzTextureState::TYPE);
  default:
    return false;
  }
}

void appendTextureResources(const qzGlobalState* textureState, std::vector<qzDynamicLoadingResource*>& resources) {
  if (!textureState) return;
  auto* state = const_cast<qzTextureState*>(static_cast<const qzTextureState*>(textureState));
  // Empty slots are skipped. A texture is listed itself only when its getResources returns false;
  // entries already in the list stay.
  for (int i = 0; i < state->getNbTexture(); ++i)
    if (qzTexture* texture = state->editTexture(std::uint32_t(i)))
      if (!texture->getResources(resources)) resources.push_back(texture);
}

void describeMaterial(const qzGlobalState* material, tDescription& description) {
  const auto* state = static_cast<const qzMaterialState*>(material);
  // Alpha of exactly 1 is opaque. A null material counts as not translucent and still writes its
  // key bit.
  const bool translucent = state && state->getAlpha() < 1.0f;
  if (translucent) description.mMask |= 0x10000;
  if (state && state->getGlow()) description.mMask |= 0x800000;
  description.keyBit(translucent);
}

int describeTextures(const qzGlobalState* textureState, tDescription& description) {
  if (!textureState) return 0;
  auto* state = const_cast<qzTextureState*>(static_cast<const qzTextureState*>(textureState));
  TextureDescriber describer(description);
  for (int i = 0; i < state->getNbTexture(); ++i)
    if (const qzTexture* texture = state->editTexture(std::uint32_t(i))) describer.describe(*texture);
  // updateObjectDescription pads the key from this count; a null state returns 0, so all ten slots
  // are padded there.
  return state->getNbTexture();
}

} // namespace qz
