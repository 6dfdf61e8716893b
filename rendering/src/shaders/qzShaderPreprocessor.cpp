// The shader source preprocessor: defines put in front, "#include" lines
// expanded (DEFAULTSHADER and REPLACE clauses), "#replace(A,B)" applied, and
// the first "#version" line moved to the top. Each preprocessor pass scans a
// snapshot of the text and edits the text itself; passes repeat until one
// meets no directive, so includes nest and a replace may produce an include.
// A directive that would make the passes go on for ever (malformed, or an
// include of itself) stops the preprocessor with the source as it was.

#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzTextFileManager.h>

#include <qzSystem/qzStringUtils.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <set>
#include <vector>

namespace qz {

namespace {

// Far beyond any real nesting of includes, and far below what a text that
// includes itself twice reaches (it doubles at every pass).
constexpr int kMaxPasses = 64;
constexpr std::size_t kMaxSourceBytes = std::size_t(16) << 20;

const char* const kWhiteSpace = " \t\n\v\f\r";

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

std::string without(std::string text, const std::string& characters) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [&](char c) { return characters.find(c) != std::string::npos; }),
             text.end());
  return text;
}

// Every piece between separators, empty ones kept.
std::vector<std::string> pieces(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// Lines as line-by-line reading gives them: no line after a final line feed.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out = pieces(text, '\n');
  if (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The version line cut out of text and put first.
std::string hoistVersion(const std::string& text) {
  const std::size_t at = text.find("#version");
  if (at == std::string::npos) return "\n" + text;
  const std::size_t end = text.find('\n', at);
  const std::size_t length = end == std::string::npos ? std::string::npos : end - at;
  std::string rest = text;
  rest.erase(at, length);
  return text.substr(at, length) + "\n" + rest;
}

// The size text takes once every pattern in it is replaced by a text of the
// given size, counted as the replacement would go: left to right, no rescan.
std::size_t sizeAfterReplace(const std::string& text, const std::string& pattern, std::size_t replacementSize) {
  if (pattern.empty()) return text.size();
  std::size_t size = text.size();
  for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + pattern.size()))
    size = size - pattern.size() + replacementSize;
  return size;
}

struct Stop {
  std::string reason;
  std::string line;
};

} // namespace

