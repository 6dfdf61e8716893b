#include "IoTestSupport.h"

#include <qzSceneGraph/qzGenericGeometry.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzObjMeshDriver.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>
#include <png.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <utility>

namespace {

using namespace qztest;
using qz::qzImage;
using qz::qzPointer;
using tMessages = std::vector<std::pair<std::int64_t, std::int64_t>>;

/// PNG files through libpng, standing in for the image-format library's
/// driver: RGBA pixels in, RGBA pixels out.
class PngDriver : public qz::qzCoreImageIODriver {
public:
  HandleRequestResult canLoad(const qz::qzDeviceExtensionRequest& request,
                              const qz::qzVariant::qzVariantMapImpl&) const override {
    return request.first == nullptr && request.second == "png" ? PREFERRED_HANDLER : CANNOT_HANDLE;
  }
  HandleRequestResult canSave(const std::string& extension, const qz::qzVariant::qzVariantMapImpl&) const override {
    return extension == "png" ? PREFERRED_HANDLER : CANNOT_HANDLE;
  }
  bool loadImage(qzPointer<qzImage>& image, const std::string& path, const std::string& name,
                 qzImage::FormatMode) const override {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    auto* pixels = new unsigned char[PNG_IMAGE_SIZE(png)];
    if (!png_image_finish_read(&png, nullptr, pixels, 0, nullptr)) {
      delete[] pixels;
      png_image_free(&png);
      return false;
    }
    image = new qzImage(qzImage::IT_RGBA8888, int(png.width), int(png.height), pixels, name.c_str());
    return true;
  }
  bool saveImage(const qzImage& image, const std::string& path) const override {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.GetBound(0));
    png.height = png_uint_32(image.GetBound(1));
    png.format = PNG_FORMAT_RGBA;
    return image.GetFormat() == qzImage::IT_RGBA8888 &&
           png_image_write_to_file(&png, path.c_str(), 0, image.GetData(), 0, nullptr) != 0;
  }
};

struct ObjFixture {
  ObjFixture() { qz::qzIoManager::edit().editImageIOManager().registerDriver(&png, true); }
  ~ObjFixture() { qz::qzIoManager::edit().editImageIOManager().unregisterDriver(&png); }
  // Loads text written as model.obj; false and no root when the load fails.
  bool load(const std::string& text, qzPointer<qz::qzNode>& root) {
    writeFile(folder.file("model.obj"), text);
    return loadPath(folder.file("model.obj"), root);
  }
  bool loadPath(const std::string& path, qzPointer<qz::qzNode>& root) {
    tObjects out;
    root = nullptr;
    const bool loaded = driver.loadMeshes(out, path, nullptr, {}, images);
    if (loaded && out.size() == 1) root = static_cast<qz::qzNode*>(out[0].get());
    return loaded;
  }
  tMessages messages() const {
    std::vector<qz::qzErrorMessage> list;
    driver.getLastErrorsAndWarnings(list);
    tMessages pairs;
    for (const auto& m : list) pairs.emplace_back(m.mCode, m.mLine);
    return pairs;
  }
  ScopedIo io;
  PngDriver png;
  TempFolder folder;
  qz::qzObjMeshDriver driver;
  qz::qzCatalog<qzImage> images{"images"};
};

qz::qzGeometry* child(qz::qzNode* root, int i) { return static_cast<qz::qzGeometry*>(root->getChild(i)); }

std::string vertices(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "v " + std::to_string(i) + " 0 " + std::to_string(i % 3) + "\n";
  return text;
}

TEST(ObjMeshDriver, ReadsGroupsFacesAndReportsBadLines) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> groups; // in output order
    int triangles;                   // of the first group
    int vertexCount;                 // of the first group
    float xSum;                      // of the first group's positions
    tMessages errors;
  };
  const std::string comment2046 = "#" + std::string(2045, 'x') + "\n";
  const std::string comment2045 = "#" + std::string(2044, 'x') + "\n";
  const std::string long5000 = "v " + std::string(4998, '1') + "\n";
  const Case cases[] = {
      {"unnamed group", vertices(3) + "f 1 2 3\n", {"Unnamed"}, 1, 3, 6, {}},
      {"two corners make nothing", vertices(3) + "f 1 2\nf 1 2 3\n", {"Unnamed"}, 1, 3, 6, {}},
      {"quad", vertices(4) + "g quad\nf 1 2 3 4\n", {"quad"}, 2, 4, 10, {}},
      {"shared corners weld", vertices(4) + "f 1 2 3\nf 1 3 4\n", {"Unnamed"}, 2, 4, 10, {}},
      {"9/0 reads past the lists as defaults", vertices(3) + "vt 0.5 0.5\nf 1/9 2/0 3/1\n", {"Unnamed"}, 1, 3, 6, {}},
      {"negative indices", vertices(4) + "f -1 -2 -3\n", {"Unnamed"}, 1, 3, 9, {}},
      {"octal and hexadecimal", vertices(16) + "f 010 0x10 1\n", {"Unnamed"}, 1, 3, 25, {}},
      {"CR LF", "v 1 0 0\r\nv 2 0 0\r\nv 3 0 1\r\ng a b\r\nf 1 2 3\r\n", {"a"}, 1, 3, 6, {}},
      {"groups in name order, empty group left out",
       vertices(3) + "g b\nf 1 2 3\ng a\nf 3 2 1\ng c\n", {"a", "b"}, 1, 3, 6, {}},
      {"a group met again goes on with its pages",
       vertices(3) + "g a\nf 1 2 3\ng b\nf 1 2 3\ng a\nf 3 2 1\n", {"a", "b"}, 2, 3, 6, {}},
      {"2045 characters fit", comment2045 + vertices(3) + "f 1 2 3\n", {"Unnamed"}, 1, 3, 6, {}},
      {"2046 characters are too long", comment2046 + vertices(3) + "f 1 2 3\n", {"Unnamed"}, 1, 3, 6, {{1, 0}}},
      {"5000 characters: skipped, reading goes on", vertices(3) + long5000 + "f 1 2 3\n", {"Unnamed"}, 1, 3, 6,
       {{1, 3}}},
      {"bad lines still keep the numbering",
       "v 1 0 0\nv 1 2\nv 3 0 0\nv 2 0 1\nvn x\nvt\no obj\nusemtl\ng\nmtllib\tx\nf 1/1 2//2 3\nf 1 3 4\nf 1 z 3\n",
       {"Unnamed"}, 1, 3, 6,
       {{3, 1}, {4, 4}, {5, 5}, {2, 6}, {7, 7}, {8, 8}, {6, 9}, {9, 10}, {9, 12}}},
      {"form change inside a group", vertices(4) + "vt 0 0\nf 1 2 3\nf 1/1 2/1 4/1\n", {"Unnamed"}, 1, 3, 6,
       {{0, 6}}},
      {"a NUL byte ends its line", std::string("v 1 0 0\0 9\nv 2 0 0\nv 3 0 1\nf 1 2 3\0 x\n", 38), {"Unnamed"}, 1, 3,
       6, {}},
      {"last line without its end", vertices(3) + "f 1 2 3", {"Unnamed"}, 1, 3, 6, {}},
      {"too long last line without its end", vertices(3) + "f 1 2 3\n" + std::string(3000, '#'), {"Unnamed"}, 1, 3,
       6, {{1, 4}}},
  };
  ObjFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qzPointer<qz::qzNode> root;
    ASSERT_TRUE(f.load(c.text, root));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "model");
    ASSERT_EQ(root->getNbChildren(), int(c.groups.size()));
    for (int g = 0; g < root->getNbChildren(); ++g) EXPECT_EQ(child(root.get(), g)->GetName(), c.groups[g]);
    qz::qzGeometry* mesh = child(root.get(), 0);
    EXPECT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 3 * c.triangles);
    const qz::qzVertexBuffer& vb = *mesh->getVertexBuffer();
    ASSERT_EQ(vb.GetVertexQuantity(), c.vertexCount);
    float xSum = 0;
    for (int i = 0; i < vb.GetVertexQuantity(); ++i) xSum += vb.Position3(i)[0];
    EXPECT_FLOAT_EQ(xSum, c.xSum);
    for (int i = 0; i < mesh->getIndexBuffer()->GetIndexQuantity(); ++i)
      EXPECT_LT(mesh->getIndexBuffer()->getData()[i], c.vertexCount);
    EXPECT_EQ(f.messages(), c.errors);
  }
}

