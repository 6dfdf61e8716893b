/*
 * Parses the HTML into a document on the stack, strips its pictures in place and writes it out as
 * HTML again. CleanFrame walks the frame tree from the root, recursing into child frames and
 * handing blocks to CleanBlock, which also deletes image fragments; both use DropBackground on
 * copies of the formats.
 */
#include "ToolTipText.h"

#include "ResourcelessTextDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include <vector>

namespace kv::client::tooltiptext {

namespace {

// The result tells the caller whether its copy changed and has to be set on the document again.
template <typename Format>
bool DropBackground(Format& format) {
  if (!format.hasProperty(QTextFormat::BackgroundImageUrl)) return false;
  format.clearProperty(QTextFormat::BackgroundImageUrl);
  return true;
}

void CleanBlock(QTextDocument& document, const QTextBlock& block) {
  QTextCursor cursor(&document);
  QTextBlockFormat blockFormat = block.blockFormat();
  if (DropBackground(blockFormat)) {
    cursor.setPosition(block.position());
    cursor.setBlockFormat(blockFormat);
  }
  // Taken first, as values: changing the text splits and merges its
  // fragments. From the end, so that removing an image keeps the positions
  // before it.
  struct Span {
    int position;
    int length;
    QTextCharFormat format;
  };
  std::vector<Span> spans;
  for (auto it = block.begin(); !it.atEnd(); ++it)
    spans.push_back({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
  // With an image at 5 (length 1) and text at 6, the text is handled first, so its stored position
  // still holds.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    cursor.setPosition(it->position);
    cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
    if (it->format.isImageFormat())
      cursor.removeSelectedText();
    else if (DropBackground(it->format))
      cursor.setCharFormat(it->format);
  }
}

void CleanFrame(QTextDocument& document, QTextFrame& frame) {
  QTextFrameFormat frameFormat = frame.frameFormat();
  if (DropBackground(frameFormat)) frame.setFrameFormat(frameFormat);
  // Cell backgrounds sit in the cells' own formats, which the walk over frames and blocks below
  // does not visit. A spanning cell comes up once per grid position; later visits find nothing to
  // drop.
  if (auto* table = qobject_cast<QTextTable*>(&frame)) {
    for (int row = 0; row < table->rows(); ++row)
      for (int column = 0; column < table->columns(); ++column) {
        QTextTableCell cell = table->cellAt(row, column);
        QTextCharFormat cellFormat = cell.format();
        if (DropBackground(cellFormat)) cell.setFormat(cellFormat);
      }
  }
  for (auto it = frame.begin(); !it.atEnd(); ++it) {
    if (QTextFrame* child = it.currentFrame())
      CleanFrame(document, *child);
    else
      CleanBlock(document, it.currentBlock());
  }
}

} // namespace

QString rich(const QString& html) {
  ResourcelessTextDocument document;
  document.setHtml(html);
  CleanFrame(document, *document.rootFrame());
  return document.toHtml();
}

} // namespace kv::client::tooltiptext
