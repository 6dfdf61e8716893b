/*
 * Packs rectangles into one pixel store and mirrors that store in an OpenGL texture. The free
 * space is described by a skyline of nodes: getRegion asks fit how high a rectangle would sit at
 * each node, takes the best place and reshapes the skyline around it. It writes no pixels; the
 * caller fills the region with setRegion, and the texture changes only at the next upload.
 */
#include <qzGLText/qzTextureAtlasData.h>

#include "AtlasMemory.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qz {

namespace {

using atlas_impl::reportNoMemory;

constexpr int kLineAtlas = 59;
constexpr int kLinePixels = 76;
constexpr int kLineNode = 247;

} // namespace

qzTextureAtlasData* qzTextureAtlasData::create(std::size_t width, std::size_t height, std::size_t depth) {
  // Below 3 pixels the frame leaves nothing; beyond INT_MAX the nodes' ints
  // would wrap.
  if (width < 3 || height < 3 || width > INT_MAX || height > INT_MAX || (depth != 1 && depth != 3 && depth != 4)) {
    std::fprintf(stderr, "Texture atlas of %zu x %zu x %zu cannot be created\n", width, height, depth);
    return nullptr;
  }
  auto* atlas = new (std::nothrow) qzTextureAtlasData;
  if (!atlas) {
    reportNoMemory(kLineAtlas);
    return nullptr;
  }
  atlas->mWidth = width;
  atlas->mHeight = height;
  atlas->mDepth = depth;
  atlas->mNodes = qzItemVector::create(sizeof(qzAtlasNode));
  const qzAtlasNode first{1, 1, static_cast<int>(width) - 2};
  if (!atlas->mNodes || !atlas->mNodes->push_back(&first)) {
    // A half-built atlas can go through destroy, because its unset pointers are still null and its
    // texture name is 0.
    destroy(atlas);
    return nullptr;
  }
  if (width * height > SIZE_MAX / depth || !(atlas->mData = static_cast<unsigned char*>(std::calloc(width * height, depth)))) {
    reportNoMemory(kLinePixels);
    destroy(atlas);
    return nullptr;
  }
  return atlas;
}

void qzTextureAtlasData::destroy(qzTextureAtlasData* atlas) {
  if (!atlas)
    return;
  qzItemVector::destroy(atlas->mNodes);
  std::free(atlas->mData);
  // An atlas that was never uploaded has no texture name, so no OpenGL call is made for it.
  if (atlas->mTextureName)
    glDeleteTextures(1, &atlas->mTextureName);
  delete atlas;
}

// Gives the y at which the rectangle rests when its left edge is at this node, or -1. It rests on
// the highest y among the nodes it spans. In a 512 wide atlas a width of 510 fits at x = 1, since
// 1 + 510 does not exceed 511; a width of 511 would reach into the frame's last column.
int qzTextureAtlasData::fit(std::size_t index, int width, int height) const {
  const auto* all = reinterpret_cast<const qzAtlasNode*>(mNodes->mItems);
  const std::size_t count = mNodes->size();
  const int x = all[index].x;
  if (static_cast<long long>(x) + width > static_cast<long long>(mWidth) - 1)
    return -1;
  const long long limit = static_cast<long long>(mHeight) - 1 - height;
  int y = all[index].y;
  long long left = width;
  for (std::size_t i = index; left > 0; ++i) {
    if (i == count)
      return -1;
    y = std::max(y, all[i].y);
    if (y > limit)
      return -1;
    left -= all[i].width;
  }
  return y;
}