// Lines cross the ends of the read blocks at every offset, and so do lines
// too long to keep; the reading gives the same lines as the text holds.
TEST(ObjMeshDriver, LinesAcrossReadBlocks) {
  ObjFixture f;
  std::string text;
  tMessages tooLong;
  std::int64_t line = 0;
  int count = 0;
  while (text.size() < 3 * 1048576) {
    if (line % 331 == 7) {
      text += "#" + std::string(2046 + std::size_t(line % 3000), 'x') + "\n";
      tooLong.emplace_back(1, line);
    } else {
      text += "v " + std::to_string(++count % 5) + " 0 0" + std::string(std::size_t(line % 89), ' ') + "\n";
    }
    ++line;
  }
  text += "f 1 2 3\nf -1 -2 -3";
  qzPointer<qz::qzNode> root;
  ASSERT_TRUE(f.load(text, root));
  EXPECT_EQ(f.messages(), tooLong);
  const qz::qzGeometry* mesh = child(root.get(), 0);
  EXPECT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 6);
  const qz::qzVertexBuffer& vb = *mesh->getVertexBuffer();
  ASSERT_EQ(vb.GetVertexQuantity(), 6);
  float xSum = 0;
  for (int i = 0; i < 6; ++i) xSum += vb.Position3(i)[0];
  EXPECT_FLOAT_EQ(xSum, float(1 + 2 + 3 + count % 5 + (count - 1) % 5 + (count - 2) % 5));
}

// Faces over 5,000 vertices whose corners' indices, from 0, spread over
// the given numbers of bits (past the lists they name nothing); 64 bits
// count back too, far past the lists' starts.
// Triangles over positions four apart going up, then the same positions
// with another normal going down: about four positions a vertex, the most
// a group's window of heads covers.
std::string stridedCorners(int faces) {
  std::string text = vertices(6) + "vn 0 0 1\nvn 0 1 0\n";
  const auto corner = [](int k, const char* normal) { return " " + std::to_string(4 * k + 1) + "//" + normal; };
  for (int k = 0; k < faces; ++k) text += "f" + corner(k, "1") + corner(k + 1, "1") + corner(k + 2, "1") + "\n";
  for (int k = faces; k-- > 0;) text += "f" + corner(k + 2, "2") + corner(k + 1, "2") + corner(k, "2") + "\n";
  return text;
}

std::string spreadCorners(int faces, unsigned positionBits, unsigned uvBits, unsigned normalBits) {
  std::mt19937_64 random(std::uint64_t(faces) + positionBits * 65 * 65 + uvBits * 65 + normalBits);
  const auto index = [&](unsigned bits) {
    if (bits < 64) return std::to_string((random() & ((std::uint64_t(1) << bits) - 1)) + 1);
    const std::int64_t magnitude = std::int64_t(random() >> 2) + 1;
    return std::to_string(random() % 2 ? magnitude : -magnitude);
  };
  std::string text = vertices(5000) + "vt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nvn 0 1 0\n";
  for (int f = 0; f < faces; ++f) {
    text += "f";
    for (int c = 0; c < 3; ++c) text += " " + index(positionBits) + "/" + index(uvBits) + "/" + index(normalBits);
    text += "\n";
  }
  return text;
}

// The in-memory weld numbers vertices as the out-of-core sort does, for
// corners that name no vertex, count back, split polygons, mix forms,
// differ in one byte above the lowest or name positions not read yet. Out
// of core a group goes to the sort only when its pages left memory and it
// has more distinct corners than the weld takes there: each case is loaded
// as it stands, and followed by thousands of distinct corners in its last
// group, with pages of one budget.
TEST(ObjMeshDriver, InMemoryWeldNumbersAsTheOutOfCoreSort) {
  const std::string base = vertices(6) + "vt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nvn 0 1 0\n";
  const std::string cases[] = {
      base + "f 1/1/1 2/2/2 3/3/1\nf 3/3/1 2/2/2 4/1/2\nf 4/3/1 5/2/2 6/1/1 1/1/1 2/3/2\n",
      base + "f 1/9/1 2/0/7 3/-1/1\nf -1/-2/-1 -3/-3/-2 9223372036854775807/1/1\nf -9/1/1 2/2/2 3/3/3\n",
      base + "g b\nf 6//2 5//1 4//2\ng a\nf 1 2 3 4 5 6\ng b\nf 1//1 2//1 3//2 4//2\n",
      base + "f 6/3 5/2 4/1\nf 1/1 2/2 3/3\nf 1/1 2/2 3/3\nf 4/1 5/1 6/1\nf 1 2 3\n",
      // Positions named before their lines, then again once they are read,
      // in two groups in turn.
      base + "g a\nf 7/1/1 8/1/1 9/2/2\ng b\nf 7/1/1 9/2/2 8/1/1\nv 7 0 0\nv 8 0 0\nv 9 1 0\n"
             "g a\nf 9/2/2 8/1/1 7/1/1\nf 7/1/2 8/1/1 9/2/2\ng b\nf 8/1/1 7/1/1 9/2/2\n",
      // Triples equal in their low bytes, differing in a higher one alone.
      base + "f 1/257/1 1/1/257 1/65537/513\nf 1/1/1 1/513/65793 1/257/1\nf 1/4294967297/1 1/1/1 1/257/257\n",
      // Every field spread over all 64 bits: a ranking key of three words.
      base + "f 1/-9223372036854775807/-9 2/9223372036854775807/1 -1/-4/9223372036854775807\n"
             "f 1/1/-9223372036854775807 2/-9223372036854775807/-9 1/9223372036854775807/1\n",
      // Tens of thousands of distinct triples: wide digits, several passes.
      // Fields of 50 bits in one word, of exactly 64, of one bit more (two
      // words) and of 64 bits each.
      spreadCorners(40000, 12, 33, 5), spreadCorners(40000, 24, 40, 0), spreadCorners(40000, 24, 41, 3),
      spreadCorners(40000, 12, 64, 64), stridedCorners(60000),
  };
  // Thousands of distinct corners of each form: those of the last group's
  // form are kept, the others dropped.
  std::string distinct;
  for (const char* form : {"%d/%d/%d", "%d//%d", "%d/%d"})
    for (int c = 0; c < 36000; ++c) {
      char corner[48];
      std::snprintf(corner, sizeof corner, form, 1 + c, 1 + c % 1000, 1 + c % 7);
      distinct += (c % 3 == 0 ? "f " : " ") + std::string(corner) + (c % 3 == 2 ? "\n" : "");
    }
  ObjFixture f;
  for (const std::string& stated : cases) {
    for (const bool sorted : {false, true}) {
      const std::string text = sorted ? stated + distinct : stated;
      SCOPED_TRACE(text.substr(text.size() > 4000 ? text.size() - 200 : 0));
      qzPointer<qz::qzNode> inMemory, paged;
      f.driver.setUseOutOfCore(false);
      ASSERT_TRUE(f.load(text, inMemory));
      f.driver.setUseOutOfCore(true);
      f.driver.setNbMaxPagesInMemory(1, sorted ? 1 : 50);
      ASSERT_TRUE(f.load(text, paged));
      ASSERT_EQ(inMemory->getNbChildren(), paged->getNbChildren());
      for (int g = 0; g < inMemory->getNbChildren(); ++g) {
        const qz::qzGeometry* a = child(inMemory.get(), g);
        const qz::qzGeometry* b = child(paged.get(), g);
        const qz::qzVertexBuffer &va = *a->getVertexBuffer(), &vb = *b->getVertexBuffer();
        ASSERT_EQ(va.GetVertexQuantity(), vb.GetVertexQuantity());
        ASSERT_EQ(a->getIndexBuffer()->GetIndexQuantity(), b->getIndexBuffer()->GetIndexQuantity());
        EXPECT_EQ(0, std::memcmp(va.getDataByte(), vb.getDataByte(),
                                 std::size_t(va.GetVertexQuantity()) * std::size_t(va.GetVertexSizeByte())));
        EXPECT_EQ(0, std::memcmp(a->getIndexBuffer()->getData(), b->getIndexBuffer()->getData(),
                                 std::size_t(a->getIndexBuffer()->GetIndexQuantity()) * 4));
      }
    }
  }
}

