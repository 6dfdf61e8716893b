#include <qzGLText/qzGLTextVersion.h>
#include <qzGLText/qzGLTextTextureAtlas.h>
#include <qzGLText/qzItemVector.h>
#include <qzGLText/qzTextureAtlasData.h>
#include <qzGLText/qzTextureFont.h>
#include <qzGLText/qzTextureGlyph.h>

#include "GLTestContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using qz::qzAtlasNode;
using qz::qzAtlasRegion;
using qz::qzTextureAtlasData;
using qz::qzTextureFont;
using qz::qzTextureGlyph;

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct AtlasDeleter {
  void operator()(qzTextureAtlasData* atlas) const { qzTextureAtlasData::destroy(atlas); }
};
struct FontDeleter {
  void operator()(qzTextureFont* font) const { qzTextureFont::destroy(font); }
};
using Atlas = std::unique_ptr<qzTextureAtlasData, AtlasDeleter>;
using Font = std::unique_ptr<qzTextureFont, FontDeleter>;

std::vector<qzAtlasNode> nodes(const qzTextureAtlasData& atlas) {
  std::vector<qzAtlasNode> result;
  for (std::size_t i = 0; i < atlas.mNodes->size(); ++i)
    result.push_back(*static_cast<const qzAtlasNode*>(atlas.mNodes->get(i)));
  return result;
}

