/*
 * Traces how a requested family and style ends up as font bytes and a face index. Registered files
 * wait as pending under a display name until a request whose canonical family name occurs in it
 * causes them to be read; the faces found go into a table that later requests use. When the exact
 * style is absent, the family's regular face is taken, and when the family is absent, the fallback
 * family. The tests watch this through the paths read, the pending count, the table and the
 * captured log, so the order of registrations and requests matters.
 */
#include <qzGLText/FontDescriptor.h>
#include <qzGLText/FontLoader.h>

#include "GLTextTestSupport.h"
#include "fonts/FontLoaderAccess.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <map>

using qz::annotation::FontDescriptor;
using qz::annotation::FontLoader;


namespace {

// Succeeds only if the loader reports success and also delivers bytes. The index is handed back on
// failure too, and starts at -1 so that an untouched value cannot pass for face 0.
bool Resolve(FontLoader& loader, const FontDescriptor& request, std::int32_t* face = nullptr) {
  std::int32_t index = -1;
  std::vector<unsigned char> bytes;
  const bool ok = qz::annotation::impl::FontLoaderAccess::GetFontData(loader, request, index, bytes);
  if (face) *face = index;
  return ok && !bytes.empty();
}

TEST(qzGLTextFontDescriptor, CanonicalNamesMakeOneRequest) {
  const FontDescriptor reference("Courier New", false, false);
  // Case, doubled or absent spaces and a tab all reduce to "couriernew", while the supplied
  // spelling is kept for display.
  for (const char* spelling : {"Courier  New", "courier new", "CourierNew", "Courier\tNew"}) {
    const FontDescriptor other(spelling, false, false);
    EXPECT_EQ(other, reference) << spelling;
    // Ordering has to agree with ==, since the loader's table is looked up by descriptor and all
    // spellings of a name must reach one entry.
    EXPECT_FALSE(other < reference || reference < other) << spelling;
    EXPECT_EQ(other.getFontFamilyName(), spelling);
  }
  EXPECT_EQ(reference.getCanonicalFontFamilyName(), "couriernew");
  EXPECT_NE(FontDescriptor("Courier New", true, false), reference);
}

TEST(qzGLTextFontDescriptor, PrintsNameAsSuppliedAndStyles) {
  struct Case {
    bool bold, italic;
    const char* text;
  };
  for (const Case& c : {Case{false, false, "'Arial' Regular"}, Case{true, false, "'Arial' Bold"},
                        Case{false, true, "'Arial' Italic"}, Case{true, true, "'Arial' Bold Italic"}})
    EXPECT_EQ(FontDescriptor("Arial", c.bold, c.italic).toString(), c.text);
  EXPECT_EQ(FontDescriptor().toString(), "'Arial' Regular");
}

TEST(qzGLTextFontDescriptor, OrdersByBoldThenItalicThenCanonicalName) {
  // Each pair of neighbours isolates a rule: regular "b" before italic "A" shows that italic
  // outranks the name, and italic "z" before bold "a" shows that bold outranks italic.
  const std::vector<FontDescriptor> sorted = {{"b", false, false}, {"A", false, true}, {"z", false, true},
                                              {"a", true, false}, {"a", true, true}};
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_TRUE(sorted[i] < sorted[i + 1]) << i;
    EXPECT_FALSE(sorted[i + 1] < sorted[i]) << i;
  }
}

class qzGLTextFontLoader : public ::testing::Test {
protected:
  void SetUp() override {
    qztest::RegisterTestFonts(mLoader);
    mLoader.setGetFontDataCallback(&qztest::CountingReader::Read, &mReader);
  }
  FontLoader mLoader;
  qztest::CountingReader mReader;
  qztest::LogCapture mLog;
};