// Reals are the floats from_chars gives, bit for bit, whichever way they
// are read: short decimals, halfway cases, long mantissas, exponents.
TEST(ObjMeshDriver, RealsAreReadAsFromChars) {
  std::vector<std::string> reals = {"0", "-0", "0.000000", "-0.000000", "16777215", "16777216", "16777217", "0.1",
                                    "0.3", "9.087000", "-11.883000", "1.000000001", "123456.789", "0.0000000001",
                                    "3.4028235e38", ".5", "-.25", "1.", "0.33333334", "8388609.5", "0.5e-3", "1e-45",
                                    "2.5000000000000000001", "9999999999.9", "1234567.8", "0.0000012345"};
  std::mt19937 random(7);
  for (int i = 0; i < 4000; ++i) {
    std::string digits = std::to_string(random() % 100000000u);
    const std::size_t point = random() % (digits.size() + 1);
    if (random() % 4 != 0) digits.insert(point, ".");
    reals.push_back((random() % 2 ? "-" : "") + digits + std::string(random() % 3, '0'));
  }
  while (reals.size() % 3 != 0) reals.push_back("1");
  std::string text;
  for (const std::string& r : reals) text += "v " + r + " 0 0\n";
  for (std::size_t i = 0; i < reals.size(); i += 3)
    text += "f " + std::to_string(i + 1) + " " + std::to_string(i + 2) + " " + std::to_string(i + 3) + "\n";
  ObjFixture f;
  f.driver.setUseOutOfCore(false);
  qzPointer<qz::qzNode> root;
  ASSERT_TRUE(f.load(text, root));
  const qz::qzVertexBuffer& vb = *child(root.get(), 0)->getVertexBuffer();
  ASSERT_EQ(vb.GetVertexQuantity(), int(reals.size()));
  for (std::size_t i = 0; i < reals.size(); ++i) {
    float expected = 0;
    std::from_chars(reals[i].data(), reals[i].data() + reals[i].size(), expected);
    const float read = vb.Position3(int(i))[0];
    EXPECT_EQ(0, std::memcmp(&read, &expected, sizeof read)) << reals[i] << ": " << read << " for " << expected;
  }
}

// Numbers are read a word of eight bytes at a time: runs of digits that end
// inside a word, fill it, or cross into the next, and numbers that end the
// file with or without a line end. A file past the smallest buffer gets one
// sized to it, so its last number lies a few bytes from the allocation's
// end, where a read past the read-ahead shows under asan. A file past the
// largest buffer ends in a block read over an earlier one, whose digits lie
// after the last number (at an odd or an even offset) and must not join it,
// nor the NUL bytes after them end the line there.
TEST(ObjMeshDriver, DigitRunsAcrossWordsAndAtTheFileEnd) {
  const std::vector<std::string> reals = {"7",
                                          "1234567",
                                          "12345678",
                                          "123456789",
                                          "1234567812345678",
                                          "123456789.5",
                                          "1234567.12345678",
                                          "-0.1234567890123456789",
                                          "0.12345678901234567890",
                                          "9999999999999999999",
                                          "99999999999999999999",
                                          "16777216.00000000",
                                          "0.0000000000000000001",
                                          "-12345678.",
                                          ".12345678"};
  std::string longFile;
  while (longFile.size() < 5000) longFile += "# " + std::string(60, '-') + "\n";
  std::string digitsFile;
  while (digitsFile.size() < 1200000) {
    digitsFile += "#";
    for (int i = 0; i < 30; ++i) digitsFile += std::string("1\0", 2);
    digitsFile += "\n";
  }
  ObjFixture f;
  f.driver.setUseOutOfCore(false);
  for (const std::string& lead : {std::string(), longFile, digitsFile}) {
    for (const char* ending : {"\n", "", "\r\n", " "}) {
      for (const char* last : {"f -3/-3 -2/-2 -1/-1", "f 1/1 2/2 3/3", "f 1/1  2/2 3/3", "f 13/13 14/14 15/15"}) {
        std::string text = lead;
        for (const std::string& r : reals) text += "v 0 " + r + " 0\nvt 0 " + r + "\n";
        for (std::size_t i = 0; i + 2 < reals.size(); i += 3) {
          const std::string a = std::to_string(i + 1), b = std::to_string(i + 2),
                            c = std::to_string(i + 3);
          text += "f " + a + "/" + a + " " + b + "/" + b + " " + c + "/" + c + "\n";
        }
        text += std::string(last) + ending;
        SCOPED_TRACE(text.substr(text.size() - 24));
        qzPointer<qz::qzNode> root;
        ASSERT_TRUE(f.load(text, root));
        EXPECT_TRUE(f.messages().empty());
        const qz::qzGeometry* mesh = child(root.get(), 0);
        EXPECT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), int(reals.size()) + 3);
        const qz::qzVertexBuffer& vb = *mesh->getVertexBuffer();
        ASSERT_EQ(vb.GetVertexQuantity(), int(reals.size()));
        for (std::size_t i = 0; i < reals.size(); ++i) {
          float expected = 0;
          std::from_chars(reals[i].data(), reals[i].data() + reals[i].size(), expected);
          const float read = vb.Position3(int(i))[1];
          EXPECT_EQ(0, std::memcmp(&read, &expected, sizeof read))
              << reals[i] << ": " << read << " for " << expected;
        }
      }
    }
  }
}

TEST(ObjMeshDriver, FailsWithoutFacesOrFile) {
  ObjFixture f;
  qzPointer<qz::qzNode> root;
  EXPECT_FALSE(f.load(vertices(3) + "f 1 2\n", root));
  EXPECT_EQ(f.messages(), (tMessages{{13, -1}}));
  EXPECT_FALSE(f.loadPath(f.folder.file("missing.obj"), root));
  EXPECT_EQ(f.messages(), (tMessages{{12, -1}}));
  // A folder is no OBJ file.
  EXPECT_FALSE(f.loadPath(f.folder.path, root));
  EXPECT_EQ(f.messages(), (tMessages{{12, -1}}));
}

TEST(ObjMeshDriver, VerticesSplitByNormalAndPolygonsAreRetriangulated) {
  ObjFixture f;
  qzPointer<qz::qzNode> root;
  // The same position with two normals is two vertices.
  ASSERT_TRUE(f.load("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 -1\nf 1//1 2//1 3//1\nf 1//2 3//2 2//2\n", root));
  EXPECT_EQ(child(root.get(), 0)->getVertexBuffer()->GetVertexQuantity(), 6);
  EXPECT_FALSE(child(root.get(), 0)->getVertexBuffer()->GetAttributes().HasTCoord(0));
  // A concave pentagon: a fan from corner 1 would cross outside it; the
  // re-triangulation keeps every triangle facing +z.
  ASSERT_TRUE(f.load("v 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 0.5 0\nv 0 2 0\nf 4 5 1 2 3\n", root));
  const qz::qzGeometry* mesh = child(root.get(), 0);
  const std::int32_t* index = mesh->getIndexBuffer()->getData();
  ASSERT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 9);
  for (int t = 0; t < 3; ++t) {
    const auto& vb = *mesh->getVertexBuffer();
    const auto a = vb.Position3(index[3 * t]), b = vb.Position3(index[3 * t + 1]), c = vb.Position3(index[3 * t + 2]);
    EXPECT_GT((b - a).Cross(c - a)[2], 0.0f) << "triangle " << t;
  }
  // A corner counted back past the start of the list names no vertex; it
  // must not pass for a polygon mark and pair its triangle with the
  // pentagon's first one.
  ASSERT_TRUE(f.load("v 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 0.5 0\nv 0 2 0\nf -9 -9 -9\nf 4 5 1 2 3\n", root));
  mesh = child(root.get(), 0);
  index = mesh->getIndexBuffer()->getData();
  ASSERT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 12);
  for (int t = 1; t < 4; ++t) {
    const auto& vb = *mesh->getVertexBuffer();
    const auto a = vb.Position3(index[3 * t]), b = vb.Position3(index[3 * t + 1]), c = vb.Position3(index[3 * t + 2]);
    EXPECT_GT((b - a).Cross(c - a)[2], 0.0f) << "triangle " << t;
  }
}

