#pragma once

// Tool tips of texts that come with the documents and the metadata. A tool
// tip shows rich text by itself whenever a text looks like HTML, and then
// reads every file that an image or a background of it names (a huge file,
// a pipe or a device that never ends stalls the GUI thread) and decodes
// every picture at the size it claims. This form shows the HTML without
// loading anything (plain texts go through AppWidgetKit/PlainText.h). GUI
// thread.

#include <QString>

namespace kv::client::tooltiptext {

/// The HTML with its images and backgrounds left out.
QString rich(const QString& html);

} // namespace kv::client::tooltiptext