TEST_F(qzGLTextFontLoader, FindsFacesAndReadsOnlyFilesWhoseNameHoldsTheFamily) {
  std::int32_t face = -1;
  ASSERT_TRUE(Resolve(mLoader, FontDescriptor("dejavu  math tex gyre", false, false), &face));
  EXPECT_EQ(face, 0);
  // Only the math file's display name holds "dejavumathtexgyre".
  EXPECT_EQ(mReader.mPaths, std::vector<std::string>{qztest::DejaVuFile("DejaVuMathTeXGyre.ttf")});
  // Five files were registered and one was read, so four still wait.
  EXPECT_EQ(mLoader.getPendingFileCount(), 4u);

  // A bold request walks the "dejavusans" files in order and learns each
  // face it opens, until the bold one.
  ASSERT_TRUE(Resolve(mLoader, FontDescriptor("DejaVu Sans", true, false), &face));
  // The math file from before, then regular and bold in the order they were registered; the two
  // oblique files stay unread.
  EXPECT_EQ(mReader.mPaths.size(), 3u);
  EXPECT_EQ(mLoader.getFontTable().count(FontDescriptor("DejaVu Sans", false, false)), 1u);
  EXPECT_EQ(mLoader.getFontTable().at(FontDescriptor("DejaVu Sans", true, false)).mPath,
            qztest::DejaVuFile("DejaVuSans-Bold.ttf"));
  EXPECT_EQ(mLog.lines().size(), 0u);
}

TEST_F(qzGLTextFontLoader, MissingStyleTakesTheRegularFaceWithOneWarning) {
  const FontDescriptor bold("DejaVu Math TeX Gyre", true, false);
  const std::string warning =
      "Font 'DejaVu Math TeX Gyre' Bold was missing, replace it by 'DejaVu Math TeX Gyre' Regular";
  ASSERT_TRUE(Resolve(mLoader, bold));
  EXPECT_EQ(mLog.count(warning), 1);
  EXPECT_TRUE(mLog.has(qz::WARNING, "", warning));
  ASSERT_TRUE(Resolve(mLoader, bold));
  // The first answer is stored under the bold request itself, as the table check below shows, so
  // the repeat finds it and does not warn again.
  EXPECT_EQ(mLog.count(warning), 1);
  EXPECT_EQ(mLoader.getFontTable().at(bold).mPath, qztest::DejaVuFile("DejaVuMathTeXGyre.ttf"));
}

TEST_F(qzGLTextFontLoader, AbsentFamilyTakesTheFallbackOrFails) {
  // The fallback keeps the requested style: bold italic Arial gets the bold italic DejaVu Sans,
  // not its regular face.
  ASSERT_TRUE(Resolve(mLoader, FontDescriptor("Arial", true, true)));
  EXPECT_EQ(mLog.count("Font 'Arial' Bold Italic was missing, replace it by 'DejaVu Sans' Bold Italic"), 1);

  // No condensed face is registered: neither the family nor the fallback.
  mLoader.setFallbackFontFamily("DejaVu Sans Condensed");
  EXPECT_FALSE(Resolve(mLoader, FontDescriptor("Nowhere Sans", false, true)));
  EXPECT_EQ(mLog.count("Fail to load font 'Nowhere Sans' Italic or an alternate one"), 1);
  // The text is just the start of the message counted above; what this line adds is the severity.
  EXPECT_TRUE(mLog.has(qz::CRITICAL, "", "Fail to load font 'Nowhere Sans' Italic"));
}

TEST_F(qzGLTextFontLoader, WithoutCallbackNothingIsLearned) {
  FontLoader loader;
  qztest::RegisterTestFonts(loader);
  loader.registerFontFile("Empty", "");
  // The entry with an empty path is not queued: six registrations leave five pending.
  EXPECT_EQ(loader.getPendingFileCount(), 5u);
  EXPECT_FALSE(Resolve(loader, FontDescriptor("DejaVu Sans", false, false)));
  EXPECT_TRUE(loader.getFontTable().empty());
}

