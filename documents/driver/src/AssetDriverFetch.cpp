// The fetch task: a revision check over "_all_docs" without bodies, then one
// bulk "_all_docs" request for every current document wanted, and one GET per
// explicitly listed revision. Replies are outside input: every member is
// read through Qt's checked conversions, so a value of another kind reads as
// empty and is reported, never used.

#include <TaskCore/AssetDriver.h>

#include "AssetDriverTasks.h"
#include "AssetText.h"

#include <HttpKit/HttpHelpers.h>
#include <JsonKit/JsonStreamer.h>
#include <JsonQtKit/Json2Qt.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzLogObject.h>

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <set>

namespace kv::asset {

namespace {

using tGetResult = AssetDriver::tGetResult;
using tStatus = AssetDriver::RequestResultStatus;

// What an error quotes of a reply that could not be read.
constexpr std::size_t kQuotedReplyBytes = 1024;

// The converter's verdict is not passed on. The members are looked up by name afterwards, and one
// that is missing reads as an invalid QVariant, hence as empty text, an empty list or an empty
// map.
QVariantMap ParseObject(const std::string& text) {
  QVariantMap map;
  qz::json::Json2Qt::Convert(text.data(), text.size(), map);
  return map;
}

// A list, a map or an absent value has no text form in QVariant and gives an empty array; a number
// gives its digits, so 7 reads as "7".
QByteArray Utf8(const QVariant& value) { return value.toString().toUtf8(); }

// operator[] makes the id's entry on first use. An id may gather several results, one for each
// listed revision, in the order they were asked for.
tGetResult& AppendResult(AssetDriver::tGetResults& results, const QByteArray& id) {
  return results[id].emplace_back();
}

/// Every id of the request gets one result carrying the abort's reason.
void Abort(AssetDriverGetTask& task, const AssetDriver::ThreadCtx& context,
           const std::string& message) {
  // Results may already stand here from ids handled before the failure, such as up-to-date ones or
  // listed revisions. Without the clear they would remain beside the abort's own entries.
  task.mResults.clear();
  // A canceled request also comes back as failed, so the cancel is asked about first; otherwise a
  // user's cancel would be reported as a critical error.
  const auto type = context.isCanceled() ? AssetDriver::RRST_Canceled
                                         : AssetDriver::RRST_CriticalError;
  for (const auto& entry : task.mRequests)
    AppendResult(task.mResults, entry.first).mStatus = tStatus(type, message);
}

/// The "not_found" reasons of a listed revision's 404, by their text.
void FileNotFound(tGetResult& result, const QVariantMap& reply) {
  const QString id = reply.value(QStringLiteral("_id")).toString();
  if (reply.value(QStringLiteral("error")).toString() != QLatin1String("not_found")) {
    result.mStatus = tStatus(AssetDriver::RRST_UnknownError, id);
    return;
  }
  const QString reason = reply.value(QStringLiteral("reason")).toString();
  // A reason other than the two known texts keeps RRST_UnknownError, and the reason still reaches
  // the caller in the status text.
  auto type = AssetDriver::RRST_UnknownError;
  if (reason == QLatin1String("missing"))
    type = AssetDriver::RRST_NotFoundMissing;
  else if (reason == QLatin1String("deleted"))
    type = AssetDriver::RRST_NotFoundDeleted;
  // With the id "a1" and the reason "deleted" this gives RRST_NotFoundDeleted and the text "a1
  // deleted".
  result.mStatus = tStatus(type, id + QLatin1Char(' ') + reason);
}

/// False when the task was canceled during the request (the caller aborts).
bool FetchListedRevision(AssetDriverGetTask& task, AssetDriver::ThreadCtx& context,
                         const QByteArray& id, const QByteArray& revision, tGetResult& result,
                         bool (*readDocument)(tGetResult&, QVariantMap&,
                                              const kv::client::AttributesDictionnaryInterface*)) {
  std::string body;
  qz::http::HttpHelpers::HttpResult http;
  qz::http::HttpHelpers::HttpGetJson(context.mConnection,
                                     context.documentUrl(id, {{"rev", revision.toStdString()}}),
                                     body, &http, &context.mParameters, nullptr, context.mCancel);
  // Tested before the body is looked at, since a canceled transfer may have left it cut short. The
  // entry already appended for this revision is wiped by the caller's Abort.
  if (context.isCanceled()) return false;
  QVariantMap reply = ParseObject(body);
  // The HTTP code alone decides the outcome. Any code other than 200 and 404 ends in the default
  // branch as an unknown error for this one revision, and the task goes on with the next.
  switch (http.mHttpCode) {
  case 200:
    readDocument(result, reply, task.mDictionary);
    result.mContainer.setCommitRevision(Utf8(reply.value(QStringLiteral("_rev"))));
    if (result.mContainer.getRevisionInfo().mContainerId != Utf8(reply.value(QStringLiteral("_id"))))
      result.mStatus = tStatus(AssetDriver::RRST_CriticalError, std::string("Corrupted id"));
    else
      result.mStatus = tStatus(AssetDriver::RRST_Ok, QString());
    break;
  case 404:
    FileNotFound(result, reply);
    break;
  default:
    result.mStatus = tStatus(AssetDriver::RRST_UnknownError, QString());
  }
  return true;
}

} // namespace

// Works in three stages that share task.mResults: an optional revision check, the sorting of the
// ids into finished, fetched singly or put in the bulk body, and the bulk request itself. Abort at
// any stage replaces what was gathered. An id leaves the second stage either with its results or
// in `keys`, for which ReadBulkDocuments then accounts.
void AssetDriver::ProcessGetTask(ThreadTask& base, ThreadCtx& context) {
  auto& task = static_cast<AssetDriverGetTask&>(base);
  // Both behaviours ask for the current revisions, but only GB_SkipUpToDate lets the answer spare
  // an id. In the other behaviours the revisions listed for an id are what gets fetched.
  const bool check = task.mBehavior == GB_SkipUpToDate || task.mBehavior == GB_CheckThenGetAll;
  // Reading is the record's private business; the driver is its friend.
  bool (*read)(tGetResult&, QVariantMap&, const kv::client::AttributesDictionnaryInterface*) =
      [](tGetResult& result, QVariantMap& document,
         const kv::client::AttributesDictionnaryInterface* dictionary) {
    return result.mContainer.readAndPatchVariantMap(document, dictionary);
  };

  // 1. Which revisions are current.
  std::map<QByteArray, QByteArray> current;
  if (check) {
    std::string body;
    // The streamer writes through this device into `body`, which is complete only once end() has
    // returned true. For the ids a and b it then holds {"keys":["a","b"]}.
    qz::qzIoDeviceByteContainer<std::string> device(body);
    qz::json::JsonStreamer writer(&device, false);
    writer.begin(qz::json::LEVEL_OBJECT);
    writer.arrayBegin("keys");
    for (const auto& entry : task.mRequests)
      writer.arrayString(entry.first.constData(), static_cast<std::uint64_t>(entry.first.size()));
    writer.arrayEnd();
    if (!writer.end()) return Abort(task, context, "fail to generate json");
    std::string reply;
    qz::http::HttpHelpers::HttpResult http;
    http.mBody = &reply;
    if (!qz::http::HttpHelpers::HttpPostJson(
            context.mConnection, context.documentUrl("_all_docs", {{"include_docs", "false"}}),
            body.data(), body.size(), 200, &http, &context.mParameters, nullptr,
            context.mCancel))
      return Abort(task, context,
                   "Fail to retrieve documents revision " + context.mConnection.getLastErrorMsg());
    // A reply without a "rows" list leaves `current` empty. No id then counts as up to date and
    // all of them go into the bulk request, so an unreadable check costs a transfer, not a
    // document.
    const QVariantMap map = ParseObject(reply);
    for (const QVariant& row : map.value(QStringLiteral("rows")).toList()) {
      const QVariantMap fields = row.toMap();
      // CouchDB's row for a key it does not know has no "id", so it is filed under the empty id,
      // and the lookup by the real id finds nothing.
      current[Utf8(fields.value(QStringLiteral("id")))] =
          Utf8(fields.value(QStringLiteral("value")).toMap().value(QStringLiteral("rev")));
    }
  }

  // 2. The bulk body, and the listed revisions fetched one by one.
  std::string bulk;
  qz::qzIoDeviceByteContainer<std::string> device(bulk);
  qz::json::JsonStreamer writer(&device, false);
  writer.begin(qz::json::LEVEL_OBJECT);
  writer.arrayBegin("keys");
  // Holds the ids written into the bulk body. The two must be filled together, because
  // ReadBulkDocuments drops rows for ids outside this set and reports an error for those in it
  // that got no row.
  std::set<QByteArray> keys;
  for (const auto& [id, revisions] : task.mRequests) {
    if (check) {
      const auto found = current.find(id);
      // With "2-b" and "3-c" listed, a current "3-c" means the caller already has the document. A
      // current "4-d" matches neither, so the id falls through to the bulk body and its current
      // document is fetched.
      if (task.mBehavior == GB_SkipUpToDate && found != current.end() &&
          std::find(revisions.begin(), revisions.end(), found->second) != revisions.end()) {
        AppendResult(task.mResults, id).mStatus = tStatus(RRST_UpToDate, QString());
        continue;
      }
    } else if (!revisions.empty()) {
      // Each listed revision costs a request and adds a result under the same id. This id then
      // stays out of the bulk body, so its current document is not fetched as well.
      for (const QByteArray& revision : revisions) {
        if (!FetchListedRevision(task, context, id, revision, AppendResult(task.mResults, id),
                                 read))
          return Abort(task, context, std::string());
      }
      continue;
    }
    // Reached by an id that was checked and not skipped, or by one that lists no revision without
    // a check. In both cases the current document is wanted.
    writer.arrayString(id.constData(), static_cast<std::uint64_t>(id.size()));
    keys.insert(id);
  }
  writer.arrayEnd();
  if (!writer.end()) return Abort(task, context, "fail to generate _all_docs json ");
  // When the ids were all settled above there is nothing left to ask for, and the results are
  // already complete.
  if (keys.empty()) return;

  // 3. The current documents in one request.
  std::string reply;
  qz::http::HttpHelpers::HttpResult http;
  http.mBody = &reply;
  if (!qz::http::HttpHelpers::HttpPostJson(
          context.mConnection,
          context.documentUrl("_all_docs", {{"include_docs", "true"}, {"conflicts", "true"}}),
          bulk.data(), bulk.size(), 200, &http, &context.mParameters, nullptr, context.mCancel))
    return Abort(task, context,
                 "Fail to retrieve documents content " + context.mConnection.getLastErrorMsg());
  // Swapping with a temporary gives the memory back at once, which clear() need not do. The
  // request text is not needed while the reply is parsed.
  std::string().swap(bulk);
  ReadBulkDocuments(reply, keys, task.mResults, task.mDictionary);
}

// Gives every requested id exactly one result, whatever the reply holds. `unanswered` starts as a
// copy of the request and loses an id when its first row is met; what remains at the end is
// reported as an error. The reply's text is consumed: `reply` is empty afterwards.
void AssetDriver::ReadBulkDocuments(std::string& reply, const std::set<QByteArray>& requested,
                                    tGetResults& results,
                                    const kv::client::AttributesDictionnaryInterface* dictionary) {
  // A 200 that is no database answer (a proxy's page, a cut body) answers
  // every id, as a reply that misses some ids answers those.
  QVariantMap map;
  const bool parsed = qz::json::Json2Qt::Convert(reply.data(), reply.size(), map);
  const auto rowsEntry = map.constFind(QStringLiteral("rows"));
  // The order of the tests matters: the iterator may be dereferenced only after it is known not to
  // be the end.
  const bool hasRows = parsed && rowsEntry != map.constEnd() && rowsEntry->type() == QVariant::List;
  // Has to be built before `reply` is emptied below. At most the first 1024 bytes are quoted, so a
  // large foreign page does not end up whole in each id's status.
  const std::string unreadable = hasRows ? std::string()
                                         : "Fail to parse _all_docs result " +
                                               reply.substr(0, kQuotedReplyBytes);
  std::string().swap(reply);
  // take() removes the list from the map, which leaves `rows` its single owner. The loop can then
  // clear rows in place without Qt first making a copy of the shared list.
  QVariantList rows = hasRows ? map.take(QStringLiteral("rows")).toList() : QVariantList();
  map.clear();
  std::set<QByteArray> unanswered = requested;
  for (QVariant& row : rows) {
    QVariantMap fields = row.toMap();
    // Drops the row's share of the data. `fields` becomes the sole owner, and memory is given back
    // row by row instead of after the whole reply.
    row = QVariant();
    // "key" repeats the id that was asked for and is also present in error rows, which carry no
    // "id".
    const QByteArray id = Utf8(fields.value(QStringLiteral("key")));
    // Zero means an id that was not requested or one already answered by an earlier row; the first
    // row wins.
    if (unanswered.erase(id) == 0) continue;
    tGetResult& result = AppendResult(results, id);
    const auto error = fields.constFind(QStringLiteral("error"));
    // A row with neither "error" nor "doc" is treated as an error too, with an empty text and
    // RRST_UnknownError.
    if (error != fields.constEnd() || !fields.contains(QStringLiteral("doc"))) {
      const QString text = error != fields.constEnd() ? error->toString() : QString();
      result.mStatus = tStatus(text == QLatin1String("not_found") ? RRST_NotFoundMissing
                                                                  : RRST_UnknownError,
                               text);
      continue;
    }
    // Must precede the test for an empty document: CouchDB sends a null "doc" for a deleted one,
    // which would otherwise be reported as a critical error.
    if (fields.value(QStringLiteral("value")).toMap().value(QStringLiteral("deleted")).toBool()) {
      result.mStatus = tStatus(RRST_NotFoundDeleted, Utf8Text(id));
      continue;
    }
    QVariantMap document = fields.take(QStringLiteral("doc")).toMap();
    if (document.isEmpty()) {
      result.mStatus = tStatus(RRST_CriticalError, std::string("Unexpected empty document"));
      continue;
    }
    // The list is there because the bulk request asked for conflicts=true. It is moved into the
    // result and erased, so the container's reader does not meet it as part of the document.
    const auto conflicts = document.find(QStringLiteral("_conflicts"));
    if (conflicts != document.end()) {
      const QVariantList list = conflicts->toList();
      result.mConflicts.reserve(static_cast<std::size_t>(list.size()));
      for (const QVariant& revision : list) result.mConflicts.push_back(Utf8(revision));
      document.erase(conflicts);
    }
    // Both are copied out before the reader runs, since it receives the document by non-const
    // reference and may change it.
    const QByteArray storedId = Utf8(document.value(QStringLiteral("_id")));
    const QByteArray storedRevision = Utf8(document.value(QStringLiteral("_rev")));
    if (!result.mContainer.readAndPatchVariantMap(document, dictionary)) {
      result.mStatus = tStatus(RRST_CriticalError, std::string("Invalid document content"));
      continue;
    }
    result.mContainer.setCommitRevision(storedRevision);
    // The id that the container ended up with must be the stored one, and a revision must have
    // been there; otherwise the result is marked corrupted although the reading succeeded.
    if (result.mContainer.getRevisionInfo().mContainerId != storedId || storedRevision.isEmpty())
      result.mStatus = tStatus(RRST_CriticalError, std::string("Corrupted document"));
    else
      result.mStatus = tStatus(RRST_Ok, QString());
  }
  // For an unreadable reply the loop above saw no rows, so all requested ids arrive here and share
  // the quoted text. Otherwise only those without a row do.
  for (const QByteArray& id : unanswered)
    AppendResult(results, id).mStatus =
        tStatus(RRST_UnknownError, hasRows ? "No row in the _all_docs result for " + id.toStdString()
                                           : unreadable);
}

// Walks the container, then its contents, then its children depth first. A false result means that
// an id occurred twice; `informations` then holds what was gathered up to that point and is not a
// full picture.
bool AssetDriver::ExtractRevisionInformations(const PrivateContainer& container,
                                              tRevisionInformations& informations) {
  const tContainerId& id = container.mRevisionInformation.mContainerId;
  // try_emplace leaves an existing entry untouched, so the first container with an id keeps its
  // data when a second one turns up. An entry already in the map at the call counts as a repeat as
  // well.
  auto [entry, inserted] = informations.try_emplace(id);
  if (!inserted) return false;
  entry->second.first = container.mRevisionInformation;
  entry->second.second.reserve(container.mContents.size());
  for (const PrivateContainer::ContentRecord& content : container.mContents)
    entry->second.second.push_back(content.mRevisionInformation);
  for (const PrivateContainer& child : container.mContainers)
    if (!ExtractRevisionInformations(child, informations)) return false;
  return true;
}

// Reports repeated container and content ids in the debug log and changes nothing. The walk uses
// its own stack rather than recursion, and both id sets span all the given containers, so a repeat
// across two trees is found as well.
void AssetDriver::debugCheckContainerIndependance(
    const std::vector<const PrivateContainer*>& containers) const {
  std::vector<const PrivateContainer*> work(containers.begin(), containers.end());
  std::set<QByteArray> containerIds;
  std::set<QByteArray> contentIds;
  while (!work.empty()) {
    const PrivateContainer* container = work.back();
    work.pop_back();
    if (container == nullptr) continue;
    const QByteArray& id = container->mRevisionInformation.mContainerId;
    if (!containerIds.insert(id).second)
      qz::qzLogObject(qz::DEBUG, "debugAsset", qz::qzLog::editPtr())
          << "ensureContainerIndependance => Found same container " << id.toStdString()
          << " twice";
    for (const PrivateContainer::ContentRecord& content : container->mContents) {
      const QByteArray& contentId = content.mRevisionInformation.mContentId;
      if (!contentIds.insert(contentId).second)
        qz::qzLogObject(qz::DEBUG, "debugAsset", qz::qzLog::editPtr())
            << "ensureContainerIndependance => Found same content " << contentId.toStdString()
            << " twice";
    }
    // Addresses of children can be kept on the stack because the trees are not modified during the
    // walk. Children of a repeated container are visited again, so their ids are logged too.
    for (const PrivateContainer& child : container->mContainers) work.push_back(&child);
  }
}

} // namespace kv::asset
