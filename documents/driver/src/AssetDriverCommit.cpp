// The write tasks: a commit checks the rights stored with the revision it
// replaces, records the save in the revision history and puts the document;
// the losing revisions of a resolved conflict are deleted in one bulk
// request afterwards. A delete puts a deletion stub per revision.

#include <TaskCore/AssetDriver.h>

#include "AssetDriverDocumentJson.h"
#include "AssetDriverTasks.h"
#include "AssetText.h"

#include <HttpKit/HttpHelpers.h>
#include <JsonKit/JsonStreamer.h>
#include <JsonQtKit/Json2Qt.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>

#include <QVariantMap>

#include <utility>
#include <vector>

namespace kv::asset {

namespace {

using tStatus = AssetDriver::RequestResultStatus;

// The commit changed the build the document was last saved on.
constexpr std::uint32_t kCommitTypeBuildChanged = 0x20;

} // namespace

// Judges by the rights in the stored revision, not by those in the container being saved, which
// the caller may have changed. Cancellation, a reply other than 200 or a document that cannot be
// read all count as no right to write.
bool AssetDriver::CheckUserWriteRights(const QByteArray& documentId, const QByteArray& revision,
                                       ThreadCtx& context,
                                       const kv::client::AttributesDictionnaryInterface* dictionary) {
  std::string body;
  qz::http::HttpHelpers::HttpResult http;
  qz::http::HttpHelpers::HttpGetJson(context.mConnection,
                                     context.documentUrl(documentId, {{"rev", revision.toStdString()}}),
                                     body, &http, &context.mParameters, nullptr, context.mCancel);
  if (context.isCanceled() || http.mHttpCode != 200) return false;
  QVariantMap document;
  qz::json::Json2Qt::Convert(body.data(), body.size(), document);
  PrivateContainer stored;
  if (!stored.readAndPatchVariantMap(document, dictionary)) return false;
  const SessionInformations& session = context.mSession;
  return stored.getSecurityDescriptor().checkUserCanWrite(session.mUserId, session.mTeams,
                                                           session.mProjectId);
}

// Stamps a container and its children before they are written. An export passes commit as false:
// the last save is then renewed only where there are unsaved modifications, and the history stays
// untouched.
bool AssetDriver::UpdateRevisionInformationsBeforeSave(const SessionInformations& session,
                                                       PrivateContainer& container, bool commit) {
  ContainerInterface::ContainerRevisionInformation& revision = container.mRevisionInformation;
  ContainerInterface::ContainerRevisionHistoryItem& last = revision.mLastSave;
  if (container.mUnsavedModifications || commit) {
    last.mSaveDate = static_cast<std::uint64_t>(qz::qzSystemUtils::GetSecElapsedSinceEpoch());
    last.mSaveUserId = session.mUserId;
    last.mSaveUserName = session.mUserName;
    last.mComputerName = ContainerInterface::GetCurrentComputerName();
    last.mBuildId = QByteArray::fromStdString(session.mBuildId);
    last.mBuildDate = QByteArray::fromStdString(session.mBuildDate);
  }
  for (PrivateContainer::ContentRecord& content : container.mContents) {
    // Only changed contents get a new revision id; the others keep theirs, so equal ids still mean
    // unchanged content.
    if (content.mModified) content.mRevisionInformation.mRevision = ContainerInterface::CreateId();
    if (commit) content.mRevisionInformation.mUncommitedModifications = false;
  }
  if (commit) {
    revision.mUncommitedModifications = false;
    // Compared before the new entry is appended, since afterwards back() would be this very save.
    // With a history ending in build 41 and a session on build 42, the 0x20 bit is set; a first
    // save has no history and does not set it here.
    if (!revision.mHistory.empty() && revision.mHistory.back().mBuildId != last.mBuildId)
      last.mCommitTypeFlags |= kCommitTypeBuildChanged;
    revision.mHistory.push_back(last);
  }
  // Children are stamped with the same session and mode, each according to its own unsaved
  // modifications and history.
  for (PrivateContainer& child : container.mContainers)
    if (!UpdateRevisionInformationsBeforeSave(session, child, commit)) return false;
  return true;
}

void AssetDriver::ProcessCommitTask(ThreadTask& base, ThreadCtx& context) {
  // The cast relies on runTask having chosen this body by mKind.
  auto& task = static_cast<CommitTask&>(base);
  // Collects losing revisions only for documents that were stored. Removing them earlier could
  // lose a branch of the conflict without the merged document being in place.
  std::vector<std::pair<QByteArray, QByteArray>> conflictsToRemove;
  for (tCommitRequest& request : task.mRequests) {
    // Each request gets one result, in request order. A failure moves on to the next request and
    // does not undo documents already stored.
    tCommitResult& result = task.mResults.emplace_back();
    PrivateContainer& container = request.mContainer;
    const QByteArray id = container.getRevisionInfo().mContainerId;
    if (context.isCanceled()) {
      result.mStatus = tStatus(RRST_Canceled, QString());
      continue;
    }
    // A container without a revision is new, so there are no stored rights to check.
    if (!request.mSkipWriteRightsCheck && !container.getRevisionInfo().mRevision.isEmpty()) {
      bool allowed = CheckUserWriteRights(id, container.getRevisionInfo().mRevision, context,
                                          task.mDictionary);
      // The losing revisions are going to be deleted, so the user needs write rights on each of
      // them too. The loop ends at the first refusal, sparing the remaining downloads.
      for (auto r = request.mConflictRevisions.begin();
           allowed && r != request.mConflictRevisions.end(); ++r)
        allowed = CheckUserWriteRights(id, *r, context, task.mDictionary);
      if (!allowed) {
        result.mStatus = tStatus(RRST_CriticalError, std::string("Invalid write rights"));
        continue;
      }
    }
    if (!UpdateRevisionInformationsBeforeSave(context.mSession, container, true)) {
      result.mStatus = tStatus(RRST_CriticalError, std::string("Fail to update revision informations"));
      continue;
    }
    const std::string& projectId = container.getSecurityDescriptor().getProjectId();
    // A document is uploaded only to the project of the session; the ids must match exactly.
    if (projectId != context.mSession.mProjectId) {
      result.mStatus = tStatus(RRST_CriticalError, "Invalid project id '" + projectId + "'");
      continue;
    }
    QVariantMap document;
    container.toVariantMap(document, false);
    document.insert(QStringLiteral("_id"), Utf8Text(id));
    // The revision names the version being replaced. If another save came first, the server
    // answers 409 instead of overwriting it, and the result becomes RRST_FailDueToConflict.
    if (!container.getRevisionInfo().mRevision.isEmpty())
      document.insert(QStringLiteral("_rev"), Utf8Text(container.getRevisionInfo().mRevision));
    std::string json;
    std::string error;
    if (!DocumentJson(document, false, id, kMaxStoredDepth, json, error)) {
      result.mStatus = tStatus(RRST_CriticalError, error);
      continue;
    }
    // The text now holds the whole document, so the map is released before the upload instead of
    // keeping both in memory.
    document.clear();
    std::string reply;
    qz::http::HttpHelpers::HttpResult http;
    // The reply is collected for failures as well, since its text goes into the error message.
    http.mBody = &reply;
    const bool put = qz::http::HttpHelpers::HttpPutJson(
        context.mConnection, context.documentUrl(id), json.data(), json.size(), 201, &http,
        &context.mParameters, nullptr, context.mCancel);
    // Swapping with an empty string gives the memory back, which clear() need not do.
    std::string().swap(json);
    if (!put) {
      // Cancellation is tested first, because a cancelled upload also makes put false and would
      // otherwise be reported as an error.
      if (context.isCanceled())
        result.mStatus = tStatus(RRST_Canceled, QString());
      else
        result.mStatus = tStatus(http.mHttpCode == 409 ? RRST_FailDueToConflict : RRST_CriticalError,
                                 "Fail to upload document " + reply);
      continue;
    }
    QVariantMap answer;
    if (!qz::json::Json2Qt::Convert(reply.data(), reply.size(), answer)) {
      result.mStatus = tStatus(RRST_CriticalError, "Fail to parse PUT result " + reply);
      continue;
    }
    // A reply of {"ok":true,"rev":"3-abc"} gives 3-abc. The container receives it before its
    // revision information is extracted below, so the caller gets the revision to base its next
    // save on.
    const QByteArray newRevision = answer.value(QStringLiteral("rev")).toString().toUtf8();
    container.setCommitRevision(newRevision);
    if (answer.value(QStringLiteral("ok")).toBool() != true || newRevision.isEmpty()) {
      result.mStatus = tStatus(RRST_CriticalError, "PUT error " + reply);
      continue;
    }
    // The document is stored from here on: a cancel arriving now must not
    // hide the new revision, or the caller's next save would conflict.
    if (!ExtractRevisionInformations(container, result.mRevisions)) {
      result.mStatus =
          tStatus(RRST_CriticalError, std::string("Fail to extract new revision informations"));
      continue;
    }
    result.mStatus = tStatus(RRST_Ok, QString());
    // For a document a with losing revisions 2-x and 2-y, this adds (a, 2-x) and (a, 2-y).
    for (const QByteArray& revision : request.mConflictRevisions)
      conflictsToRemove.emplace_back(id, revision);
  }
  if (conflictsToRemove.empty()) return;

  // One request covers the losing revisions of all stored documents, in the form
  // {"docs":[{"_id":"a","_rev":"2-x","_deleted":true}]}.
  std::string body;
  qz::qzIoDeviceByteContainer<std::string> device(body);
  qz::json::JsonStreamer writer(&device, false);
  writer.begin(qz::json::LEVEL_OBJECT);
  writer.arrayBegin("docs");
  for (const auto& [id, revision] : conflictsToRemove) {
    writer.arrayObjectBegin();
    writer.fieldString("_id", id.constData(), static_cast<std::uint64_t>(id.size()));
    writer.fieldString("_rev", revision.constData(), static_cast<std::uint64_t>(revision.size()));
    writer.fieldBool("_deleted", true);
    writer.arrayObjectEnd();
  }
  writer.arrayEnd();
  // An incomplete text is not sent. The commits keep their results, because their documents are
  // already stored.
  if (!writer.end()) {
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
        << "Fail to generate json to remove conflicts";
    return;
  }
  qz::http::HttpHelpers::HttpResult http;
  // A failure here is logged and changes no result: the new documents stay saved, and the
  // conflicts remain to be resolved again.
  if (!qz::http::HttpHelpers::HttpPostJson(context.mConnection, context.documentUrl("_bulk_docs"),
                                           body.data(), body.size(), 201, &http,
                                           &context.mParameters, nullptr, context.mCancel))
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
        << "Fail to remove conflicts " << context.mConnection.getLastErrorMsg();
}

void AssetDriver::ProcessDeleteTask(ThreadTask& base, ThreadCtx& context) {
  auto& task = static_cast<DeleteTask&>(base);
  if (task.mRequests.empty()) return;
  // One stub serves all requests: insert replaces the value of an existing key, so _id and _rev
  // change on each pass while _deleted stays.
  QVariantMap stub;
  stub.insert(QStringLiteral("_deleted"), true);
  for (const tDeleteRequest& request : task.mRequests) {
    tDeleteResult& result = task.mResults.emplace_back();
    // Id and revision are copied first, so the caller can match a failed result to its request.
    result.mDocumentId = request.mDocumentId;
    result.mRevision = request.mRevision;
    stub.insert(QStringLiteral("_id"), Utf8Text(request.mDocumentId));
    stub.insert(QStringLiteral("_rev"), Utf8Text(request.mRevision));
    std::string json;
    qz::http::HttpHelpers::HttpResult http;
    // Nothing is sent when the stub cannot be turned into text. A stored deletion is expected to
    // answer 200, unlike the 201 of a saved document.
    const bool put =
        qz::json::Json2Qt::Convert(stub, json, false) &&
        qz::http::HttpHelpers::HttpPutJson(context.mConnection,
                                           context.documentUrl(request.mDocumentId), json.data(),
                                           json.size(), 200, &http, &context.mParameters, nullptr,
                                           context.mCancel);
    if (put)
      result.mStatus = tStatus(RRST_Ok, QString());
    else if (context.isCanceled())
      result.mStatus = tStatus(RRST_Canceled, QString());
    else if (http.mHttpCode == 409)
      result.mStatus = tStatus(RRST_FailDueToConflict, QString());
    else
      result.mStatus = tStatus(RRST_CriticalError, std::string("Fail to delete document "));
  }
}

} // namespace kv::asset
