/*
 * Feeds description text of the form key;name to readMaterialDescriptions and checks which library
 * names change. renamedBy plays the library: it builds the key-to-index map, lets the reader call
 * back with an index and a new name, and returns the names afterwards. The cases cover trimming,
 * malformed lines, chained renames, over-long lines, an unreadable file and input cut off at each
 * byte.
 */
#include <KalKernel/kalMaterialDescriptions.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace kal {
namespace {

/// Display names of a library of `initial` names after reading `text`.
std::vector<QString> renamedBy(const QByteArray& text, std::vector<QString> initial, bool* ok = nullptr) {
  std::map<QString, unsigned> names;
  for (unsigned i = 0; i < initial.size(); ++i) names.emplace(initial[i], i);
  QBuffer device;
  device.setData(text);
  const bool read = readMaterialDescriptions(device, names, [&](unsigned index, const QString& name) {
    ASSERT_LT(index, initial.size());
    initial[index] = name;
  });
  if (ok) *ok = read;
  return initial;
}

TEST(MaterialDescriptions, RenamesByKeyAndRekeys) {
  struct Case {
    const char* text;
    std::vector<QString> expected;
  };
  const std::vector<QString> initial = {"Steel_01", "Glass", "A"};
  // In the third case A;B renames entry 2 and moves its key to B, so B;C finds it again and leaves
  // C.
  const std::vector<Case> cases = {
      {"Steel_01 ; Brushed steel\nGlass;Clear glass\nno semicolon\n", {"Brushed steel", "Clear glass", "A"}},
      {"Steel_01;a;b\nGlass\n;\n", initial},
      {"A;B\nB;C\n", {"Steel_01", "Glass", "C"}},
      {"Unknown;X\nsteel_01;Y\n", initial},  // keys are case-sensitive
      {"Glass;Clear glass\r\nClear glass ; Frosted\r\n", {"Steel_01", "Frosted", "A"}},
      {"\xC3\xA9;x\nA;Acier \xC3\xA9", {"Steel_01", "Glass", QString::fromUtf8("Acier \xC3\xA9")}},
  };
  for (const Case& c : cases) EXPECT_EQ(renamedBy(c.text, initial), c.expected) << c.text;
}

TEST(MaterialDescriptions, LongLinesArriveInPiecesAndFilesMayBeMissing) {
  // The key sits past the first 2046 bytes: only the last piece is a line.
  const QByteArray longLine = QByteArray(2046, 'x') + "A;Long\n";
  EXPECT_EQ(renamedBy(longLine, {"A"}), std::vector<QString>{"Long"});
  // The first piece holds 2046 bytes, two of them "A;", which leaves 2044 for the name; the
  // remaining 956 have no semicolon and change nothing.
  const QByteArray split = "A;" + QByteArray(3000, 'y') + "\n";
  EXPECT_EQ(renamedBy(split, {"A"}), std::vector<QString>{QString(2044, 'y')});

  QTemporaryDir folder;
  QFile missing(folder.filePath("absent.txt"));
  std::map<QString, unsigned> names{{"A", 0}};
  EXPECT_FALSE(readMaterialDescriptions(missing, names, {}));
  EXPECT_EQ(names.count("A"), 1u);
}

TEST(MaterialDescriptions, EveryTruncationOnlyRenames) {
  const QByteArray text = "Steel_01 ; Brushed steel\nGlass;Clear glass\nA;B\nB;\xC3\xA9t\xC3\xA9\nx;y;z\n";
  // Some cuts fall inside a two-byte character or before a semicolon; the read must still succeed.
  for (int length = 0; length <= text.size(); ++length) {
    bool ok = false;
    const std::vector<QString> names = renamedBy(text.left(length), {"Steel_01", "Glass", "A"}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(names.size(), 3u);
  }
}

} // namespace
} // namespace kal
