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

// A fixed-size white dialog of that client size in the window font (11 pixels), centred on the
// screen of its owner.
void SetDialogFrame(QDialog* dialog, QSize clientSize);

// The caption as it reads on screen: "&Bilet yazıcısı" gives "Bilet yazıcısı", "&&" gives "&".
QString PlainCaption(const QString& caption);

// Sets the caption; the button is announced by it.
void SetCaption(QAbstractButton* button, const QString& caption);
// Sets the caption; the label's buddy, where it has one, is announced by it.
void SetCaption(QLabel* label, const QString& caption);
// Sets the caption and the hint (tool tip and status tip).
void SetCaption(QAction* action, const QString& caption, const QString& hint);
