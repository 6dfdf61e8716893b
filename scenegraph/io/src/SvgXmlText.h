#pragma once

// XML escaping of the texts the SVG writer puts in attributes, shared by the
// presentation attributes and the builder.

#include <string>

namespace qz::svg::impl {

inline void escapeInto(std::string& text, const char* value) {
  for (; *value; ++value) {
    switch (*value) {
    case '&': text += "&amp;"; break;
    case '<': text += "&lt;"; break;
    case '>': text += "&gt;"; break;
    case '"': text += "&quot;"; break;
    case '\'': text += "&apos;"; break;
    default: text += *value;
    }
  }
}

inline void attribute(std::string& text, const char* name, const std::string& value) {
  text += ' ';
  text += name;
  text += "=\"";
  escapeInto(text, value.c_str());
  text += '"';
}

} // namespace qz::svg::impl
