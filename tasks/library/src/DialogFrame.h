#pragma once

// The parts the task library's small frameless dialogs share: a header with
// the mini logo, the title and a close button, and a bottom row of raised
// buttons. The widgets belong to the dialog they are built into.

class QBoxLayout;
class QDialog;
class QPushButton;
class QString;

namespace kv::client::dialogframe {

/// Adds the header "headerFrame" to `layout` of `dialog`; its close button
/// is "closeButton".
void AddHeader(QDialog* dialog, QBoxLayout* layout, const QString& title);
/// Adds the row "buttonFrame" (a stretch, then the buttons) to `layout`;
/// answers its layout for the caller's buttons.
QBoxLayout* AddButtonRow(QDialog* dialog, QBoxLayout* layout);
/// A raised, non auto-default button named `name`, 128 pixels wide at
/// least (exactly when `fixed`).
QPushButton* RaisedButton(QDialog* dialog, const char* name, const QString& text, bool fixed);

} // namespace kv::client::dialogframe