TEST(qzGLTextTextureAtlas, SkylineBottomLeftPlacesAndTrims) {
  struct Request {
    int w, h, x, y;
  };
  struct Case {
    const char* name;
    std::vector<Request> requests; // x = -1: nothing fits
    std::vector<qzAtlasNode> after;
  };
  const std::vector<Case> cases = {
      {"fresh", {}, {{1, 1, 510}}},
      {"too wide", {{511, 1, -1, -1}}, {{1, 1, 510}}},
      {"whole width", {{510, 4, 1, 1}}, {{1, 5, 510}}},
      {"too high", {{4, 511, -1, -1}}, {{1, 1, 510}}},
      {"side by side", {{10, 10, 1, 1}, {10, 10, 11, 1}}, {{1, 11, 20}, {21, 1, 490}}},
      // After a tall and a short column, a 5-wide request fits on both
      // columns' tops and on the floor beside them: the floor is lowest.
      {"lower wins", {{10, 30, 1, 1}, {10, 10, 11, 1}, {5, 5, 21, 1}},
       {{1, 31, 10}, {11, 11, 10}, {21, 6, 5}, {26, 1, 485}}},
      // Two stretches of equal height apart: the request lands on the
      // narrower one although the wider one comes first.
      {"narrower wins", {{400, 10, 1, 1}, {30, 20, 401, 1}, {80, 10, 431, 1}, {8, 5, 431, 11}},
       {{1, 11, 400}, {401, 21, 30}, {431, 16, 8}, {439, 11, 72}}},
      // Only the first node leaves room for a wide request: it stands on the
      // highest node it spans and removes the nodes it covers whole.
      {"span", {{10, 10, 1, 1}, {10, 5, 11, 1}, {505, 2, 1, 11}}, {{1, 13, 505}, {506, 1, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Atlas atlas(qzTextureAtlasData::create(512, 512, 1));
    ASSERT_TRUE(atlas);
    std::size_t used = 0;
    for (const Request& r : c.requests) {
      const qzAtlasRegion region = atlas->getRegion(r.w, r.h);
      EXPECT_EQ(region.x, r.x);
      EXPECT_EQ(region.y, r.y);
      if (r.x >= 0) {
        used += static_cast<std::size_t>(r.w) * r.h;
        EXPECT_EQ(region.width, r.w);
        EXPECT_EQ(region.height, r.h);
      } else {
        EXPECT_EQ(region.width, 0);
        EXPECT_EQ(region.height, 0);
      }
    }
    EXPECT_EQ(atlas->mUsed, used);
    EXPECT_EQ(nodes(*atlas), c.after);
  }
}

TEST(qzGLTextTextureAtlas, SetRegionCopiesRowsAndRefusesOutsideTheStore) {
  Atlas atlas(qzTextureAtlasData::create(8, 8, 3));
  ASSERT_TRUE(atlas);
  const unsigned char rows[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}};
  ASSERT_TRUE(atlas->setRegion(2, 3, 3, 2, rows[0], 9));
  EXPECT_EQ(atlas->mData[(3 * 8 + 2) * 3], 1);
  EXPECT_EQ(atlas->mData[(4 * 8 + 4) * 3 + 2], 18);
  // A stride of 0 repeats the first row.
  ASSERT_TRUE(atlas->setRegion(0, 6, 3, 2, rows[1], 0));
  EXPECT_EQ(atlas->mData[(7 * 8) * 3], 10);
  EXPECT_FALSE(atlas->setRegion(6, 0, 3, 1, rows[0], 9));
  EXPECT_FALSE(atlas->setRegion(0, 7, 1, 2, rows[0], 9));
  EXPECT_FALSE(atlas->setRegion(-1, 0, 1, 1, rows[0], 9));
}

TEST(qzGLTextTextureAtlas, UnusableSizesGiveNoAtlas) {
  EXPECT_FALSE(Atlas(qzTextureAtlasData::create(2, 512, 1)));
  EXPECT_FALSE(Atlas(qzTextureAtlasData::create(512, 512, 2)));
  qz::qzGLTextTextureAtlas standard;
  ASSERT_NE(standard.atlas(), nullptr);
  EXPECT_EQ(standard.atlas()->mWidth, 512u);
  EXPECT_EQ(standard.atlas()->mDepth, 1u);
}

TEST(qzGLTextTextureAtlas, ItemVectorInsertsAndErases) {
  qz::qzItemVector* vector = qz::qzItemVector::create(sizeof(int));
  ASSERT_NE(vector, nullptr);
  for (int i : {1, 3, 4})
    ASSERT_TRUE(vector->push_back(&i));
  const int two = 2;
  ASSERT_TRUE(vector->insert(1, &two));
  EXPECT_FALSE(vector->insert(9, &two));
  vector->erase(0);
  std::vector<int> items;
  for (std::size_t i = 0; i < vector->size(); ++i)
    items.push_back(*static_cast<int*>(vector->get(i)));
  EXPECT_EQ(items, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(*static_cast<int*>(vector->back()), 4);
  EXPECT_EQ(vector->get(3), nullptr);
  // An item of the array itself, copied in: once where the move down shifts
  // it, once where the array grows (and moves) first.
  ASSERT_TRUE(vector->insert(0, vector->get(2)));
  ASSERT_TRUE(vector->push_back(vector->get(1)));
  items.clear();
  for (std::size_t i = 0; i < vector->size(); ++i)
    items.push_back(*static_cast<int*>(vector->get(i)));
  EXPECT_EQ(items, (std::vector<int>{4, 2, 3, 4, 2}));
  vector->erase(4);
  vector->erase(0);
  vector->clear();
  EXPECT_EQ(vector->back(), nullptr);
  qz::qzItemVector::destroy(vector);
}

TEST(qzGLTextTextureFont, MissingFileHasNoFaceAndMissesEverything) {
  QZ_REQUIRE_GL();
  Atlas atlas(qzTextureAtlasData::create(512, 512, 1));
  Font font(qzTextureFont::createFromFile(atlas.get(), 16, "/nonexistent/font.ttf"));
  ASSERT_TRUE(font);
  EXPECT_FALSE(font->hasFace());
  EXPECT_EQ(font->mHeight, 0);
  EXPECT_EQ(font->loadGlyphs(u"Hello", false), 5u);
  EXPECT_EQ(font->getGlyph(u'H'), nullptr);
  // The unit 0 ends a text: asking for it loads nothing, and there is no
  // last glyph to hand out either.
  EXPECT_EQ(font->getGlyph(0), nullptr);
  EXPECT_EQ(atlas->mUsed, 0u);
}

TEST(qzGLTextTextureFont, LoadsEachUnitOnceUploadsAndKerns) {
  QZ_REQUIRE_GL();
  Atlas atlas(qzTextureAtlasData::create(512, 512, 1));
  Font font(qzTextureFont::createFromFile(atlas.get(), 24, kFont));
  ASSERT_TRUE(font);
  ASSERT_TRUE(font->hasFace());
  EXPECT_GT(font->mHeight, 20);
  EXPECT_GT(font->mAscender, 0);
  EXPECT_LT(font->mDescender, 0);
  EXPECT_LE(font->mUnderlinePosition, -2);
  EXPECT_GE(font->mUnderlineThickness, 1);

  EXPECT_EQ(font->loadGlyphs(u"AVAV", false), 0u);
  ASSERT_EQ(font->mGlyphs->size(), 3u); // solid, A, V
  const std::size_t used = atlas->mUsed;
  EXPECT_EQ(font->loadGlyphs(u"VA", false), 0u);
  EXPECT_EQ(font->mGlyphs->size(), 3u);
  EXPECT_EQ(atlas->mUsed, used);
  ASSERT_NE(atlas->mTextureName, 0u);

  const qzTextureGlyph* a = font->getGlyph(u'A');
  const qzTextureGlyph* v = font->getGlyph(u'V');
  ASSERT_TRUE(a && v);
  EXPECT_GT(a->mAdvanceX, 10);
  EXPECT_GT(a->mWidth, 10u);
  // The pair A, V is kerned closer together in this face.
  EXPECT_LT(v->getKerning(u'A'), 0);
  EXPECT_EQ(v->getKerning(u'x'), 0);
  // Not the glyph loaded last, nor the solid one.
  EXPECT_EQ(font->getGlyph(0), nullptr);

  // The uploaded texture holds the glyph store and the solid square.
  std::vector<unsigned char> texture(512 * 512);
  glBindTexture(GL_TEXTURE_2D, atlas->mTextureName);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texture.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(texture, std::vector<unsigned char>(atlas->mData, atlas->mData + 512 * 512));
  const qzTextureGlyph* solid = font->getGlyph(qzTextureGlyph::kSolid);
  ASSERT_NE(solid, nullptr);
  for (float s : {solid->mS0, solid->mS1})
    for (float t : {solid->mT0, solid->mT1})
      EXPECT_EQ(texture[static_cast<int>(t * 512) * 512 + static_cast<int>(s * 512)], 0xFF) << s << "," << t;
}

TEST(qzGLTextTextureFont, FullAtlasCountsMisses) {
  QZ_REQUIRE_GL();
  // Room for the solid glyph and little more.
  Atlas atlas(qzTextureAtlasData::create(24, 24, 1));
  Font font(qzTextureFont::createFromFile(atlas.get(), 48, kFont));
  ASSERT_TRUE(font && font->hasFace());
  EXPECT_EQ(font->loadGlyphs(u"WMQ", true), 1u);
  EXPECT_EQ(font->loadGlyphs(u"WMQ", false), 3u);
  EXPECT_EQ(font->getGlyph(u'W'), nullptr);
  EXPECT_EQ(font->mGlyphs->size(), 1u);
}

// Faces of font files stay open between fonts: a file written anew under
// the same name must give the new file's glyphs, not the old face's.
TEST(qzGLTextTextureFont, RewrittenFontFileIsOpenedAgain) {
  QZ_REQUIRE_GL();
  const std::filesystem::path path =
      std::filesystem::path(::testing::TempDir()) / ("qzGLTextRewritten" + std::to_string(::getpid()) + ".ttf");
  const auto glyphWidth = [](const char* file) {
    Atlas atlas(qzTextureAtlasData::create(256, 256, 1));
    Font font(qzTextureFont::createFromFile(atlas.get(), 40, file));
    const qzTextureGlyph* glyph = font && font->hasFace() ? font->getGlyph(u'W') : nullptr;
    return glyph ? glyph->mWidth : 0;
  };
  const std::size_t bold = glyphWidth(kBoldFont);
  std::filesystem::copy_file(kFont, path, std::filesystem::copy_options::overwrite_existing);
  const std::size_t regular = glyphWidth(path.c_str());
  ASSERT_GT(regular, 0u);
  ASSERT_NE(regular, bold);
  std::filesystem::copy_file(kBoldFont, path, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(glyphWidth(path.c_str()), bold);
  std::filesystem::remove(path);
  EXPECT_EQ(glyphWidth(path.c_str()), 0u);
}

// A file rewritten in place with its size and modification time put back
// (as `cp -p` or `touch -r` leave it) is a different font all the same.
TEST(qzGLTextTextureFont, FontFileRewrittenWithItsOldTimeIsOpenedAgain) {
  QZ_REQUIRE_GL();
  const std::filesystem::path path =
      std::filesystem::path(::testing::TempDir()) / ("qzGLTextRetimed" + std::to_string(::getpid()) + ".ttf");
  const auto bytesOf = [](const char* file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Trailing zeros do not change a face: both files get one size.
  std::string regular = bytesOf(kFont), bold = bytesOf(kBoldFont);
  const std::size_t size = std::max(regular.size(), bold.size());
  regular.resize(size, '\0');
  bold.resize(size, '\0');
  const auto write = [&path](const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  };
  const auto glyphWidth = [&path] {
    Atlas atlas(qzTextureAtlasData::create(256, 256, 1));
    Font font(qzTextureFont::createFromFile(atlas.get(), 40, path.c_str()));
    const qzTextureGlyph* glyph = font && font->hasFace() ? font->getGlyph(u'W') : nullptr;
    return glyph ? glyph->mWidth : 0;
  };
  write(bold);
  const std::size_t boldWidth = glyphWidth();
  write(regular);
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const std::size_t regularWidth = glyphWidth();
  ASSERT_GT(regularWidth, 0u);
  ASSERT_NE(regularWidth, boldWidth);
  // File times come from a coarse clock: let it pass the first write's, or
  // the rewrite could carry the very same change time.
  const auto later = [&before] {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now.tv_sec > before.st_ctim.tv_sec ||
           (now.tv_sec == before.st_ctim.tv_sec && now.tv_nsec > before.st_ctim.tv_nsec);
  };
  for (int wait = 0; !later() && wait < 2000; ++wait)
    ::usleep(1000);
  write(bold);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(glyphWidth(), boldWidth);
  std::filesystem::remove(path);
}

// A kept face maps its file: once the file is gone, the face must go too, or
// the GL thread holds the removed file's space for as long as it lives.
TEST(qzGLTextTextureFont, RemovedFontFileIsLetGo) {
  QZ_REQUIRE_GL();
  const std::filesystem::path path =
      std::filesystem::path(::testing::TempDir()) / ("qzGLTextRemoved" + std::to_string(::getpid()) + ".ttf");
  const auto mapped = [&path] {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
      if (line.find(path.string()) != std::string::npos)
        return true;
    return false;
  };
  std::filesystem::copy_file(kFont, path, std::filesystem::copy_options::overwrite_existing);
  Atlas atlas(qzTextureAtlasData::create(256, 256, 1));
  {
    Font font(qzTextureFont::createFromFile(atlas.get(), 20, path.c_str()));
    ASSERT_TRUE(font && font->hasFace());
    ASSERT_NE(font->getGlyph(u'A'), nullptr);
  }
  std::filesystem::remove(path);
  Font gone(qzTextureFont::createFromFile(atlas.get(), 20, path.c_str()));
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->hasFace());
  EXPECT_FALSE(mapped()) << path << " is still mapped after its removal";
}

TEST(qzGLTextTextureFont, MemoryFontReadsTheCallersBytes) {
  QZ_REQUIRE_GL();
  FILE* file = std::fopen(kFont, "rb");
  ASSERT_NE(file, nullptr);
  std::vector<unsigned char> bytes(1 << 20);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  Atlas atlas(qzTextureAtlasData::create(256, 256, 1));
  Font font(qzTextureFont::createFromMemory(atlas.get(), bytes.data(), static_cast<std::uint32_t>(bytes.size()), 12));
  ASSERT_TRUE(font && font->hasFace());
  EXPECT_NE(font->getGlyph(u'g'), nullptr);
  Font broken(qzTextureFont::createFromMemory(atlas.get(), bytes.data(), 16, 12));
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->hasFace());
}

TEST(qzGLTextVersion, DescribesThreeZeroZeroThirty) {
  EXPECT_STREQ(qzGLText::Version::GetDescStringMajorMinorReleaseRevision(true), "3.0.0.30");
  EXPECT_STREQ(qzGLText::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.30 2026-6");
}

} // namespace

