#include <LumerisHubTray/PostgresConfEditor.h>

#include <QRegularExpression>
#include <QString>

#include <array>

namespace kv {

namespace {

// The patterns, in the order they are tried; a line counts for the first
// one that occurs in it.
const std::array<const char*, PostgresConfEditor::kRuleCount> kPatterns = {
    R"(listen_addresses\s*=\s*'.*')", R"(port\s*=\s*\d+)", R"(client_min_messages\s*=\s*\S.*)",
    R"(log_line_prefix\s*=\s*'.*')", R"(unix_socket_directories\s*=\s*'.*')"};

const std::array<QRegularExpression, PostgresConfEditor::kRuleCount>& patterns() {
  static const std::array<QRegularExpression, PostgresConfEditor::kRuleCount> compiled = [] {
    std::array<QRegularExpression, PostgresConfEditor::kRuleCount> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = QRegularExpression(QString::fromLatin1(kPatterns[i]));
    return out;
  }();
  return compiled;
}

} // namespace

std::string PostgresConfEditor::replacementLine(int index) const {
  switch (index) {
  case 0: return "listen_addresses = 'localhost'";
  case 1: return "port = " + std::to_string(mPort);
  case 2: return "client_min_messages = warning";
  case 3: return "log_line_prefix = '%t '";
  case 4: return "unix_socket_directories = ''";
  default: return {};
  }
}

PostgresConfEditor::Outcome PostgresConfEditor::edit(std::string& text) const {
  // Latin-1 maps every byte to one character and back, so bytes that are
  // not UTF-8 survive a rewrite unchanged. Lines are replaced where they
  // stand, with their line ends kept, so no other line that happens to hold
  // a replaced line's text is touched.
  const QString source = QString::fromLatin1(text.data(), static_cast<int>(text.size()));
  QString edited;
  edited.reserve(source.size());
  std::array<int, kRuleCount> counts{};
  bool changed = false;
  int begin = 0;
  while (begin < source.size()) {
    int end = begin;
    while (end < source.size() && source[end] != QLatin1Char('\r') && source[end] != QLatin1Char('\n')) ++end;
    const QString line = source.mid(begin, end - begin);
    int matched = -1;
    for (int rule = 0; rule < kRuleCount && !line.isEmpty(); ++rule) {
      if (patterns()[static_cast<std::size_t>(rule)].match(line).hasMatch()) {
        matched = rule;
        break;
      }
    }
    if (matched < 0) {
      edited += line;
    } else {
      // A second line for the same rule: the file is not one the hub knows.
      if (++counts[static_cast<std::size_t>(matched)] > 1) return Outcome::WrongLineCount;
      const QString replacement = QString::fromStdString(replacementLine(matched));
      changed = changed || line != replacement;
      edited += replacement;
    }
    int next = end;
    while (next < source.size() && (source[next] == QLatin1Char('\r') || source[next] == QLatin1Char('\n'))) ++next;
    edited += source.mid(end, next - end);
    begin = next;
  }
  for (int count : counts) {
    if (count != 1) return Outcome::WrongLineCount;
  }
  if (!changed) return Outcome::Unchanged;
  const QByteArray bytes = edited.toLatin1();
  text.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return Outcome::Changed;
}

} // namespace kv