bool qzShader::preprocess(std::string& source, const std::vector<std::string>* defines,
                          const std::string& includeFolder, qzShader* parent) {
  if (source.empty()) return true;
  mIncludeFiles.clear();
  std::string work = source;
  if (defines)
    for (const std::string& entry : *defines) work = "#define " + entry + "\n" + work;

  const auto stop = [&](const Stop& why) {
    std::cout << "qzShader::preprocess : shader '" << mShaderName << "' : " << why.reason << " : "
              << trimmed(why.line) << "\n";
    return false;
  };

  const std::string tooLarge = "the expanded text grew beyond " + std::to_string(kMaxSourceBytes) +
                               " bytes (an include of itself?); the source is left as it was; last directive";
  // One replacement may multiply the text (many copies of a line, a short A
  // with a long B), so each is measured before it is made, not only the
  // text between passes.
  const auto fits = [](const std::string& text, const std::string& pattern, const std::string& replacement) {
    return sizeAfterReplace(text, pattern, replacement.size()) <= kMaxSourceBytes;
  };
  // The last directive expanded, named when the passes have to stop.
  std::string lastDirective;
  for (int pass = 0;; ++pass) {
    if (pass == kMaxPasses)
      return stop({"directives still left after " + std::to_string(kMaxPasses) +
                       " passes (an include of itself?); the source is left as it was; last directive",
                   lastDirective});
    if (work.size() > kMaxSourceBytes) return stop({tooLarge, lastDirective});
    const std::string snapshot = work;
    bool metDirective = false;
    // A directive's every occurrence is handled at its first one: the later
    // copies of the same line are skipped, so that a text of many equal
    // lines costs one scan per distinct line.
    std::set<std::string> handled;
    for (const std::string& line : lines(snapshot)) {
      const std::string trim = trimmed(line);
      if (trim.size() < 8) continue;
      const bool include = trim.compare(0, 8, "#include") == 0;
      const bool replace = trim.compare(0, 8, "#replace") == 0;
      if (!include && !replace) continue;
      metDirective = true;
      if (!handled.insert(line).second) continue;
      lastDirective = line;

      if (include) {
        const std::size_t open = line.find('"');
        const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) return stop({"include without a quoted name", line});
        std::string name = trimmed(line.substr(open + 1, close - open - 1));
        std::replace(name.begin(), name.end(), '\\', '/');
        if (name.empty()) return stop({"include without a quoted name", line});
        std::string path = includeFolder + name;
        mIncludeFiles.insert(name);
        if (parent) parent->insertInclude(name);

        // The clauses follow the closing quote; their own arguments may be
        // quoted too.
        const std::string clauseText = line.substr(close + 1);
        std::vector<std::pair<std::string, std::string>> replacements;
        for (const std::string& clause : pieces(clauseText, ')')) {
          const std::size_t parenthesis = clause.find('(');
          const std::string head = trimmed(clause.substr(0, parenthesis));
          if (head.empty() && trimmed(clause).empty()) continue;
          if (head == "DEFAULTSHADER") {
            const std::size_t from = line.find("DEFAULTSHADER(");
            const std::size_t to = line.find(')', from);
            if (to == std::string::npos || to - from - 14 < 2)
              return stop({"DEFAULTSHADER clause without a quoted file name", line});
            path = includeFolder + line.substr(from + 15, to - from - 16);
          } else if (head == "REPLACE") {
            if (parenthesis == std::string::npos) return stop({"REPLACE clause without its arguments", line});
            const std::size_t next = clause.find('(', parenthesis + 1);
            const std::string arguments =
                clause.substr(parenthesis + 1, next == std::string::npos ? std::string::npos : next - parenthesis - 1);
            const std::vector<std::string> parts = pieces(arguments, ',');
            if (parts.size() < 2) return stop({"REPLACE clause with fewer than two arguments", line});
            const std::string from = trimmed(without(parts[0], "\""));
            if (from.empty()) return stop({"REPLACE clause with an empty first argument", line});
            replacements.emplace_back(from, trimmed(without(parts[1], "\")")));
          }
        }

        std::string text;
        const bool read = qzIoManager::exists() && qzIoManager::get().getTextFileManager().readTextFile(text, path);
        if (!read) {
          std::cout << "could not open " << name << "\n";
          return false;
        }
        for (const auto& [from, to] : replacements) {
          if (!fits(text, from, to)) return stop({tooLarge, line});
          qzStringUtils::replace(text, from, to);
        }
        if (!fits(work, line, text)) return stop({tooLarge, line});
        qzStringUtils::replace(work, line, text);
      } else {
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
          return stop({"replace directive without parentheses", line});
        const std::string inner = line.substr(open + 1, close - open - 1);
        const std::size_t comma = inner.find(',');
        if (comma == std::string::npos) return stop({"replace directive without a comma", line});
        const std::string from = trimmed(inner.substr(0, comma));
        const std::string to = trimmed(inner.substr(comma + 1));
        if (from.empty()) return stop({"replace directive with an empty first argument", line});
        qzStringUtils::replace(work, line, "");
        if (!fits(work, from, to)) return stop({tooLarge, line});
        qzStringUtils::replace(work, from, to);
      }
    }
    if (!metDirective) break;
  }
  source = hoistVersion(work);
  return true;
}

void qzShader::checkVersionString(std::string& source) {
  if (source.size() >= 8 && source.find("#version") != std::string::npos) {
    source = hoistVersion(source);
    return;
  }
  source = "\n" + source;
}

std::string qzShaderMgr::manageVersion(std::string& source) {
  if (source.compare(0, 8, "#version") != 0) return {};
  const std::size_t end = source.find('\n');
  std::string header = source.substr(0, end) + "\n";
  source = end == std::string::npos ? std::string() : source.substr(end + 1);
  return header;
}

} // namespace qz
