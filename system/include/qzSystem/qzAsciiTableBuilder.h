#pragma once

#include <qzSystem/qzSystemExport.h>

#include <string>
#include <vector>

namespace qz {

/// Collects rows of UTF-8 text cells and renders them as a table boxed with
/// box-drawing characters, column widths counted in code points, with an
/// optional centred title box. A plain value; no locking.
///
///   AsciiTableBuilder table("Hi");
///   table << "a" << "bb" << AsciiTableBuilder::EndOfRow() << "ccc";
///   std::string text = table.toString();
struct QZSYSTEM_EXPORT AsciiTableBuilder {
  /// Inserted, closes the current row.
  struct EndOfRow {};

  explicit AsciiTableBuilder(const std::string& title = std::string());

  /// Removes all rows, opens one empty row and stores the title.
  void resetTableBuilder(const std::string& title);

  AsciiTableBuilder& operator<<(const EndOfRow&);
  /// Appends a cell to the current row.
  AsciiTableBuilder& operator<<(const std::string& cell);
  AsciiTableBuilder& operator<<(const char* cell) { return *this << std::string(cell); }
  /// Numbers are appended as their "C"-locale text.
  AsciiTableBuilder& operator<<(int value);
  AsciiTableBuilder& operator<<(long value);
  AsciiTableBuilder& operator<<(long long value);
  AsciiTableBuilder& operator<<(unsigned value);
  AsciiTableBuilder& operator<<(unsigned long value);
  AsciiTableBuilder& operator<<(unsigned long long value);
  AsciiTableBuilder& operator<<(double value);

  /// The table text, lines separated by LF, without a final line break. An
  /// empty last row is dropped first (so a final EndOfRow does not show).
  std::string toString();

  std::vector<std::vector<std::string>> mRows;
  std::string mTitle;
};

} // namespace qz
