#include "TreeCuts.h"

#include <JsonQtKit/Json2Qt.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>

extern "C" int ClipboardPasteFuzzOneInput(const std::uint8_t* data, std::size_t size);

// The seeds whole and cut at points all over their tree, as JSON text,
// under every format (cuts of the text itself almost never parse, so they
// would not reach the readers); a cut text and a foreign one as well.
TEST(ClipboardPasteFuzz, SeedsCutAtEveryLength) {
  const QDir folder(QStringLiteral(QZ_CLIPBOARD_FUZZ_CORPUS));
  const QStringList names = folder.entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(names.size(), 4);
  const auto run = [](const std::string& bytes) {
    return ClipboardPasteFuzzOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  };
  const auto text = [](const QVariant& tree) {
    std::string json;
    if (tree.userType() == QMetaType::QVariantList)
      qz::json::Json2Qt::Convert(tree.toList(), json, false);
    else
      qz::json::Json2Qt::Convert(tree.toMap(), json, false);
    return json;
  };
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray seed = file.readAll();
    QVariantMap map;
    QVariantList list;
    const bool isMap = qz::json::Json2Qt::Convert(seed.constData(), std::uint64_t(seed.size()), map);
    ASSERT_TRUE(isMap || qz::json::Json2Qt::Convert(seed.constData(), std::uint64_t(seed.size()), list))
        << name.toStdString();
    const QVariant tree = isMap ? QVariant(map) : QVariant(list);
    const std::vector<QVariant> cuts = tasktest::NestedCuts(tree);
    // Each run puts the payload on the clipboard under nine formats: a
    // deep seed's thousands of cuts are taken every few, the whole one last.
    const std::size_t step = std::max<std::size_t>(1, cuts.size() / 500);
    for (std::size_t at = 0; at < cuts.size(); at += step)
      ASSERT_EQ(run(text(cuts[at])), 0) << name.toStdString() << " cut " << at;
    ASSERT_EQ(run(text(tree)), 0) << name.toStdString();
    ASSERT_EQ(run(seed.left(seed.size() / 2).toStdString()), 0) << name.toStdString();
  }
  ASSERT_EQ(run("<html>not a clipboard</html>"), 0);
}
