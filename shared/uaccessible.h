// How screen readers read the windows' controls that Qt's own accessible interfaces read
// otherwise: a drop-down list by the name the program gives it (on Linux Qt reads its choice
// as its name), a picture that is pressed like a button as a button, and a label that shows one
// link as that link. The interfaces hold for controls created after InstallAccessibleControls.
#pragma once

#include <QString>

class QLabel;

// Installs the interfaces, once per process; a window calls it before it creates its controls.
void InstallAccessibleControls();

// `picture` is read as a button; its press action presses it as Space does.
void MakePictureButton(QLabel* picture);

// `label` shows one link to `target`: it is read as a link, and its press action opens it as a
// click does (the label's linkActivated).
void MakeLink(QLabel* label, const QString& target);
