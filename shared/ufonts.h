// The face the windows of the client and of the plug-in are drawn in. The windows were designed
// in Tahoma, which the system's own Tahoma gives where there is one; elsewhere DejaVu Sans
// Condensed (Debian's fonts-dejavu-extra), which keeps nearly Tahoma's widths and draws the
// Turkish letters whole within its line (the dot of "İ", the accents of "Ğ", "Ö", "Ü"), and
// DejaVu Sans is the last resort.
#pragma once

#include <QFont>

// The window font at `pixelHeight` pixels (a form font of height -11 is WindowFont(11)).
QFont WindowFont(int pixelHeight, bool bold = false, bool italic = false);
