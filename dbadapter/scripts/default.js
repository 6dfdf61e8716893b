// The customisation script used when a project brings none of its own (or
// brings one that is refused). Every hook the viewer calls is defined here.

// Declared by the viewer after the script is loaded.
var sTeamsInfo = [];
var sAttributeInfo = {};
var sConfDict = [];
var sConfContext = [];

function version_getVersion() {
  return 7;
}

function coordinates_getFormatting(x, y, z) {
  return { "text/plain": "[ " + x + "; " + y + " ; " + z + " ]" };
}

function attribute_getInfo() {
  var result = {};
  for (var key in sAttributeInfo) {
    result[key] = {
      label: key,
      enumerate: false,
      isquicksplithelper: false,
      isinquickidcard: key === "Name",
      displaypriority: 0,
      hide: false
    };
    sAttributeInfo[key].label = key;
  }
  return result;
}

function search_getMetadataDocFilter() {
  return ["metadata.Name"];
}

// A key or a text value inside the double quotes of a literal filter.
function escapeLiteralText(text) {
  return String(text).replace(/\\/g, "\\\\").replace(/"/g, "\\\"");
}

// The literal that selects the parts whose `key` equals `value`; empty for
// a value that is neither a text nor a number.
function literalFilter(key, value) {
  var head = "\":" + escapeLiteralText(key) + "\"==";
  if (typeof value === "string") return head + "\"" + escapeLiteralText(value) + "\"";
  if (typeof value === "number") return head + value;
  return "";
}

function documentId(document) {
  return document && document.id !== undefined && document.id !== null ? String(document.id) : "";
}

function search_computeResultLabel(document) {
  var metadata = document ? document.metadata : undefined;
  if (metadata && metadata.Name !== undefined && metadata.Name !== null)
    return [String(metadata.Name), literalFilter("Name", metadata.Name)];
  return [documentId(document), ""];
}

function isArray(value) {
  return Object.prototype.toString.call(value) === "[object Array]";
}

// The identity-card block of `value`, found at `path` in the argument and
// described by the attribute `dbKey`.
function treeBlock(value, path, dbKey, highlight) {
  var info = sAttributeInfo[dbKey];
  var block = { valuepath: path, highlightlevel: info && info.nestedpath ? 4 : highlight };
  if (info && info.isrange) return block;
  if (isArray(value)) {
    block.items = [];
    for (var index = 0; index < value.length; ++index)
      block.items.push(treeBlock(value[index], path + "." + index, dbKey, highlight));
  } else if (value !== null && typeof value === "object") {
    block.properties = {};
    for (var name in value)
      block.properties[name] = treeBlock(value[name], path + "." + name, dbKey + "." + name, highlight);
  }
  return block;
}

// Adds the blocks of the `level`th document of `documents` (the list named
// `source` in the argument) to `blocks`, replacing those of the same key.
function addTreeBlocks(blocks, documents, source, level, highlight) {
  var document = documents ? documents[level] : undefined;
  var metadata = document ? document.metadata : undefined;
  if (!metadata || typeof metadata !== "object") return;
  for (var key in metadata)
    blocks[key] = treeBlock(metadata[key], source + "." + level + ".metadata." + key, key, highlight);
}

function idcard_compute(branches) {
  var card = { selectedBranchIndex: 0, hierarchicalMetadataBranches: [] };
  for (var b = 0; b < branches.length; ++b) {
    var branch = branches[b];
    var parts = branch.partmd || [];
    var levels = [];
    for (var level = 0; level < parts.length; ++level) {
      var blocks = {};
      addTreeBlocks(blocks, branch.partmd, "partmd", level, 0);
      addTreeBlocks(blocks, branch.linkmd, "linkmd", level, 1);
      addTreeBlocks(blocks, branch.instancemd, "instancemd", level, 2);
      levels.push({
        name: search_computeResultLabel(parts[level])[0] || documentId(parts[level]),
        metadata: blocks,
        documents: {},
        cascadeattacheddocs: true,
        cascadeannotations: true,
        highlightlevel: 0
      });
    }
    card.hierarchicalMetadataBranches.push(levels);
  }
  return card;
}

function export_getPartBom(document, isleaf) {
  var bom = {};
  var metadata = document && document.metadata ? document.metadata : {};
  for (var key in metadata) bom[key] = metadata[key];
  if (metadata.srcfile !== undefined) bom._sourcemodelpath = metadata.srcfile;
  bom.id = document ? document.id : undefined;
  return bom;
}
