// The face the windows of the client and of the plug-in are drawn in. The windows were designed
// in Tahoma; where the system has no Tahoma, the metric-compatible Tahoma of Wine's font
// package (Debian's fonts-wine, outside fontconfig's folders) is taken into the program, and
// DejaVu Sans is the last resort, so texts keep the widths the layouts were made for.
#pragma once

#include <QFont>

// The window font at `pixelHeight` pixels (a form font of height -11 is WindowFont(11)).
QFont WindowFont(int pixelHeight, bool bold = false, bool italic = false);