TEST(ObjMeshDriver, HostilePolygonsLoadInBoundedTime) {
  // A face line holds at most about a thousand corners (its 2045
  // characters); the cases that cost most at that size, and a corner that is
  // not finite (kept as the fan, with message 39).
  constexpr int kStar = 500, kSame = 1000;
  std::string star, starFace = "f", same = "v 1 1 1\nf";
  const std::string nanHexagon = vertices(5) + "v nan 0 0\ng hex\nf 1 2 3 4 5 6\n";
  for (int k = 0; k < kStar; ++k) {
    // Vertex k at step 7k around a circle: a star that crosses itself everywhere.
    const double angle = 2.0 * M_PI * (double(k * 7 % kStar) + 0.5) / kStar;
    star += "v " + std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0\n";
    starFace += " " + std::to_string(k + 1);
  }
  for (int k = 0; k < kSame; ++k) same += " 1";
  struct Case {
    const char* what;
    std::string text;
    int triangles;
    tMessages errors;
  };
  const Case cases[] = {
      {"a self-crossing star", star + starFace + "\n", kStar - 2, {}},
      {"coincident corners", same + "\n", kSame - 2, {}},
      {"a NaN corner", nanHexagon, 4, {{39, -1}}},
  };
  ObjFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qzPointer<qz::qzNode> root;
    ASSERT_TRUE(f.load(c.text, root));
    const qz::qzGeometry* mesh = child(root.get(), 0);
    ASSERT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 3 * c.triangles);
    for (int i = 0; i < mesh->getIndexBuffer()->GetIndexQuantity(); ++i)
      ASSERT_LT(mesh->getIndexBuffer()->getData()[i], mesh->getVertexBuffer()->GetVertexQuantity());
    EXPECT_EQ(f.messages(), c.errors);
  }
  // The NaN hexagon is its fan from its first corner (corner k at x = k,
  // the sixth at NaN).
  qzPointer<qz::qzNode> root;
  ASSERT_TRUE(f.load(nanHexagon, root));
  const std::int32_t* index = child(root.get(), 0)->getIndexBuffer()->getData();
  const auto& vb = *child(root.get(), 0)->getVertexBuffer();
  const auto corner = [&](int entry) {
    const float x = vb.Position3(index[entry])[0];
    return std::isnan(x) ? 6 : int(x);
  };
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(corner(3 * t), 1) << t;
    EXPECT_EQ(corner(3 * t + 1), t + 2) << t;
    EXPECT_EQ(corner(3 * t + 2), t + 3) << t;
  }
}

TEST(ObjMeshDriver, MaterialsAndTexturesBindToGroups) {
  ObjFixture f;
  std::filesystem::create_directories(f.folder.file("tex/a"));
  std::filesystem::create_directories(f.folder.file("tex/b"));
  qzPointer<qzImage> pixel(new qzImage(qzImage::IT_RGBA8888, 2, 1, new unsigned char[8]{255, 0, 0, 255, 0, 255, 0, 255}, "p"));
  for (const char* name : {"tex/a/wood.png", "tex/b/wood.png"}) ASSERT_TRUE(f.png.saveImage(*pixel, f.folder.file(name)));
  writeFile(f.folder.file("lib one.mtl"),
            "Kd 0.1 0.2 0.3\n"
            "newmtl red\nKd 1 0 0\nKs 1 0.5 0\nNs 500\nd 0.5\nillum 2\nTr 0.3\n"
            "map_Kd tex\\a\\wood.png\nmap_Kd tex/b/wood.png\nmap_bump tex/b/wood.png\n"
            "refl -type cube_top tex/a/wood.png\nbogus 1\nnewmtl\nKa 1 1 1\n"
            "newmtl blue\nKd 0 0 1\nmap_Kd missing.png\nmap_d /dev/null\n");
  qzPointer<qz::qzNode> root;
  ASSERT_TRUE(f.load(vertices(3) + "mtllib lib one.mtl\nmtllib nothing.mtl\ng red\nf 1 2 3\nusemtl red\n"
                                   "g blue\nusemtl blue\nf 1 2 3\ng plain\nusemtl none\nf 1 2 3\n",
                     root));
  EXPECT_EQ(f.messages(), (tMessages{{18, -1}, {28, 11}, {19, 12}, {20, 13}, {21, 14}, {17, -1}}));
  ASSERT_EQ(root->getNbChildren(), 3);
  qz::qzGeometry* blue = child(root.get(), 0);
  qz::qzGeometry* plain = child(root.get(), 1);
  qz::qzGeometry* red = child(root.get(), 2);
  const qz::qzMaterialState* m = red->getMaterialState();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->getDiffuse()[0], 1.0f);
  EXPECT_EQ(m->getSpecular()[1], 0.5f);
  EXPECT_EQ(m->getSpecularLevel(), 1.0f);
  EXPECT_EQ(m->getShininess(), 500.0f);
  EXPECT_EQ(m->getAlpha(), 0.5f);
  const qz::qzTextureState* t = red->getTextureState();
  ASSERT_TRUE(t);
  ASSERT_EQ(t->getNbTexture(), 3); // diffuse, bump, reflection in type order
  qz::qzTextureState* edit = const_cast<qz::qzTextureState*>(t);
  EXPECT_EQ(edit->editTexture(0)->getBaseTexType(), qz::qzTexture::DIFFUSE);
  EXPECT_EQ(edit->editTexture(0)->GetImage()->GetName(), "wood");
  EXPECT_EQ(edit->editTexture(1)->getBaseTexType(), qz::qzTexture::BUMP);
  // Another file of the same base name gets a name of its own.
  EXPECT_EQ(edit->editTexture(1)->GetImage()->GetName(), "wood_0");
  EXPECT_EQ(edit->editTexture(2)->getBaseTexType(), qz::qzTexture::REFLECTION);
  EXPECT_EQ(edit->editTexture(0)->GetImage(), edit->editTexture(2)->GetImage());
  EXPECT_TRUE(red->getVertexBuffer()->GetAttributes().HasTangent());
  // The missing file and the device give no texture and no hang.
  EXPECT_FALSE(blue->getTextureState());
  EXPECT_EQ(blue->getMaterialState()->getDiffuse()[2], 1.0f);
  EXPECT_EQ(plain->getMaterialState()->GetName(), "default_obj_material");
  EXPECT_TRUE(f.images.find("wood"));
  EXPECT_TRUE(f.images.find("wood_0"));
  EXPECT_FALSE(f.images.find("missing"));
}

TEST(ObjMeshDriver, NamesAndPaths) {
  std::set<std::string> used;
  EXPECT_EQ(qz::qzObjMeshDriver::GetUniqueName("pipe", used), "pipe");
  EXPECT_EQ(qz::qzObjMeshDriver::GetUniqueName("pipe", used), "pipe_0");
  EXPECT_EQ(qz::qzObjMeshDriver::GetUniqueName("", used), "material");
  EXPECT_EQ(qz::qzObjMeshDriver::GetUniqueName("", used), "_0");
  EXPECT_EQ(qz::qzObjMeshDriver::GetCanonicalName("a\\b.png", "/m"), "/m/a/b.png");
  EXPECT_EQ(qz::qzObjMeshDriver::GetCanonicalName("C:\\t\\b.png", "/m"), "C:/t/b.png");
  EXPECT_EQ(qz::qzObjMeshDriver::GetCanonicalName("\\\\server\\b.png", "/m"), "//server/b.png");
  EXPECT_EQ(qz::qzObjMeshDriver::GetCanonicalName("/abs.png", "/m"), "/abs.png");
}

} // namespace

namespace {

// A geometry over count vertices (x = i) and the given triangle indices.
qzPointer<qz::qzGeometry> mesh(const char* name, int count, std::vector<std::int32_t> indices, bool normals,
                               bool uvs = false) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  if (normals) layout.SetNormalChannels(3);
  if (uvs) layout.SetTCoordChannels(0, 2);
  auto* vb = new qz::qzVertexBuffer(layout, count);
  for (int i = 0; i < count; ++i) {
    vb->Position3(i) = Wm4::Vector3<float>(float(i), 0.5f * float(i % 2), 0.0f);
    if (normals) vb->Normal3(i) = Wm4::Vector3<float>(0.0f, 0.0f, i == 1 ? 0.0f : 2.0f);
    if (uvs) vb->TCoord2(0, i) = Wm4::Vector2<float>(0.25f, 1e-7f);
  }
  auto* ib = new qz::qzIndexBuffer(int(indices.size()), qz::qzIndexBuffer::IBT_32);
  std::copy(indices.begin(), indices.end(), ib->getData());
  qzPointer<qz::qzGeometry> g(new qz::qzGeometry(vb, ib));
  g->SetName(name);
  return g;
}

bool save(ObjFixture& f, qz::qzSpatial* root, const std::string& name) {
  tObjects objects{qzPointer<qz::qzObject>(root)};
  return f.driver.saveMeshes(objects, f.folder.file(name), nullptr, {}, false);
}

// Saves a node holding only the geometry.
bool saveAlone(ObjFixture& f, qz::qzGeometry* geometry, const std::string& name) {
  qzPointer<qz::qzNode> root(new qz::qzNode());
  root->attachChild(geometry);
  return save(f, root.get(), name);
}

