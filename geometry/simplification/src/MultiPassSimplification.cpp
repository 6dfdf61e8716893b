/*
 * Supplies the starting weights, the shared attribute layouts and the error text of the
 * simplification. A layout, one of the three shared ones or the caller's own, goes into
 * CreateDefaultWeights, which gives a one-vertex buffer whose channel values are weights, the form
 * collectAttributeTerms reads. The shared layouts are built on first use and handed out by const
 * reference.
 */
#include <qzSimplificationLib/MultiPassSimplification.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <iterator>

namespace MultiPassSimplification {

namespace {

// An attribute the layout lacks is skipped here, so callers can run through every kind and set
// untested.
void fill(float* first, int channels, float value) {
  if (first && channels > 0) std::fill_n(first, channels, value);
}

/// The layouts of the shared weight records: 3 normal channels, and
/// texture-coordinate sets 0, 1 and 2 of two channels each.
qz::qzAttributes weightLayout(bool normals, bool tCoords) {
  qz::qzAttributes layout;
  if (normals) layout.SetNormalChannels(3);
  if (tCoords)
    for (int set = 0; set < 3; ++set) layout.SetTCoordChannels(set, 2);
  return layout;
}

} // namespace

tSimplificationAttributes CreateDefaultSimplificationAttributes() { return {}; }

// The caller owns the returned buffer and must delete it. A component left at 0 adds no error to a
// collapse, yet merged vertices still get predicted values for it.
qz::qzVertexBuffer* CreateDefaultWeights(const qz::qzAttributes& layout) {
  auto* weights = new qz::qzVertexBuffer(layout, 1);
  // Positions stay 0 as the buffer was made.
  fill(weights->BitangentTuple(0), layout.GetBitangentChannels(), 0.0f);
  fill(weights->BlendIndicesTuple(0), layout.GetBlendIndicesChannels(), 0.0f);
  fill(weights->BlendWeightTuple(0), layout.GetBlendWeightChannels(), 0.0f);
  fill(weights->FogTuple(0), layout.GetFogChannels(), 0.0f);
  // normalizeAttributeWeights scales this further: with a mesh extent of 10 and a normal range of
  // 2, 0.001 becomes 0.001 · 25 = 0.025.
  fill(weights->NormalTuple(0), layout.GetNormalChannels(), 0.001f);
  fill(weights->PSizeTuple(0), layout.GetPSizeChannels(), 0.0f);
  fill(weights->TangentTuple(0), layout.GetTangentChannels(), 0.0f);
  for (int set = 0; set < layout.GetMaxColors(); ++set)
    fill(weights->ColorTuple(set, 0), layout.GetColorChannels(set), 0.0f);
  for (int set = 0; set < layout.GetMaxTCoords(); ++set)
    fill(weights->TCoordTuple(set, 0), layout.GetTCoordChannels(set), 0.5f);
  return weights;
}

// Function-local statics: the first callers wait for one finished layout.
const qz::qzAttributes& NormalsOnly() {
  static const qz::qzAttributes layout = weightLayout(true, false);
  return layout;
}

const qz::qzAttributes& TCoordsOnly() {
  static const qz::qzAttributes layout = weightLayout(false, true);
  return layout;
}

const qz::qzAttributes& NormalsAndTCoords() {
  static const qz::qzAttributes layout = weightLayout(true, true);
  return layout;
}

std::string ErrorCodeToString(unsigned int code) {
  // A fragment's index is its bit in the code, so reordering entries changes what existing codes
  // say. Code 9 sets bits 0 and 3: "simplification error;invalid input ratio;".
  static const char* const kFragments[] = {
      "simplification error;", "error writing to dump file;", "error dumping mesh;", "invalid input ratio;",
      "process canceled;",     "invalid mesh;",               "unspecified error;",
  };
  std::string text;
  for (std::size_t bit = 0; bit < std::size(kFragments); ++bit)
    if (code & (1u << bit)) text += kFragments[bit];
  return text.empty() ? "no error" : text;
}

} // namespace MultiPassSimplification