qzAtlasRegion qzTextureAtlasData::getRegion(int width, int height) {
  if (width < 0 || height < 0)
    return {};
  long long bestBottom = LLONG_MAX;
  int bestWidth = INT_MAX;
  std::size_t bestIndex = SIZE_MAX;
  int bestY = 0;
  const auto* all = reinterpret_cast<const qzAtlasNode*>(mNodes->mItems);
  for (std::size_t i = 0; i < mNodes->size(); ++i) {
    const int y = fit(i, width, height);
    if (y < 0)
      continue;
    const long long bottom = static_cast<long long>(y) + height;
    // Strict comparisons let the earlier node keep a full tie.
    if (bottom < bestBottom || (bottom == bestBottom && all[i].width < bestWidth)) {
      bestBottom = bottom;
      bestWidth = all[i].width;
      bestIndex = i;
      bestY = y;
    }
  }
  if (bestIndex == SIZE_MAX)
    return {};

  // x is copied out before the insert, which may move the node storage and leave the pointer in
  // all dangling. If the insert fails, the skyline and mUsed are still unchanged.
  const int x = static_cast<const qzAtlasNode*>(mNodes->get(bestIndex))->x;
  const qzAtlasNode added{x, bestY + height, width};
  if (!mNodes->insert(bestIndex, &added)) {
    reportNoMemory(kLineNode);
    return {};
  }
  // Trim what the new node covers.
  for (std::size_t i = bestIndex + 1; i < mNodes->size();) {
    auto* node = static_cast<qzAtlasNode*>(mNodes->get(i));
    const int end = added.x + added.width;
    if (node->x >= end)
      break;
    // In a fresh 512 x 512 atlas a 5 x 5 request adds (1, 6, 5) and cuts the old node (1, 1, 510)
    // to (6, 1, 505). A node covered completely drops to a width of 0 or less and is erased; i
    // then already points at its successor.
    const int shrink = end - node->x;
    node->x += shrink;
    node->width -= shrink;
    if (node->width > 0)
      break;
    mNodes->erase(i);
  }
  // Merge neighbours of equal height. Only the new node and the one it
  // trimmed have new neighbours: elsewhere no two neighbours are equal.
  for (std::size_t i = bestIndex > 0 ? bestIndex - 1 : 0; i + 1 < mNodes->size() && i <= bestIndex + 1;) {
    auto* node = static_cast<qzAtlasNode*>(mNodes->get(i));
    const auto* next = static_cast<const qzAtlasNode*>(mNodes->get(i + 1));
    // After a merge i stays put, so the widened node is also compared with its next neighbour. A
    // second 5 x 5 request in the example above adds (6, 6, 5), which joins (1, 6, 5) as (1, 6,
    // 10).
    if (node->y == next->y) {
      node->width += next->width;
      mNodes->erase(i + 1);
    } else {
      ++i;
    }
  }
  mUsed += static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  return {x, bestY, width, height};
}

bool qzTextureAtlasData::setRegion(int x, int y, int width, int height, const unsigned char* source, std::size_t stride) {
  // The sums are formed in size_t, so large int arguments cannot overflow before the comparison.
  if (x < 0 || y < 0 || width < 0 || height < 0 || static_cast<std::size_t>(x) + width > mWidth ||
      static_cast<std::size_t>(y) + height > mHeight || (!source && width > 0 && height > 0))
    return false;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * mDepth;
  for (int r = 0; r < height; ++r)
    std::memcpy(mData + ((static_cast<std::size_t>(y) + r) * mWidth + x) * mDepth, source + r * stride, rowBytes);
  return true;
}

void qzTextureAtlasData::upload() {
  // The name is generated once and reused, so later uploads replace the image of the same texture.
  // The texture stays bound afterwards.
  if (!mTextureName)
    glGenTextures(1, &mTextureName);
  glBindTexture(GL_TEXTURE_2D, mTextureName);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // Rows of odd byte counts are tightly packed in the store.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const auto w = static_cast<GLsizei>(mWidth);
  const auto h = static_cast<GLsizei>(mHeight);
  // The depth selects the pixel layout: four bytes are read as B, G, R, A on a little-endian
  // machine, three as R, G, B, and a single byte as alpha alone.
  if (mDepth == 4)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, mData);
  else if (mDepth == 3)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, mData);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, mData);
}

} // namespace qz
