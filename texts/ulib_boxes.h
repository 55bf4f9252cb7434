// Message boxes: the caption, the kinds of box and where boxes go. The texts and the
// platform layers show their errors through them.
#pragma once

#include <QString>

#include <functional>

class QMessageBox;

// The application title, the caption of every message box.
inline constexpr const char* ApplicationTitle = "Tarvena";

// The kinds of box, valued as the Windows flags (buttons and icon) of the box each stands for.
enum class TMessageBoxKind : unsigned {
    Error = 16,   // OK, error icon (MB_ICONERROR)
    Confirm = 36, // Yes and No, question icon (MB_YESNO + MB_ICONQUESTION)
    Warning = 48, // OK, warning icon (MB_ICONWARNING)
    Info = 64,    // OK, information icon (MB_ICONINFORMATION)
};

// Where message boxes go. The default shows a modal Qt message box; tests and headless tools
// install their own to read the text and answer (true = Yes). An empty handler restores the
// default.
using MessageBoxHandler = std::function<bool(TMessageBoxKind kind, const QString& text)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

bool ConfirmBox(const QString& text); // Yes and No; true on Yes
// Yes and No with No as the default, for a question whose Yes the user must mean.
bool ConfirmBoxDefaultNo(const QString& text);
void ErrorBox(const QString& text);
void WarningBox(const QString& text);
// A plain message with one OK button: what the plug-in tells of a document.
void InfoBox(const QString& text);

// The information box above, shown without waiting for it: it stays open while its caller goes
// on, can be updated as long as it is, and frees itself when the user closes it. Null when a
// handler took the text instead (a handler is told once, as of a box that was closed at once).
QMessageBox* OpenLastingInfoBox(const QString& text);
