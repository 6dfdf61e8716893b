/*
 * Gathers cells into rows and draws them as a boxed text table. The stream operators turn values
 * into text and append them to the last row, the open one; EndOfRow opens the next. toString works
 * in two passes, first measuring each column over all rows, then writing the optional title box,
 * the rows and the rules between them from those widths.
 */
#include <qzSystem/qzAsciiTableBuilder.h>

#include <qzSystem/qzStringUtils.h>

#include <algorithm>

namespace qz {

namespace {

// The glyphs of one horizontal rule: its ends, its fill and its column joints.
struct Rule {
  const char* left;
  const char* fill;
  const char* between;
  const char* right;
};

// The joint equals the fill here because the title row below has no column borders; kTitleBottom
// is where the columns begin.
constexpr Rule kTitleTop{"\u2552", "\u2550", "\u2550", "\u2555"};
constexpr Rule kTitleBottom{"\u255E", "\u2550", "\u2564", "\u2561"};
constexpr Rule kTop{"\u250C", "\u2500", "\u252C", "\u2510"};
constexpr Rule kSeparator{"\u251C", "\u2500", "\u253C", "\u2524"};
constexpr Rule kBottom{"\u2514", "\u2500", "\u2534", "\u2518"};
constexpr const char* kVertical = "\u2502";

// Widths include the cell padding but not the borders: widths 3 and 2 give 1 + 3 + 1 + 2 + 1 = 8
// glyphs. The fill is appended one glyph at a time because each is a multi-byte UTF-8 string.
std::string ruleLine(const Rule& rule, const std::vector<std::size_t>& widths) {
  std::string line = rule.left;
  for (std::size_t column = 0; column < widths.size(); ++column) {
    if (column) line += rule.between;
    for (std::size_t i = 0; i < widths[column]; ++i) line += rule.fill;
  }
  return line + rule.right;
}

} // namespace

AsciiTableBuilder::AsciiTableBuilder(const std::string& title) { resetTableBuilder(title); }

void AsciiTableBuilder::resetTableBuilder(const std::string& title) {
  // Starts with one empty open row, ready for the first cell.
  mRows.assign(1, std::vector<std::string>());
  mTitle = title;
}

AsciiTableBuilder& AsciiTableBuilder::operator<<(const EndOfRow&) {
  mRows.emplace_back();
  return *this;
}

AsciiTableBuilder& AsciiTableBuilder::operator<<(const std::string& cell) {
  // toString may have dropped the open row; cells then start a new one.
  if (mRows.empty()) mRows.emplace_back();
  mRows.back().push_back(cell);
  return *this;
}

AsciiTableBuilder& AsciiTableBuilder::operator<<(double value) {
  return *this << qzStringUtils::fromFloat(value, 6, false);
}

AsciiTableBuilder& AsciiTableBuilder::operator<<(int value) {
  return *this << qzStringUtils::fromInt64(value, 1);
}

AsciiTableBuilder& AsciiTableBuilder::operator<<(long value) {
  return *this << qzStringUtils::fromInt64(value, 1);
}

AsciiTableBuilder& AsciiTableBuilder::operator<<(long long value) {
  return *this << qzStringUtils::fromInt64(value, 1);
}

AsciiTableBuilder& AsciiTableBuilder::operator<<(unsigned value) {
  return *this << qzStringUtils::fromUInt64(value, 1);
}

AsciiTableBuilder& AsciiTableBuilder::operator<<(unsigned long value) {
  return *this << qzStringUtils::fromUInt64(value, 1);
}

AsciiTableBuilder& AsciiTableBuilder::operator<<(unsigned long long value) {
  return *this << qzStringUtils::fromUInt64(value, 1);
}

std::string AsciiTableBuilder::toString() {
  // An EndOfRow after the last cell leaves an empty open row that would be drawn as a blank line.
  // Only one is dropped; other empty rows are drawn blank.
  if (!mRows.empty() && mRows.back().empty()) mRows.pop_back();

  std::vector<std::size_t> widths;
  for (const auto& row : mRows) {
    // Rows may differ in length; the longest one sets the number of columns.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t column = 0; column < row.size(); ++column)
      widths[column] = std::max(widths[column], qzStringUtils::CountUtf8Char(row[column]));
  }
  if (widths.empty())
    return mTitle.empty() ? "## Empty Table ##" : "## Empty Table : " + mTitle + " ##";

  // One for the left border; each column then adds a blank on both sides and its right border. Two
  // columns of one character give 1 + 4 + 4 = 9.
  std::size_t lineWidth = 1;
  for (std::size_t& width : widths) {
    width += 2;
    lineWidth += width + 1;
  }

  std::string text;
  if (!mTitle.empty()) {
    const std::size_t titleWidth = qzStringUtils::CountUtf8Char(mTitle);
    if (lineWidth < titleWidth + 2) {
      // A title too long for the cells widens the last column only. With a line width of 9 and a
      // title of 10 characters, that column grows by 3 and the line becomes 12.
      widths.back() += titleWidth + 2 - lineWidth;
      lineWidth = titleWidth + 2;
    }
    // The 2 stands for the side borders. An odd blank goes to the right of the title.
    const std::size_t room = lineWidth - titleWidth - 2;
    text = ruleLine(kTitleTop, widths) + "\n" + kVertical + std::string(room / 2, ' ') + mTitle +
           std::string(room - room / 2, ' ') + kVertical + "\n" + ruleLine(kTitleBottom, widths);
  } else {
    text = ruleLine(kTop, widths);
  }

  for (std::size_t r = 0; r < mRows.size(); ++r) {
    const auto& row = mRows[r];
    text += "\n";
    text += kVertical;
    for (std::size_t column = 0; column < widths.size(); ++column) {
      if (column < row.size()) {
        text += ' ';
        text += row[column];
        // One less because the leading blank is already written: in a column of width 5, the cell
        // "a" is followed by 3 blanks.
        text.append(widths[column] - qzStringUtils::CountUtf8Char(row[column]) - 1, ' ');
      } else {
        text.append(widths[column], ' ');
      }
      text += kVertical;
    }
    text += "\n";
    text += ruleLine(r + 1 < mRows.size() ? kSeparator : kBottom, widths);
  }
  return text;
}

} // namespace qz
