/*
 * Writes a card as JSON text, maps a highlight level to its colour and orders part instances by
 * their id paths. The JSON is joined by hand: entries and documents supply their own text, and
 * toJson adds the frame and commas.
 */
#include <LumerisPlugin/IdCard.h>

#include "IdCardJson.h"

#include <TaskCore/PartInstanceInfo.h>

#include <algorithm>
#include <array>

namespace kv::client {

namespace {

// Indexed by highlight level. Level 0 is an invalid QColor, so isValid() tells a highlighted card
// from a plain one.
const std::array<QColor, 6> kHighlightColors = {
    QColor(), QColor(127, 255, 0), QColor(255, 255, 0), QColor(255, 165, 0), QColor(218, 112, 214),
    QColor(200, 0, 0)};

// A document's JSON text; its texts come from the database as they were
// stored, and broken UTF-8 in them is replaced, as the JSON writer takes
// none and the card text must stay whole.
QString documentJson(AttachedDocumentInfo document) {
  // The document was taken by value, so the repair leaves the card's own texts as they are.
  for (std::string* text : {&document.name, &document.description, &document.mimeType, &document.url})
    *text = QString::fromUtf8(text->data(), static_cast<int>(text->size())).toStdString();
  return QString::fromStdString(document.toJson());
}

} // namespace

tIdCard::tIdCard() {
  mBox.Center = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 3; ++i) {
    mBox.Axis[i] = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    // A negative extent fits no real box, so a card without one differs from a card with a box of
    // size zero.
    mBox.Extent[i] = -1.0f;
  }
}

QString tIdCard::toJson() const {
  QString text = QStringLiteral("{\"name\" : ") + idcardjson::quoted(mName) +
                 QStringLiteral(",\"metadata\" : {");
  for (std::size_t i = 0; i < mEntries.size(); ++i) {
    if (i) text += QLatin1Char(',');
    // Metadata is a JSON object, so each top entry is written with its key.
    text += mEntries[i].toJson(true);
  }
  text += QStringLiteral("},\"documents\" : [");
  for (std::size_t i = 0; i < mDocuments.size(); ++i) {
    if (i) text += QLatin1Char(',');
    text += documentJson(mDocuments[i]);
  }
  text += QStringLiteral("]}");
  return text;
}

const QColor& getIdCardHighlightColor(int level) {
  if (level < 0 || level >= static_cast<int>(kHighlightColors.size())) return kHighlightColors[0];
  return kHighlightColors[static_cast<std::size_t>(level)];
}

// Compares id by id from the top; when one path begins the other, the shorter comes first: {1,2},
// {1,2,5}, {1,3}. Equal paths give false, as std::sort requires.
bool idCardPathLessThan(const PartInstanceInfo& a, const PartInstanceInfo& b) {
  const std::size_t common = std::min(a.instanceIds.size(), b.instanceIds.size());
  for (std::size_t i = 0; i < common; ++i) {
    const std::uint32_t left = a.instanceIds[i].value();
    const std::uint32_t right = b.instanceIds[i].value();
    if (left != right) return left < right;
  }
  return a.instanceIds.size() < b.instanceIds.size();
}

} // namespace kv::client
