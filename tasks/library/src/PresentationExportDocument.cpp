// The document step of the presentation export: the JSON description of
// the slides captured, then the profile's post-export command.

#include <LumerisTasks/PresentationExportAction.h>

#include <LumerisTasks/SlideModel.h>

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/LegendModel.h>
#include <TaskCore/RevisionHistoryUtils.h>
#include <TaskCore/ServicesInterface.h>

#include <JsonQtKit/Json2Qt.h>

#include "ExportFile.h"
#include "PostExportCommand.h"
#include "TaskLog.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

#include <set>
#include <vector>

namespace kv::client {

namespace {

/// Where a legend element sits, from its anchor bits: the row from top (1)
/// then bottom (4), the column from left (16) then right (64).
QString AnchorName(int anchors) {
  // Each axis is chosen on its own and the first match wins. Bits 1 and 16 give "topleft", 4 alone
  // gives "bottom", and 1 together with 4 still gives "top".
  const QString row = anchors & LegendModel::ANCHOR_TOP      ? QStringLiteral("top")
                      : anchors & LegendModel::ANCHOR_BOTTOM ? QStringLiteral("bottom")
                                                             : QString();
  const QString column = anchors & LegendModel::ANCHOR_LEFT    ? QStringLiteral("left")
                         : anchors & LegendModel::ANCHOR_RIGHT ? QStringLiteral("right")
                                                               : QString();
  // Neither axis set means the middle. With one axis set, its name stands alone because the other
  // part is empty.
  if (row.isEmpty() && column.isEmpty()) return QStringLiteral("center");
  return row + column;
}

// Colours go out as QColor::name() writes them, #rrggbb, so alpha is not part of the document.
QVariantMap ParametersObject(const LegendModel::Parameters& parameters) {
  return {
      {QStringLiteral("font"), parameters.fontFamily},
      {QStringLiteral("fontsize"), parameters.fontSize},
      {QStringLiteral("textcolor"), parameters.fontColor.name()},
      {QStringLiteral("backgroundcolor"), parameters.backgroundColor.name()},
      {QStringLiteral("anchor"), AnchorName(parameters.anchors)},
  };
}

// Entries follow the order of the content list. No container or no colours model gives an empty
// list, so the slide still has its "colors" key.
QVariantList ColorObjects(const kv::asset::ContainerInterface* container, const SlideModel& slide) {
  QVariantList colors;
  const auto* model = container ? container->getContent<ColorsModel>(slide.getColorsId()) : nullptr;
  if (!model) return colors;
  for (const QByteArray& id : model->getContentList()) {
    const auto* bucket = container->getContent<ColorBucketModel>(id);
    // An id without a bucket gets no entry, so a position here can differ from the position in the
    // content list.
    if (!bucket) continue;
    // State 3 with pure red gives "#ff0000" and transparent false, state 2 gives a null colour and
    // transparent true. Another state, such as 1, gives null and false, which is how a reader
    // tells it from a transparent one.
    const int state = bucket->getVisualState();
    colors.push_back(QVariantMap{
        {QStringLiteral("name"), bucket->getName()},
        {QStringLiteral("color"), state == 3 ? QVariant(bucket->getColor().name()) : QVariant()},
        {QStringLiteral("transparent"), state == 2},
    });
  }
  return colors;
}

// A slide without a legend still gets the three keys, each false, since the flags are then empty.
QVariantMap LegendObject(const kv::asset::ContainerInterface* container, const SlideModel& slide) {
  const auto* legend = container ? container->getContent<LegendModel>(slide.getLegendId()) : nullptr;
  const auto flags = legend ? legend->getLegendConfiguration() : QFlags<LegendModel::LegendConfiguration>();
  QVariantMap object;
  const auto element = [&](const QString& key, LegendModel::LegendConfiguration flag,
                           bool withParameters) {
    const bool shown = flags.testFlag(flag);
    object.insert(key, shown);
    // A flag can be set only when legend is not null, so testing shown first is what keeps the
    // dereference below from hitting a null legend.
    if (shown && withParameters)
      object.insert(key + QStringLiteral("_parameters"), ParametersObject(legend->getParameters(flag)));
  };
  element(QStringLiteral("title"), LegendModel::LEGEND_TITLE, true);
  // PresentationTask shows the description as a status message and draws no box for it, so it is
  // written as a bare flag.
  element(QStringLiteral("comment"), LegendModel::LEGEND_DESCRIPTION, false);
  element(QStringLiteral("colors"), LegendModel::LEGEND_COLOR, true);
  return object;
}

// QTextDocument parses the markup, so entities are decoded and paragraphs turn into line breaks.
QString PlainText(const QString& richText) {
  QTextDocument document;
  document.setHtml(richText);
  return document.toPlainText();
}

} // namespace

// Writes the document first and starts the command after it, since the command is given the
// exported file's path. For a format other than JSON no document is written and the result is
// false, but the command is still started.
bool PresentationExportAction::exportPostProcess() {
  // The profile is the copy setData took: the manager may have no current
  // one by now.
  const QDir mediaFolder(mScreenshotOutputPath);
  bool result = mProfil.getFormatName() == "Format_Presentation_JSON";
  if (result) {
    // A slide removed while the capture ran (an undo, say) is not described.
    const std::vector<SlideModel*> live = mContainer->getContentsOfType<SlideModel>();
    // The recorded pointers may outlive their slides, so they are compared as addresses here and
    // must not be read through until they are found in this set.
    const std::set<const SlideModel*> present(live.begin(), live.end());
    QVariantList slides;
    for (const tExportedSlide& exported : mExportedSlides) {
      if (!present.count(exported.slide)) continue;
      const SlideModel& slide = *exported.slide;
      const kv::asset::ContainerInterface* container = slide.getContainer();
      // Image paths are relative to the media folder itself: with the folder /out/talk, the image
      // /out/talk/1.png is written as 1.png, so they hold when the folder is moved.
      slides.push_back(QVariantMap{
          {QStringLiteral("title"), slide.getName()},
          {QStringLiteral("description"), slide.getDescription()},
          {QStringLiteral("descriptionraw"), PlainText(slide.getDescription())},
          {QStringLiteral("imgpath"), mediaFolder.relativeFilePath(exported.imagePath)},
          {QStringLiteral("imgwidth"), exported.width},
          {QStringLiteral("imgheight"), exported.height},
          {QStringLiteral("colors"), ColorObjects(container, slide)},
          {QStringLiteral("legend"), LegendObject(container, slide)},
      });
    }
    const QVariantMap root{
        {QStringLiteral("slides"), slides},
        {QStringLiteral("version"), 1},
        {QStringLiteral("history"), kv::asset::RevisionHistoryUtils::ConvertHistoryToExportData(*mContainer)},
        {QStringLiteral("mediafoldername"), QFileInfo(mScreenshotOutputPath).completeBaseName()},
        {QStringLiteral("id"), QString::fromUtf8(mContainer->getContainerId())},
        {QStringLiteral("rev"), mContainer->getRevision()},
    };
    QByteArray text;
    // This return and the next leave before the command is started, so a failed JSON export does
    // not launch it.
    if (!qz::json::Json2Qt::Convert(root, text, false)) return false;
    // The caller says that the export failed.
    if (!exportfile::Write(mFileNames.getFilePathToExport(), text, nullptr)) return false;
  }
  // A false from Start turns the result to false, but the document already written stays in place.
  if (!PostExportCommand::Start(mProfil, mFileNames.getFilePathRequestedByUser(),
                                mFileNames.getFilePathToExport()))
    result = false;
  mServices->mGuiServices->setProgress(1);
  return result;
}

} // namespace kv::client
