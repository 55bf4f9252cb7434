// Display modes of the monitors of an X server, read and changed through XRandR.
#pragma once

namespace krv {

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

// The current mode of a monitor (a connected output, numbered from 0 in the server's order).
// False when there is no X server, no such monitor or no mode on it.
bool ReadDisplayMode(int monitor, DisplayMode* mode);

// Switches a monitor to a mode of the given size for this session only. The colour depth is
// that of the server's root window and cannot be changed: a request for more fails. First
// checks that such a mode exists; false, with nothing changed, when it does not, when the
// monitor does not exist or when the server refuses.
bool ChangeDisplayMode(int monitor, int width, int height, int bitsPerPixel);

} // namespace krv
