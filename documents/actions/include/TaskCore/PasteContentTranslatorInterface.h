#pragma once

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/TaskCoreExport.h>

#include <QString>
#include <QStringList>

#include <vector>

namespace kv::asset {
class Content;
}

namespace kv::client {

/// Turns the content formats of the system clipboard (see
/// CopyContentAction) into new contents that belong to no container yet.
///
/// An extraction fills three parallel lists, one entry per pasted payload:
/// the pasted contents, for each the contents it aggregates, and for each
/// the resources of its payload. Every content gets a fresh id from the
/// factory and the ids inside one payload are rewritten consistently, so
/// pasted contents never share an id with the copied ones nor with another
/// paste of the same payload. The contents belong to the caller, who
/// attaches them to a container or releases them with FreeContents.
///
/// Clipboard data comes from any program: it is read through the bounded
/// JSON reader and every member is type-checked. Implementations keep only
/// their configuration. GUI thread only.
class TASKCORE_EXPORT PasteContentTranslatorInterface {
public:
  using tContents = std::vector<kv::asset::Content*>;
  using tReferencedContents = std::vector<tContents>;
  using tResources = std::vector<kv::asset::tResourceMap>;

  virtual ~PasteContentTranslatorInterface();
  virtual bool couldExtractContentFromClipboard() = 0;
  virtual bool extractContentsFromClipboard(tContents& contents, tReferencedContents& referenced,
                                            tResources& resources) = 0;
  /// extractContentsFromClipboard for a paste that needs something to add:
  /// false, with a WARNING line and the lists emptied (their contents
  /// freed), when the extraction fails, brings no content or gives lists
  /// of different lengths.
  bool extractPasteableContents(tContents& contents, tReferencedContents& referenced,
                                tResources& resources);

  /// Appends the payloads of one clipboard format. False when the clipboard
  /// does not offer it, its text is not a JSON array, or a payload does not
  /// build (unregistered type, empty or repeated id in one payload): the
  /// three lists are then back as they were before the call. An empty
  /// format succeeds with nothing appended.
  static bool ExtractContentFromClipboard(const QString& mimeType, tContents& contents,
                                          tReferencedContents& referenced, tResources& resources);
  /// Deletes every content of the list and empties it.
  static void FreeContents(tContents& contents);
  /// The above, and the same for every inner list of `referenced`, which is
  /// emptied; resource lists are not touched.
  static void FreeContents(tContents& contents, tReferencedContents& referenced);
  /// Whether the clipboard offers at least one of the formats now.
  static bool IsMimeTypeInClipboard(const QStringList& mimeTypes);
};

} // namespace kv::client
