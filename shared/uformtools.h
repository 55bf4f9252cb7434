// What the windows of the client and of the plug-in share: the fixed white frame the client's
// dialogs were designed with, and catalogue texts put onto controls together with the names
// assistive technology reads out (a control is announced by its visible caption, an input
// control by the caption of its label).
#pragma once

#include <QSize>
#include <QString>

class QAbstractButton;
class QAction;
class QDialog;
class QLabel;
class QWidget;

// A fixed-size white dialog of that client size in the window font (11 pixels), centred on the
// screen of its owner; shown modally, it blocks its owner's window, not the program's others.
void SetDialogFrame(QDialog* dialog, QSize clientSize);

// The caption as it reads on screen: "&Bilet yazıcısı" gives "Bilet yazıcısı", "&&" gives "&".
QString PlainCaption(const QString& caption);

// Sets the caption; the button is announced by it.
void SetCaption(QAbstractButton* button, const QString& caption);
// Sets the caption; the label's buddy, where it has one, is announced by it.
void SetCaption(QLabel* label, const QString& caption);
// Sets the caption and the hint (tool tip and status tip).
void SetCaption(QAction* action, const QString& caption, const QString& hint);

// Makes room for texts longer than a window was designed for: every label, button and tick
// box narrower than its text is widened, what stands to its right moves along, and the window
// (a fixed-size one too) grows to hold it, keeping its centre. Where the texts fit, nothing
// changes. Call after the window's texts are set.
void FitTexts(QWidget* window);

// Shows a one-line label's text whole within the label's width in a smaller face where the
// design's `pixelHeight` is too large for it, down to `smallest` pixels.
void FitFontToText(QLabel* label, int pixelHeight, int smallest);