TEST(ObjMeshDriverSave, WritesOnlyUsedVerticesWithRunningReferences) {
  ObjFixture f;
  qzPointer<qz::qzNode> root(new qz::qzNode());
  root->attachChild(mesh("part A", 10, {2, 5, 9}, false).get());
  root->attachChild(mesh("part A", 4, {0, 1, 2, 0, 2, 3}, true).get());
  root->attachChild(mesh("", 3, {}, false).get());
  root->attachChild(mesh("", 3, {0, 1, 2}, false).get());
  ASSERT_TRUE(save(f, root.get(), "out.obj"));
  EXPECT_EQ(readFile(f.folder.file("out.obj")),
            "#Exported using qzOBJ exporter\n#\n"
            "\ng part_A\n\nv 2 0 0\nv 5 0.5 0\nv 9 0.5 0\n\nf  1 2 3\n"
            "\ng part_A_0\n\nv 0 0 0\nvn 0 0 1\nv 1 0.5 0\nvn 0 0 0\nv 2 0 0\nvn 0 0 1\nv 3 0.5 0\nvn 0 0 1\n"
            "\nf  4//1 5//2 6//3\nf  4//1 6//3 7//4\n"
            "\ng Unnamed\n"
            "\ng Unnamed_0\n\nv 0 0 0\nv 1 0.5 0\nv 2 0 0\n\nf  8 9 10\n"
            "\n");
  EXPECT_FALSE(std::filesystem::exists(f.folder.file("out.mtl")));
  // Our reader takes it back: three groups with faces.
  qzPointer<qz::qzNode> back;
  ASSERT_TRUE(f.loadPath(f.folder.file("out.obj"), back));
  EXPECT_EQ(back->getNbChildren(), 3);
}