TEST_F(qzGLTextFontLoader, UnreadableAndBrokenFilesAreDroppedForGood) {
  FontLoader loader;
  std::map<std::string, std::vector<unsigned char>> files = {{"broken.ttf", {1, 2, 3, 4}}};
  // The lambda captures nothing, so it converts to a plain function pointer. Its state arrives
  // through user, which points at files and therefore also sees the entry added further down.
  loader.setGetFontDataCallback(
      [](const std::string& path, std::vector<unsigned char>& bytes, void* user) {
        auto& known = *static_cast<std::map<std::string, std::vector<unsigned char>>*>(user);
        // "missing.ttf" has no entry and fails here, while "broken.ttf" is read without trouble
        // but its four bytes are not a font, so two different failures are covered.
        if (!known.count(path)) return false;
        bytes = known[path];
        return true;
      },
      &files);
  loader.registerFontFile("DejaVu Sans Missing", "missing.ttf");
  loader.registerFontFile("DejaVu Sans Broken", "broken.ttf");
  loader.registerFontFile("DejaVu Sans Book", qztest::DejaVuFile("DejaVuSans.ttf"));
  files[qztest::DejaVuFile("DejaVuSans.ttf")] = {};
  FontLoader::ReadFileCallback(qztest::DejaVuFile("DejaVuSans.ttf"), files[qztest::DejaVuFile("DejaVuSans.ttf")],
                               nullptr);
  // Both bad files match the family and were registered first, so success means that neither of
  // them ended the search.
  EXPECT_TRUE(Resolve(loader, FontDescriptor("DejaVu Sans", false, false)));
  EXPECT_TRUE(mLog.has(qz::DEBUG, "", "Fail to load font file 'broken.ttf', face index 0 : Free Type error "));
  EXPECT_TRUE(mLog.has(qz::DEBUG, "", ", font data size 4Bytes"));
  // Files that failed leave the pending list just like the good one.
  EXPECT_EQ(loader.getPendingFileCount(), 0u);
}

TEST_F(qzGLTextFontLoader, CollectionGivesTheInnerFaceIndex) {
  FontLoader loader;
  struct Memory {
    std::vector<unsigned char> mCollection;
  } memory{qztest::MakeFontCollection({qztest::DejaVuFile("DejaVuSans.ttf"), qztest::DejaVuFile("DejaVuSerif.ttf")})};
  loader.setGetFontDataCallback(
      [](const std::string& path, std::vector<unsigned char>& bytes, void* user) {
        if (path != "both.ttc") return false;
        bytes = static_cast<Memory*>(user)->mCollection;
        return true;
      },
      &memory);
  // The display name has to hold both families, or a request for the serif one would not lead to
  // this file.
  loader.registerFontFile("DejaVu Sans & DejaVu Serif (TrueType)", "both.ttc");
  std::int32_t face = -1;
  ASSERT_TRUE(Resolve(loader, FontDescriptor("DejaVu Serif", false, false), &face));
  // Face indices follow the order of the paths given to MakeFontCollection: Sans is 0, Serif is 1.
  EXPECT_EQ(face, 1);
  // Both faces were learned on that one read.
  ASSERT_EQ(loader.getFontTable().size(), 2u);
  EXPECT_EQ(loader.getFontTable().at(FontDescriptor("DejaVu Sans", false, false)).mFaceIndex, 0);
  ASSERT_TRUE(Resolve(loader, FontDescriptor("DejaVu Sans", false, false), &face));
  EXPECT_EQ(face, 0);
}

TEST(qzGLTextSystemFonts, RegistersStandardFacesFirst) {
  FontLoader loader;
  FontLoader::RegisterSystemFonts(loader);
  loader.setGetFontDataCallback(&FontLoader::ReadFileCallback, nullptr);
  ASSERT_GT(loader.getPendingFileCount(), 4u);
  ASSERT_TRUE(Resolve(loader, FontDescriptor("DejaVu Sans", false, false)));
  ASSERT_TRUE(Resolve(loader, FontDescriptor("DejaVu Sans", true, false)));
  // The light and condensed files also call themselves DejaVu Sans without
  // style flags; the regular file must win.
  const std::string regular = loader.getFontTable().at(FontDescriptor("DejaVu Sans", false, false)).mPath;
  // Compares just the file name, so the folder may differ between systems. Without a slash rfind
  // returns npos, and npos + 1 wraps to 0, which keeps the whole path.
  EXPECT_EQ(regular.substr(regular.rfind('/') + 1), "DejaVuSans.ttf");
  const std::string bold = loader.getFontTable().at(FontDescriptor("DejaVu Sans", true, false)).mPath;
  EXPECT_EQ(bold.substr(bold.rfind('/') + 1), "DejaVuSans-Bold.ttf");
}

} // namespace
