#include "EsBulkBody.h"

#include "DaemonRelayCoreLog.h"
#include "EsAdapterRequests.h"

#include <HttpKit/HttpJson.h>
#include <JsonKit/Json2Variant.h>

#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kv::proxy::impl {
namespace {

using tMap = qz::qzVariant::qzVariantMapImpl;
using qz::qzVariant;

constexpr char kActionPrefix[] = "{\"index\":{\"_id\":\"";
constexpr char kActionSuffix[] = "\"}}\n";
static_assert(sizeof(kActionPrefix) - 1 == 17 && sizeof(kActionSuffix) - 1 == 4);

} // namespace

void AppendBulkEntry(std::vector<char>& body, const std::string& escapedName, const char* content,
                     std::size_t contentSize) {
  const std::size_t at = body.size();
  body.resize(at + BulkEntrySize(escapedName.size(), contentSize));
  char* out = body.data() + at;
  std::memcpy(out, kActionPrefix, 17);
  out += 17;
  std::memcpy(out, escapedName.data(), escapedName.size());
  out += escapedName.size();
  std::memcpy(out, kActionSuffix, 4);
  out += 4;
  if (contentSize != 0) std::memcpy(out, content, contentSize);
  out[contentSize] = '\n';
}

std::size_t FillBulkBody(std::list<DocStoreRiver::DocStoreEntry>& entries, const std::vector<std::string>& escapedNames,
                         std::size_t& next, std::uint64_t cap, std::vector<char>& body) {
  body.clear();
  std::size_t taken = 0;
  while (!entries.empty()) {
    DocStoreRiver::DocStoreEntry& entry = entries.front();
    const std::string& name = escapedNames[next];
    if (body.size() + BulkEntrySize(name.size(), entry.doccontent.size()) >= cap) break;
    AppendBulkEntry(body, name, entry.doccontent.data(), entry.doccontent.size());
    ++next;
    ++taken;
    entries.pop_front();
  }
  return taken;
}

std::size_t ReportBulkAnswer(const std::string& answer) {
  tMap parsed;
  if (!qz::json::ParseJsonMap(answer, parsed)) parsed.clear();
  const auto errors = parsed.find("errors");
  if (errors != parsed.end() && !errors->second.toBool()) return 0;
  const auto items = parsed.find("items");
  if (items == parsed.end() || items->second.getType() != qzVariant::LIST) return 0;
  std::size_t failed = 0;
  for (const qzVariant& item : items->second.getList()) {
    if (item.getType() != qzVariant::MAP || item.getMap().size() != 1 ||
        item.getMap().begin()->second.getType() != qzVariant::MAP) {
      Critical() << "Unexpected bulk result " << answer;
      return failed;
    }
    const auto& [operation, result] = *item.getMap().begin();
    const tMap& r = result.getMap();
    const std::int64_t status = r.getValue("status", qzVariant(0)).toInteger();
    if (r.contains("error") || (status != 200 && status != 201 && status != 404)) {
      Critical() << "Error during bulk operation '" << operation << "' " << CompactJson(r);
      ++failed;
    }
  }
  return failed;
}

bool ReadDeleteByQueryAnswer(const std::string& answer, int& deleted) {
  deleted = 0;
  tMap parsed;
  if (!answer.empty() && !qz::json::ParseJsonMap(answer, parsed)) {
    Critical() << "Fail to parse _delete_by_query result " << answer;
    return false;
  }
  deleted = static_cast<int>(parsed.getValue("deleted", qzVariant(0)).toInteger());
  if (parsed.getValue("version_conflicts", qzVariant(0)).toInteger() != 0) {
    Critical() << "Got conflict while removing documents " << answer;
    return false;
  }
  const auto failures = parsed.find("failures");
  if (failures == parsed.end() || failures->second.getType() != qzVariant::LIST ||
      !failures->second.getList().empty()) {
    Critical() << "Got es error while removing documents " << answer;
    return false;
  }
  return true;
}

std::string FormatRate(std::uint64_t count, std::int64_t elapsedMs) {
  double value = static_cast<double>(count) / (static_cast<double>(elapsedMs < 1 ? 1 : elapsedMs) / 1000.0);
  static const char* const kUp[] = {"", "k", "M", "G", "T", "P"};
  static const char* const kDown[] = {"m", "\xC2\xB5", "n", "p", "f"};
  const char* suffix = "";
  if (value >= 1.0) {
    int step = 0;
    while (value >= 1000.0 && step < 5) {
      value /= 1000.0;
      ++step;
    }
    suffix = kUp[step];
  } else if (value > 0.0) {
    int step = -1;
    while (value < 1.0 && step < 4) {
      value *= 1000.0;
      ++step;
    }
    suffix = kDown[step];
  }
  char text[64];
  std::snprintf(text, sizeof text, value < 100.0 ? "%.1f" : "%.0f", value);
  std::string out = text;
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out + suffix;
}

} // namespace kv::proxy::impl