TEST(ObjMeshDriverSave, MaterialsTexturesAndUnsafeNames) {
  ObjFixture f;
  qzPointer<qz::qzNode> root(new qz::qzNode());
  qzPointer<qz::qzGeometry> a = mesh("pipe\nv 9 9 9", 3, {0, 1, 2}, true, true);
  qzPointer<qz::qzGeometry> b = mesh("pipe", 3, {0, 1, 2}, false, true);
  auto* material = new qz::qzMaterialState();
  material->SetName("steel\r\nnewmtl x");
  material->setSpecular(Wm4::ColorRGB(1.0f, 0.5f, 0.0f));
  material->setSpecularLevel(0.5f);
  a->setMaterialState(material, true);
  auto* textures = new qz::qzTextureState();
  qzPointer<qzImage> image(new qzImage(qzImage::IT_RGBA8888, 1, 1, new unsigned char[4]{1, 2, 3, 4}, "a/b"));
  for (std::int32_t type : {qz::qzTexture::DIFFUSE, qz::qzTexture::SELF_ILLUM, qz::qzTexture::REFLECTION}) {
    auto* t = new qz::qzTexture("t", image.get());
    t->setBaseTexType(type);
    t->SetChannel(1);
    textures->addTexture(t);
  }
  a->setTextureState(textures, true);
  root->attachChild(a.get());
  root->attachChild(b.get());
  ASSERT_TRUE(save(f, root.get(), "scene.obj"));
  const std::string obj = readFile(f.folder.file("scene.obj"));
  EXPECT_NE(obj.find("\nmtllib scene.mtl\n"), std::string::npos);
  EXPECT_NE(obj.find("\ng pipe_v_9_9_9\n\nusemtl steel__newmtl_x\n\nv 0 0 0\nvt 0.25 1e-07\nvn 0 0 1\n"),
            std::string::npos);
  EXPECT_NE(obj.find("f  1/1/1 2/2/2 3/3/3\n"), std::string::npos);
  // The second mesh has no texture channel of its own: positions only.
  EXPECT_NE(obj.find("\ng pipe\n\nusemtl default_obj_material\n\nv 0 0 0\nv 1 0.5 0\nv 2 0 0\n\nf  4 5 6\n"),
            std::string::npos);
  const std::string mtl = readFile(f.folder.file("scene.mtl"));
  EXPECT_NE(mtl.find("newmtl steel__newmtl_x\n"), std::string::npos);
  EXPECT_NE(mtl.find("Ks 0.5 0.25 0\n"), std::string::npos);
  EXPECT_NE(mtl.find("illum 2\nmap_Kd a_b.png\nmap_Ke a_b.png\nrefl -type sphere a_b.png\n\n"), std::string::npos);
  EXPECT_NE(mtl.find("newmtl default_obj_material\nKa 0 0 0\nKd 0.8 0.8 0.8\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(f.folder.file("a_b.png")));

  // Read back: the material, its three maps and the image come back.
  qzPointer<qz::qzNode> back;
  ASSERT_TRUE(f.loadPath(f.folder.file("scene.obj"), back));
  ASSERT_EQ(back->getNbChildren(), 2);
  const qz::qzGeometry* textured = child(back.get(), 1);
  EXPECT_EQ(textured->GetName(), "pipe_v_9_9_9");
  ASSERT_TRUE(textured->getTextureState());
  EXPECT_EQ(textured->getTextureState()->getNbTexture(), 3);
  EXPECT_TRUE(f.images.find("a_b"));
}

// A generic geometry's faces are its quads; its triangles only decide which
// vertices are written.
TEST(ObjMeshDriverSave, GenericGeometryWritesItsQuads) {
  ObjFixture f;
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  auto* vb = new qz::qzVertexBuffer(layout, 8);
  for (int i = 0; i < 8; ++i) vb->Position3(i) = Wm4::Vector3<float>(float(i), 0.0f, 0.0f);
  auto* triangles = new qz::qzIndexBuffer(6, qz::qzIndexBuffer::IBT_32);
  std::copy_n(std::array<std::int32_t, 6>{0, 1, 2, 4, 5, 6}.begin(), 6, triangles->getData());
  // Vertices 3 and 7 are in no triangle: they are not written.
  auto* quads = new qz::qzIndexBuffer(8, qz::qzIndexBuffer::IBT_32);
  std::copy_n(std::array<std::int32_t, 8>{0, 1, 2, 6, 4, 5, 6, 2}.begin(), 8, quads->getData());
  qzPointer<qz::qzGenericGeometry> g(qz::qzGenericGeometry::NewTrianglesAndQuads(vb, triangles, quads));
  g->SetName("q");
  ASSERT_TRUE(saveAlone(f, g.get(), "quads.obj"));
  EXPECT_EQ(readFile(f.folder.file("quads.obj")),
            "#Exported using qzOBJ exporter\n#\n\ng q\n\n"
            "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 4 0 0\nv 5 0 0\nv 6 0 0\n\n"
            "f  1 2 3 6\nf  4 5 6 3\n\n");
}

// With maximised compatibility every mesh writes the lines another mesh of
// the file has, zeros standing in, and all share one reference form.
TEST(ObjMeshDriverSave, CompatibilityWritesZeroStandIns) {
  ObjFixture f;
  qzPointer<qz::qzNode> root(new qz::qzNode());
  // Normals and texture coordinates, but no texture to choose a channel: its
  // own coordinates are not written either.
  root->attachChild(mesh("a", 4, {0, 2, 3}, true, true).get());
  root->attachChild(mesh("b", 3, {0, 1, 2}, false).get());
  struct Case {
    bool compatible;
    const char* obj;
  };
  const Case cases[] = {
      {true, "#Exported using qzOBJ exporter\n#\n"
             "\ng a\n\nv 0 0 0\nvt 0 0\nvn 0 0 1\nv 2 0 0\nvt 0 0\nvn 0 0 1\nv 3 0.5 0\nvt 0 0\nvn 0 0 1\n"
             "\nf  1/1/1 2/2/2 3/3/3\n"
             "\ng b\n\nv 0 0 0\nvt 0 0\nvn 0 0 0\nv 1 0.5 0\nvt 0 0\nvn 0 0 0\nv 2 0 0\nvt 0 0\nvn 0 0 0\n"
             "\nf  4/4/4 5/5/5 6/6/6\n\n"},
      // Without it each mesh writes what it has and the counters follow.
      {false, "#Exported using qzOBJ exporter\n#\n"
              "\ng a\n\nv 0 0 0\nvn 0 0 1\nv 2 0 0\nvn 0 0 1\nv 3 0.5 0\nvn 0 0 1\n"
              "\nf  1//1 2//2 3//3\n"
              "\ng b\n\nv 0 0 0\nv 1 0.5 0\nv 2 0 0\n\nf  4 5 6\n\n"},
  };
  for (const Case& c : cases) {
    f.driver.maximizeCompatibility(c.compatible);
    ASSERT_TRUE(save(f, root.get(), "compat.obj"));
    EXPECT_EQ(readFile(f.folder.file("compat.obj")), c.obj) << "compatibility " << c.compatible;
  }
}

// Distinct images of one name get distinct files; one image shared by two
// textures is written once.
TEST(ObjMeshDriverSave, ImagesOfOneNameGetNumberedFiles) {
  ObjFixture f;
  qzPointer<qzImage> oak(new qzImage(qzImage::IT_RGBA8888, 1, 1, new unsigned char[4]{1, 2, 3, 4}, "wood"));
  qzPointer<qzImage> pine(new qzImage(qzImage::IT_RGBA8888, 1, 1, new unsigned char[4]{5, 6, 7, 8}, "wood"));
  auto* textures = new qz::qzTextureState();
  const std::pair<std::int32_t, qzImage*> maps[] = {
      {qz::qzTexture::DIFFUSE, oak.get()}, {qz::qzTexture::BUMP, pine.get()}, {qz::qzTexture::OPACITY, oak.get()}};
  for (const auto& [type, image] : maps) {
    auto* t = new qz::qzTexture("t", image);
    t->setBaseTexType(type);
    t->SetChannel(1);
    textures->addTexture(t);
  }
  qzPointer<qz::qzGeometry> g = mesh("m", 3, {0, 1, 2}, false, true);
  g->setTextureState(textures, true);
  ASSERT_TRUE(saveAlone(f, g.get(), "wood.obj"));
  EXPECT_NE(readFile(f.folder.file("wood.mtl")).find("illum 2\nmap_Kd wood.png\nmap_bump wood_0.png\nmap_d wood.png\n\n"),
            std::string::npos)
      << readFile(f.folder.file("wood.mtl"));
  std::set<std::string> pngs;
  for (const auto& entry : std::filesystem::directory_iterator(f.folder.path))
    if (entry.path().extension() == ".png") pngs.insert(entry.path().filename().string());
  EXPECT_EQ(pngs, (std::set<std::string>{"wood.png", "wood_0.png"}));
  // Each file holds its own image.
  qzPointer<qzImage> back;
  ASSERT_TRUE(f.png.loadImage(back, f.folder.file("wood_0.png"), "back", qzImage::IT_RGBA8888));
  EXPECT_EQ(std::memcmp(back->GetData(), pine->GetData(), 4), 0);
}

TEST(ObjMeshDriverSave, NarrowAttributesAreNotReadPast) {
  // A set of one channel, last in the record: its second component would
  // be the next vertex's position (or past the buffer for the last one).
  ObjFixture f;
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetTCoordChannels(0, 1);
  auto* vb = new qz::qzVertexBuffer(layout, 3);
  for (int i = 0; i < 3; ++i) {
    vb->Position3(i) = Wm4::Vector3<float>(float(i + 1), 0.0f, 0.0f);
    vb->TCoord1(0, i) = 0.25f;
  }
  auto* ib = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
  std::copy_n(std::array<std::int32_t, 3>{0, 1, 2}.begin(), 3, ib->getData());
  qzPointer<qz::qzGeometry> g(new qz::qzGeometry(vb, ib));
  g->SetName("m");
  qzPointer<qzImage> image(new qzImage(qzImage::IT_RGBA8888, 1, 1, new unsigned char[4]{1, 2, 3, 4}, "i"));
  auto* textures = new qz::qzTextureState();
  auto* t = new qz::qzTexture("t", image.get());
  t->SetChannel(1);
  textures->addTexture(t);
  g->setTextureState(textures, true);
  qzPointer<qz::qzNode> root(new qz::qzNode());
  root->attachChild(g.get());
  ASSERT_TRUE(save(f, root.get(), "one.obj"));
  EXPECT_NE(readFile(f.folder.file("one.obj")).find("\nv 1 0 0\nvt 0.25 0\nv 2 0 0\nvt 0.25 0\nv 3 0 0\nvt 0.25 0\n"),
            std::string::npos)
      << readFile(f.folder.file("one.obj"));

  // Two-channel (encoded) normals are no direction of three components:
  // the mesh is written without normals rather than read past them.
  qz::qzAttributes encoded;
  encoded.SetPositionChannels(3);
  encoded.SetNormalChannels(2);
  auto* vb2 = new qz::qzVertexBuffer(encoded, 3);
  for (int i = 0; i < 3; ++i) vb2->Position3(i) = Wm4::Vector3<float>(float(i + 1), 0.0f, 0.0f);
  auto* ib2 = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
  std::copy_n(std::array<std::int32_t, 3>{0, 1, 2}.begin(), 3, ib2->getData());
  qzPointer<qz::qzGeometry> g2(new qz::qzGeometry(vb2, ib2));
  g2->SetName("n");
  qzPointer<qz::qzNode> root2(new qz::qzNode());
  root2->attachChild(g2.get());
  ASSERT_TRUE(save(f, root2.get(), "two.obj"));
  EXPECT_EQ(readFile(f.folder.file("two.obj")),
            "#Exported using qzOBJ exporter\n#\n\ng n\n\nv 1 0 0\nv 2 0 0\nv 3 0 0\n\nf  1 2 3\n\n");
}

TEST(ObjMeshDriverSave, FailuresRemoveWhatWasWritten) {
  ObjFixture f;
  qzPointer<qz::qzNode> root(new qz::qzNode());
  EXPECT_FALSE(f.driver.saveMeshes({}, f.folder.file("x.obj"), nullptr, {}, false));
  EXPECT_FALSE(f.driver.saveMeshes({qzPointer<qz::qzObject>(root.get())}, f.folder.file("x.obj"), nullptr, {}, true));
  // No folder to write into.
  root->attachChild(mesh("m", 3, {0, 1, 2}, false).get());
  EXPECT_FALSE(save(f, root.get(), "none/x.obj"));
  EXPECT_EQ(f.messages(), (tMessages{{11, -1}}));
  // An image that cannot be saved fails the save, which takes its files back.
  auto* textures = new qz::qzTextureState();
  qzPointer<qzImage> image(new qzImage(qzImage::IT_RGB888, 1, 1, new unsigned char[3]{1, 2, 3}, ""));
  textures->addTexture(new qz::qzTexture("t", image.get()));
  child(root.get(), 0)->setTextureState(textures, true);
  EXPECT_FALSE(save(f, root.get(), "y.obj"));
  EXPECT_EQ(f.messages(), (tMessages{{37, -1}}));
  EXPECT_FALSE(std::filesystem::exists(f.folder.file("y.obj")));
  EXPECT_FALSE(std::filesystem::exists(f.folder.file("y.mtl")));
}

TEST(ObjMeshDriver, CancelledLoadAndSaveLeaveNothing) {
  ObjFixture f;
  bool cancel = true;
  qz::qzProgressNotifier notifier(&cancel);
  qzPointer<qz::qzNode> root(new qz::qzNode());
  root->attachChild(mesh("m", 3, {0, 1, 2}, false).get());
  tObjects objects{qzPointer<qz::qzObject>(root.get())};
  EXPECT_FALSE(f.driver.saveMeshes(objects, f.folder.file("c.obj"), &notifier, {}, false));
  EXPECT_FALSE(std::filesystem::exists(f.folder.file("c.obj")));
  cancel = false;
  ASSERT_TRUE(f.driver.saveMeshes(objects, f.folder.file("c.obj"), &notifier, {}, false));
  cancel = true;
  tObjects out;
  EXPECT_FALSE(f.driver.loadMeshes(out, f.folder.file("c.obj"), &notifier, {}, f.images));
  EXPECT_TRUE(out.empty());
  cancel = false;
  EXPECT_TRUE(f.driver.loadMeshes(out, f.folder.file("c.obj"), &notifier, {}, f.images));
  EXPECT_EQ(out.size(), 1u);
}

} // namespace

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <tiny_obj_loader.h>

namespace {

TEST(ObjMeshDriver, TruncatedFilesLoadOrFailCleanly) {
  ObjFixture f;
  const std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n"
                          "g quad\nusemtl red\nf 1/1/1 2/2/1 3/1/1 4/2/1\ng tri\nf -1/-1/-1 -2/-2/-1 -3/-1/-1\n";
  const std::string mtl = "newmtl red\nKa 0 0 0\nKd 1 0 0\nKs 1 1 1\nNs 10\nd 1\nmap_Kd t.png\nrefl -type sphere t.png\n";
  qzPointer<qzImage> pixel(new qzImage(qzImage::IT_RGBA8888, 1, 1, new unsigned char[4]{1, 2, 3, 4}, "p"));
  ASSERT_TRUE(f.png.saveImage(*pixel, f.folder.file("t.png")));
  qzPointer<qz::qzNode> root;
  for (std::size_t n = 0; n <= obj.size(); ++n) {
    writeFile(f.folder.file("m.mtl"), mtl);
    const bool loaded = f.load(obj.substr(0, n), root);
    EXPECT_EQ(loaded, root != nullptr) << n;
  }
  for (std::size_t n = 0; n <= mtl.size(); ++n) {
    writeFile(f.folder.file("m.mtl"), mtl.substr(0, n));
    ASSERT_TRUE(f.load(obj, root)) << n;
    EXPECT_EQ(root->getNbChildren(), 2);
  }
}

// Another reader takes our files with the same counts.
TEST(ObjMeshDriverSave, AnotherReaderReadsTheSameCounts) {
  ObjFixture f;
  qzPointer<qz::qzNode> root(new qz::qzNode());
  root->attachChild(mesh("a", 10, {2, 5, 9, 2, 9, 1}, true, true).get());
  root->attachChild(mesh("b", 4, {0, 1, 2, 0, 2, 3}, false).get());
  f.driver.maximizeCompatibility(true);
  ASSERT_TRUE(save(f, root.get(), "x.obj"));
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(f.folder.file("x.obj"), aiProcess_JoinIdenticalVertices);
  ASSERT_TRUE(scene) << importer.GetErrorString();
  unsigned faces = 0, vertices = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    faces += scene->mMeshes[m]->mNumFaces;
    vertices += scene->mMeshes[m]->mNumVertices;
  }
  EXPECT_EQ(faces, 4u);
  EXPECT_EQ(vertices, 8u);

  tinyobj::attrib_t attributes;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warnings, errors;
  ASSERT_TRUE(tinyobj::LoadObj(&attributes, &shapes, &materials, &warnings, &errors, f.folder.file("x.obj").c_str(),
                               f.folder.path.c_str()))
      << errors;
  EXPECT_EQ(attributes.vertices.size(), 3u * 8u);
  std::size_t tinyFaces = 0;
  for (const auto& shape : shapes) tinyFaces += shape.mesh.num_face_vertices.size();
  EXPECT_EQ(tinyFaces, 4u);
}

// The sample models of another reader, odd ones included, load or fail
// with messages, never crash.
TEST(ObjMeshDriver, SampleModelsLoadWithoutCrash) {
  const std::filesystem::path models("/usr/share/assimp/models");
  if (!std::filesystem::exists(models)) GTEST_SKIP() << "assimp-testmodels is not installed";
  ObjFixture f;
  int loaded = 0, files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(models)) {
    if (entry.path().extension() != ".obj") continue;
    ++files;
    qzPointer<qz::qzNode> root;
    if (f.loadPath(entry.path().string(), root)) ++loaded;
  }
  EXPECT_GT(files, 20);
  EXPECT_GT(loaded, files / 2);
}

} // namespace

