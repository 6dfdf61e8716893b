#pragma once

// The text node's frame update without an engine, for the fuzz harness that
// drives one node at a time.

#include <qzGLText/qzGLText.h>

namespace qz::text_impl {

struct qzGLTextAccess {
  static void Update(qzGLText& node) { node.updateText(); }
};

} // namespace qz::text_impl
