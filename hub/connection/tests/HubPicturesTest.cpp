// Every picture that the hub's windows name, in their forms, their code and
// the style sheets they are drawn with (the common sheet, the calendar's),
// is in the hub's process: a name without a picture leaves an empty button
// or a grey square, and Qt says so only for some of them.
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The resource names in a source text: ":/" up to ".png", without quotes,
// brackets or line ends in between (one name has blanks in it).
std::set<std::string> namedPictures(const std::string& text) {
  static const std::regex kName(R"(:/[^"'<>()\n]*?\.png)");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kName); it != std::sregex_iterator(); ++it)
    names.insert(it->str());
  return names;
}

TEST(HubPictures, EveryPictureTheWindowsNameIsCompiledIn) {
  const std::string root = QZ_SOURCE_ROOT;
  std::set<std::string> names;
  for (const char* folder : {"/hub/ui/src", "/hub/connection/src", "/hub/localservers/src", "/glview/src/widgets",
                             "/widgets/appwidgets/src", "/widgets/appwidgets/resources"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(root + folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".ui" && extension != ".css") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      names.merge(namedPictures(text.str()));
    }
  }
  // The forms and the sheet name dozens; an empty scan would prove nothing.
  EXPECT_GT(names.size(), 60u);
  for (const std::string& name : names) {
    const QString path = QString::fromStdString(name);
    EXPECT_TRUE(QFile::exists(path)) << name;
    EXPECT_FALSE(QImage(path).isNull()) << name;
  }
}

} // namespace