namespace {

// A grid of n x n vertices with texture coordinates and normals, faces as
// quads, in two groups.
std::string grid(int n) {
  std::string text;
  text.reserve(std::size_t(n) * std::size_t(n) * 80);
  char line[96];
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      std::snprintf(line, sizeof line, "v %d %d %g\nvt %g %g\nvn 0 0 1\n", x, y, 0.01 * ((x * 7 + y * 3) % 5),
                    double(x) / n, double(y) / n);
      text += line;
    }
  for (int y = 0; y + 1 < n; ++y) {
    if (y == 0) text += "g low\n";
    if (y == n / 2) text += "g high\n";
    for (int x = 0; x + 1 < n; ++x) {
      const int a = y * n + x + 1, b = a + 1, c = a + n + 1, d = a + n;
      std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
      text += line;
    }
  }
  return text;
}

// The two roots hold the same geometries, byte for byte.
void expectSameGeometries(qz::qzNode* expected, qz::qzNode* actual) {
  ASSERT_EQ(expected->getNbChildren(), actual->getNbChildren());
  for (int g = 0; g < expected->getNbChildren(); ++g) {
    const qz::qzGeometry* a = child(expected, g);
    const qz::qzGeometry* b = child(actual, g);
    EXPECT_EQ(a->GetName(), b->GetName());
    const qz::qzVertexBuffer &va = *a->getVertexBuffer(), &vb = *b->getVertexBuffer();
    ASSERT_EQ(va.GetVertexQuantity(), vb.GetVertexQuantity()) << g;
    ASSERT_EQ(va.GetVertexSizeByte(), vb.GetVertexSizeByte()) << g;
    ASSERT_EQ(a->getIndexBuffer()->GetIndexQuantity(), b->getIndexBuffer()->GetIndexQuantity()) << g;
    EXPECT_EQ(0, std::memcmp(va.getDataByte(), vb.getDataByte(), std::size_t(va.GetVertexQuantity()) * std::size_t(va.GetVertexSizeByte()))) << g;
    EXPECT_EQ(0, std::memcmp(a->getIndexBuffer()->getData(), b->getIndexBuffer()->getData(),
                             std::size_t(a->getIndexBuffer()->GetIndexQuantity()) * 4)) << g;
  }
}

TEST(ObjMeshDriver, OutOfCoreGroupsLeftBehindHoldNoFileOpen) {
  // A scene of many parts is many groups: each one left behind must not
  // keep a descriptor, or the groups past the process limit are lost.
  ObjFixture f;
  TempFolder temp;
  std::string text = vertices(3);
  for (int g = 0; g < 100; ++g) text += "g part" + std::to_string(1000 + g) + "\nf 1 2 3\n";
  writeFile(f.folder.file("parts.obj"), text);
  f.driver.setUtf8TempFolder(temp.path);
  f.driver.setNbMaxPagesInMemory(1, 1);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  qzPointer<qz::qzNode> root;
  const bool loaded = f.loadPath(f.folder.file("parts.obj"), root);
  setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(root->getNbChildren(), 100);
  EXPECT_EQ(f.messages(), tMessages{});
  EXPECT_TRUE(std::filesystem::is_empty(temp.path));
}

TEST(ObjMeshDriver, OutOfCoreLoadEqualsInMemoryLoad) {
  ObjFixture f;
  TempFolder temp;
  const std::string victim = f.folder.file("victim");
  writeFile(victim, "keep");
  // A link planted where a fixed page name would be.
  std::filesystem::create_symlink(victim, temp.file("positions.dat"));
  writeFile(f.folder.file("grid.obj"), grid(448));

  qzPointer<qz::qzNode> inMemory, paged;
  f.driver.setUseOutOfCore(false);
  ASSERT_TRUE(f.loadPath(f.folder.file("grid.obj"), inMemory));
  f.driver.setUseOutOfCore(true);
  f.driver.setUtf8TempFolder(temp.path);
  f.driver.setNbMaxPagesInMemory(2, 0);
  std::uint64_t attributePages = 0, groupPages = 0;
  f.driver.getNbMaxPagesInMemory(attributePages, groupPages);
  EXPECT_EQ(groupPages, 1u);
  f.driver.setNbMaxPagesInMemory(2, 2);
  const std::uint64_t before = processIo("rchar:");
  ASSERT_TRUE(f.loadPath(f.folder.file("grid.obj"), paged));
  // Each group's weld reads its face pages once (24 bytes a corner), marks
  // and all, not a pass of them per sorted byte; the fill reads the
  // attribute pages (40 bytes a vertex) about once.
  const std::uint64_t faceBytes = 2 * 447 * 447 * 3 * 24, attributeBytes = 448 * 448 * 40;
  EXPECT_LT(processIo("rchar:") - before,
            std::filesystem::file_size(f.folder.file("grid.obj")) + faceBytes + 2 * attributeBytes);

  ASSERT_EQ(inMemory->getNbChildren(), 2);
  expectSameGeometries(inMemory.get(), paged.get());
  EXPECT_EQ(child(inMemory.get(), 0)->getVertexBuffer()->GetVertexQuantity() +
                child(inMemory.get(), 1)->getVertexBuffer()->GetVertexQuantity(),
            448 * 448 + 448); // the middle row belongs to both groups
  // The private page folder is gone; the planted link and its target stay.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(temp.path)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"positions.dat"});
  EXPECT_EQ(readFile(victim), "keep");
}

