/*
 * Tells whether the node tree of a COLLADA text can be followed to an end. isLoopFree makes a
 * temporary graph, scan fills it in one forward pass over the tags, and check then searches it
 * depth first. Nodes refer to nested ones by index in mNodes; instances are kept as id strings and
 * looked up in mById during check, so a node may be instanced before the text defines it. scan
 * must therefore finish before check runs.
 */
#include "ColladaNodeGraph.h"

#include <cstdint>

namespace fbxsdk_impl {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The name without its namespace prefix ("dae:node" is a node).
std::string_view localName(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The value of attribute `name` among the attributes of one start tag.
std::string_view attribute(std::string_view attributes, std::string_view name) {
  // Steps over name, '=' and quoted value in turn, so text inside a value is not taken for a name:
  // in name="id" id="A" the search for id answers A. A missing attribute gives an empty view.
  std::size_t at = 0;
  while (at < attributes.size()) {
    while (at < attributes.size() && (isSpace(attributes[at]) || attributes[at] == '/')) ++at;
    const std::size_t nameStart = at;
    while (at < attributes.size() && attributes[at] != '=' && !isSpace(attributes[at])) ++at;
    const std::string_view found = attributes.substr(nameStart, at - nameStart);
    while (at < attributes.size() && (isSpace(attributes[at]) || attributes[at] == '=')) ++at;
    if (at >= attributes.size() || (attributes[at] != '"' && attributes[at] != '\'')) return {};
    const char quote = attributes[at++];
    const std::size_t valueEnd = attributes.find(quote, at);
    if (valueEnd == std::string_view::npos) return {};
    if (found == name) return attributes.substr(at, valueEnd - at);
    at = valueEnd + 1;
  }
  return {};
}

} // namespace

bool ColladaNodeGraph::isLoopFree(std::string_view document, std::string& problem) {
  ColladaNodeGraph graph;
  graph.scan(document);
  return graph.check(problem);
}

void ColladaNodeGraph::scan(std::string_view text) {
  // Indices into mNodes of the nodes whose closing tag is still to come, innermost last.
  std::vector<std::size_t> open;
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    std::string_view close = ">";
    if (rest.starts_with("<!--")) {
      close = "-->";
    } else if (rest.starts_with("<![CDATA[")) {
      close = "]]>";
    } else if (rest.starts_with("<?")) {
      close = "?>";
    }
    if (close != ">" || rest.starts_with("<!")) {
      const std::size_t end = text.find(close, at + 2);
      if (end == std::string_view::npos) return;
      at = end + close.size();
      continue;
    }
    // A tag: its end is the first '>' outside quotes.
    std::size_t end = at + 1;
    // Holds the open quote character, so the '>' in name="a>b" does not end the tag.
    char quote = 0;
    for (; end < text.size(); ++end) {
      const char c = text[end];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (end >= text.size()) return;
    const std::string_view tag = text.substr(at + 1, end - at - 1);
    at = end + 1;
    const bool closing = tag.starts_with("/");
    const bool empty = tag.ends_with("/");
    std::size_t nameEnd = closing ? 1 : 0;
    while (nameEnd < tag.size() && !isSpace(tag[nameEnd]) && tag[nameEnd] != '/') ++nameEnd;
    const std::string_view name = localName(tag.substr(closing ? 1 : 0, nameEnd - (closing ? 1 : 0)));
    if (closing) {
      if (name == "node" && !open.empty()) open.pop_back();
      continue;
    }
    const std::string_view attributes = tag.substr(nameEnd);
    if (name == "node") {
      const std::size_t index = mNodes.size();
      mNodes.push_back({std::string(attribute(attributes, "id")), {}, {}});
      // emplace keeps the first index when an id repeats, so instances resolve to the earliest
      // node with that id.
      if (!mNodes.back().id.empty()) mById.emplace(mNodes.back().id, index);
      if (!open.empty()) mNodes[open.back()].nested.push_back(index);
      // A self-closing node has no closing tag; if pushed, it would take the pop meant for its
      // parent.
      if (!empty) open.push_back(index);
    } else if (name == "instance_node" && !open.empty()) {
      const std::string_view url = attribute(attributes, "url");
      if (url.starts_with("#")) mNodes[open.back()].instanced.emplace_back(url.substr(1));
    }
  }
}

bool ColladaNodeGraph::check(std::string& problem) const {
  // Depth first without recursion over nesting and instancing; a node met
  // again while it is open is a loop.
  enum class State : std::uint8_t { Unseen, Open, Done };
  std::vector<State> state(mNodes.size(), State::Unseen);
  struct Frame {
    std::size_t node;
    std::size_t next = 0;
  };
  // Numbers the nested nodes first, then the instanced ones: with 2 nested, k = 3 is instanced[1].
  // An id without a node answers mNodes.size(), which the loop below skips; false means no child
  // is left.
  const auto children = [&](std::size_t node, std::size_t k, std::size_t& child) {
    const Node& n = mNodes[node];
    if (k < n.nested.size()) {
      child = n.nested[k];
      return true;
    }
    k -= n.nested.size();
    if (k >= n.instanced.size()) return false;
    const auto found = mById.find(n.instanced[k]);
    child = found == mById.end() ? mNodes.size() : found->second;
    return true;
  };
  std::vector<Frame> path;
  for (std::size_t start = 0; start < mNodes.size(); ++start) {
    if (state[start] != State::Unseen) continue;
    state[start] = State::Open;
    path.push_back({start});
    while (!path.empty()) {
      // next moves on before the child is entered, so the search resumes with the following child.
      // The push_back below may move the frames, so frame must not be used after it.
      Frame& frame = path.back();
      std::size_t child = 0;
      if (!children(frame.node, frame.next++, child)) {
        state[frame.node] = State::Done;
        path.pop_back();
        continue;
      }
      // A Done subtree held no loop, so a node instanced from many places is walked once.
      if (child >= mNodes.size() || state[child] == State::Done) continue;
      // Open means the child is on path: a node A that instances "#A" meets itself here as its own
      // child.
      if (state[child] == State::Open) {
        problem = "node \"" + mNodes[child].id + "\" instances itself through its own subtree";
        return false;
      }
      state[child] = State::Open;
      path.push_back({child});
    }
  }
  return true;
}

} // namespace fbxsdk_impl
