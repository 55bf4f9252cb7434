// The click through XTest, apart from the rest: Xlib's macros (None, Bool, Status...) would
// clash with Qt's names.
#include "tests/e2e/desktopuser.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace krvtest {

bool DesktopUser::ClickHere() {
    ::Display* x = XOpenDisplay(display_.toLocal8Bit().constData());
    if (!x)
        return false;
    const bool done = XTestFakeButtonEvent(x, 1, True, CurrentTime) &&
                      XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XSync(x, False);
    XCloseDisplay(x);
    return done;
}

} // namespace krvtest