// Faces that go round many groups, one face at a time, past the budget of
// the groups left behind: each group's new faces are appended to its page
// file with nothing read back while the file is read, so the load reads
// about the file and its pages once, and builds what the load in memory
// builds. Without a folder for the pages the load keeps them in memory.
TEST(ObjMeshDriver, OutOfCoreInterleavedGroupsReadEachPageOnce) {
  constexpr int kGroups = 40, kRounds = 400;
  std::string text = vertices(300);
  for (int r = 0; r < kRounds; ++r)
    for (int g = 0; g < kGroups; ++g) {
      const int a = 1 + (r * 7 + g) % 298;
      text += "g part" + std::to_string(g) + "\nf " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
              std::to_string(a + 2) + "\n";
    }
  ObjFixture f;
  writeFile(f.folder.file("interleaved.obj"), text);
  qzPointer<qz::qzNode> inMemory;
  f.driver.setUseOutOfCore(false);
  ASSERT_TRUE(f.loadPath(f.folder.file("interleaved.obj"), inMemory));
  ASSERT_EQ(inMemory->getNbChildren(), kGroups);
  f.driver.setUseOutOfCore(true);
  f.driver.setNbMaxPagesInMemory(1, 1);
  // 1.15 MB of face records against a budget of 0.79 MB for those left behind.
  const std::uint64_t faceBytes = std::uint64_t(kGroups) * kRounds * 3 * 24; // 24 bytes a corner
  for (const bool folderCanBeMade : {true, false}) {
    SCOPED_TRACE(folderCanBeMade ? "page folder" : "no page folder");
    TempFolder temp;
    f.driver.setUtf8TempFolder(folderCanBeMade ? temp.path : temp.file("missing"));
    qzPointer<qz::qzNode> paged;
    const std::uint64_t before = processIo("rchar:");
    ASSERT_TRUE(f.loadPath(f.folder.file("interleaved.obj"), paged));
    EXPECT_LT(processIo("rchar:") - before, 2 * text.size() + 2 * faceBytes);
    expectSameGeometries(inMemory.get(), paged.get());
    EXPECT_EQ(f.messages(), tMessages{});
    EXPECT_TRUE(std::filesystem::is_empty(temp.path));
  }
}

// A load whose lists fit their budgets makes no page folder at all.
TEST(ObjMeshDriver, OutOfCoreLoadThatPagesNothingMakesNoFolder) {
  ObjFixture f;
  TempFolder temp;
  f.driver.setUtf8TempFolder(temp.path);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, temp.path.c_str(), IN_CREATE), 0);
  qzPointer<qz::qzNode> root;
  ASSERT_TRUE(f.load(vertices(4) + "g a\nf 1 2 3\ng b\nf 2 3 4\ng a\nf 1 3 4\n", root));
  EXPECT_EQ(root->getNbChildren(), 2);
  alignas(inotify_event) char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "something was made in the temporary folder";
  ::close(watch);
}


// Writes text as the fixture's file name, loads it in memory into root, and
// leaves the driver out of core with budgets of one page.
void loadInMemoryThenPageSmall(ObjFixture& f, const std::string& name, const std::string& text,
                               qzPointer<qz::qzNode>& root) {
  writeFile(f.folder.file(name), text);
  f.driver.setUseOutOfCore(false);
  ASSERT_TRUE(f.loadPath(f.folder.file(name), root));
  f.driver.setUseOutOfCore(true);
  f.driver.setNbMaxPagesInMemory(1, 1);
}

// Runs of faces that fill a group's page to its last record, cross into the
// next page by a record or a triangle, or come back to a group whose pages
// were written: out of core with the smallest budgets, with and without a
// folder for the pages, the load builds what the load in memory builds.
TEST(ObjMeshDriver, OutOfCoreRunsAcrossPageEndsEqualInMemory) {
  constexpr int kVertices = 40000; // past one page of positions
  constexpr int kPageTriangles = 32768 / 3; // 10922 triangles, 32766 records
  struct Run {
    const char* group;
    int triangles;
    int polygonCorners; // 3: triangles; 4 or more: polygons of that many corners
  };
  struct Case {
    const char* what;
    std::vector<Run> runs;
  };
  const Case cases[] = {
      {"a page but two records, then a quad ends it and starts the next",
       {{"a", kPageTriangles, 3}, {"b", 5, 3}, {"a", 1, 4}, {"b", 3, 3}, {"a", 7, 3}}},
      {"one triangle over a page, groups in turn",
       {{"a", kPageTriangles + 1, 3}, {"b", kPageTriangles + 1, 3}, {"a", 1, 3}, {"b", 1, 3}, {"a", 2, 3}}},
      {"short runs in turn across two pages of each group",
       {{"a", 6000, 3}, {"b", 6000, 3}, {"c", 6000, 3}, {"a", 6000, 3}, {"b", 6000, 3}, {"c", 6000, 3},
        {"a", 6000, 5}, {"b", 1, 3}, {"a", 1, 3}}},
      {"groups written whole, then entered again until the end",
       {{"a", 6000, 3}, {"b", 6000, 3}, {"c", 6000, 3}, {"a", 2, 3}, {"b", 2, 4}, {"c", 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = vertices(kVertices);
    int next = 0;
    for (const Run& run : c.runs) {
      text += std::string("g ") + run.group + "\n";
      for (int t = 0; t < run.triangles; ++t, ++next) {
        text += "f";
        for (int k = 0; k < run.polygonCorners; ++k) text += " " + std::to_string(1 + (next * 7 + k) % kVertices);
        text += "\n";
      }
    }
    ObjFixture f;
    qzPointer<qz::qzNode> inMemory;
    loadInMemoryThenPageSmall(f, "runs.obj", text, inMemory);
    ASSERT_TRUE(inMemory);
    for (const bool folderCanBeMade : {true, false}) {
      SCOPED_TRACE(folderCanBeMade ? "page folder" : "no page folder");
      TempFolder temp;
      f.driver.setUtf8TempFolder(folderCanBeMade ? temp.path : temp.file("missing"));
      qzPointer<qz::qzNode> paged;
      ASSERT_TRUE(f.loadPath(f.folder.file("runs.obj"), paged));
      expectSameGeometries(inMemory.get(), paged.get());
      EXPECT_EQ(f.messages(), tMessages{});
      EXPECT_TRUE(std::filesystem::is_empty(temp.path));
    }
  }
}

// A disk that takes only part of the page files: the load reports what it
// lost, builds no group from records it could not keep, and leaves no page
// file or folder behind.
TEST(ObjMeshDriver, OutOfCorePageWritesCutShortLeaveNothing) {
  std::string text = vertices(40000);
  for (int r = 0; r < 4; ++r)
    for (const char* g : {"a", "b"}) {
      text += std::string("g ") + g + "\n";
      for (int t = 0; t < 9000; ++t)
        text += "f " + std::to_string(1 + t) + " " + std::to_string(2 + t) + " " + std::to_string(3 + t) + "\n";
    }
  ObjFixture f;
  qzPointer<qz::qzNode> inMemory;
  loadInMemoryThenPageSmall(f, "big.obj", text, inMemory);
  ASSERT_TRUE(inMemory);
  // Cut inside the first page of positions, or past it but inside a page of faces.
  for (const rlim_t limit : {rlim_t(0), rlim_t(1000), rlim_t(300000), rlim_t(500000)}) {
    SCOPED_TRACE(limit);
    TempFolder temp;
    f.driver.setUtf8TempFolder(temp.path);
    qzPointer<qz::qzNode> paged;
    bool loaded = false;
    {
      FileSizeLimit full(limit);
      loaded = f.loadPath(f.folder.file("big.obj"), paged);
    }
    EXPECT_NE(f.messages(), tMessages{}) << "a lost page went unreported";
    if (loaded) {
      ASSERT_TRUE(paged);
      for (int g = 0; g < paged->getNbChildren(); ++g) {
        const qz::qzGeometry* got = child(paged.get(), g);
        bool matched = false;
        for (int e = 0; e < inMemory->getNbChildren(); ++e)
          if (child(inMemory.get(), e)->GetName() == got->GetName()) {
            matched = true;
            EXPECT_EQ(got->getIndexBuffer()->GetIndexQuantity(),
                      child(inMemory.get(), e)->getIndexBuffer()->GetIndexQuantity());
          }
        EXPECT_TRUE(matched);
      }
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path));
  }
}

} // namespace
