/*
 * Finds the word at a cursor position in a text. GetWordStartPosition does the scanning and both
 * getters cut their answer from its result; its -1, for empty text or a position outside it,
 * becomes an empty string there.
 */
#include <KalKernel/kalSearchCompleter.h>

namespace kal {

kalSearchCompleter::kalSearchCompleter(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags) {}

kalSearchCompleter::~kalSearchCompleter() = default;

int kalSearchCompleter::GetWordStartPosition(const QString& text, int position) {
  if (text.isEmpty() || position < 0 || position > text.size()) return -1;
  if (position == 0) return 0;
  // Just after a blank the start is the blank itself: "ab cd" at 3 gives 2, and GetIncompleteWord
  // then returns that blank.
  if (text.at(position - 1).isSpace()) return position - 1;
  // Index 0 is not looked at: a leading blank belongs to the first word.
  for (int i = position - 2; i >= 1; --i)
    if (text.at(i).isSpace()) return i + 1;
  return 0;
}

QString kalSearchCompleter::GetIncompleteWord(const QString& text, int position) {
  const int start = GetWordStartPosition(text, position);
  if (start < 0) return QString();
  // Only position 0 gets here, and the answer is the first character.
  if (start == position) return text.mid(position, 1);
  return text.mid(start, position - start);
}

QString kalSearchCompleter::GetCompleteWord(const QString& text, int position) {
  const int start = GetWordStartPosition(text, position);
  if (start < 0) return QString();
  // Nothing of the word lies to the right: "ab cd" at 2 gives "ab".
  if (position >= text.size() || text.at(position).isSpace())
    return text.mid(start, position - start);
  int end = position + 1;
  while (end < text.size() && !text.at(end).isSpace()) ++end;
  return text.mid(start, end - start);
}

} // namespace kal
