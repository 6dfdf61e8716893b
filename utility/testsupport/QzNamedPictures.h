#pragma once

// The Qt resource names of the pictures that sources name (":/.../x.png" in
// code, forms, style sheets and QML documents), for the tests that check
// that a program's process holds every picture its windows name: a name
// without a picture leaves an empty button or a grey square, and Qt says so
// only for some of them.

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qztest {

/// The picture names in `text`: ":/" up to ".png", without quotes, brackets
/// or line ends in between (one name has blanks in it). A name that is
/// filled in at run time keeps its "%1".
inline std::set<std::string> NamedPictures(const std::string& text) {
  static const std::regex kName(R"(:/[^"'<>()\n]*?\.png)");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kName); it != std::sregex_iterator(); ++it)
    names.insert(it->str());
  return names;
}

/// The picture names in the sources (.cpp, .h, .ui, .css, .qml) anywhere
/// below each of `folders` (relative to `root`), leaving out the tests, the
/// fuzz harnesses and the benchmarks.
inline std::set<std::string> NamedPicturesBelow(const std::string& root, const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  static const std::set<std::string> kSources = {".cpp", ".h", ".ui", ".css", ".qml"};
  static const std::set<std::string> kLeftOut = {"tests", "fuzz", "bench"};
  std::set<std::string> names;
  for (const std::string& folder : folders) {
    for (auto it = fs::recursive_directory_iterator(fs::path(root) / folder); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->is_directory() && kLeftOut.count(it->path().filename().string())) {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file() || !kSources.count(it->path().extension().string())) continue;
      std::ifstream in(it->path());
      std::stringstream text;
      text << in.rdbuf();
      names.merge(NamedPictures(text.str()));
    }
  }
  return names;
}

} // namespace qztest
