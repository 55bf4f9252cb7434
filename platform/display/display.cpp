/*
 * Each call opens its own connection to the X server, lists the connected outputs that a CRTC
 * drives, reads or switches one mode and closes the connection again. Nothing is kept between
 * calls: a monitor number is an index into a list built afresh, so it can mean another output once
 * one is plugged in or switched off. The constructor stops at the first step that fails, which
 * leaves usable() false, and both functions test that before they use the session.
 */
#include "platform/display/display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <cstdlib>
#include <memory>
#include <vector>

namespace krv {

namespace {

// One connection to the X server with the screen resources and the connected outputs.
struct RandrSession {
    Display* display = nullptr;
    Window root = 0;
    XRRScreenResources* resources = nullptr;
    std::vector<RROutput> outputs;

    RandrSession() {
        if (!std::getenv("DISPLAY"))
            return;
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        int eventBase = 0, errorBase = 0;
        if (!XRRQueryExtension(display, &eventBase, &errorBase))
            return;
        root = DefaultRootWindow(display);
        // Returns what the server already knows without probing the hardware, so the call is
        // quick.
        resources = XRRGetScreenResourcesCurrent(display, root);
        if (!resources)
            return;
        for (int i = 0; i < resources->noutput; ++i) {
            XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
            // A connected output that is switched off has no CRTC and takes no number: with the
            // first on, the second off and the third on, monitor 1 is the third.
            if (info && info->connection == RR_Connected && info->crtc)
                outputs.push_back(resources->outputs[i]);
            if (info)
                XRRFreeOutputInfo(info);
        }
    }
    ~RandrSession() {
        if (resources)
            XRRFreeScreenResources(resources);
        if (display)
            XCloseDisplay(display);
    }
    // A copy would free the resources and close the connection a second time.
    RandrSession(const RandrSession&) = delete;
    RandrSession& operator=(const RandrSession&) = delete;

    bool usable() const { return resources != nullptr; }

    int bitsPerPixel() const {
        // A depth of 24 is stored in 32-bit pixels, which is what a display mode counts.
        const int depth = DefaultDepth(display, DefaultScreen(display));
        return depth == 24 ? 32 : depth;
    }

    // The result points into the session's resources and must not outlive them.
    const XRRModeInfo* modeInfo(RRMode id) const {
        for (int i = 0; i < resources->nmode; ++i)
            if (resources->modes[i].id == id)
                return &resources->modes[i];
        return nullptr;
    }
};

} // namespace

bool ReadDisplayMode(int monitor, DisplayMode* mode) {
    RandrSession s;
    if (!s.usable() || monitor < 0 || monitor >= static_cast<int>(s.outputs.size()))
        return false;
    XRROutputInfo* output = XRRGetOutputInfo(s.display, s.resources, s.outputs[monitor]);
    XRRCrtcInfo* crtc = output ? XRRGetCrtcInfo(s.display, s.resources, output->crtc) : nullptr;
    bool ok = false;
    // A CRTC can be without a mode; the caller's struct is then left untouched.
    if (crtc && crtc->mode) {
        mode->width = static_cast<int>(crtc->width);
        mode->height = static_cast<int>(crtc->height);
        mode->bitsPerPixel = s.bitsPerPixel();
        ok = true;
    }
    if (crtc)
        XRRFreeCrtcInfo(crtc);
    if (output)
        XRRFreeOutputInfo(output);
    return ok;
}

bool ChangeDisplayMode(int monitor, int width, int height, int bitsPerPixel) {
    RandrSession s;
    if (!s.usable() || monitor < 0 || monitor >= static_cast<int>(s.outputs.size()))
        return false;
    // Only more than the screen has is refused: asking for 16 on a 32-bit screen passes, and the
    // depth stays 32.
    if (bitsPerPixel > s.bitsPerPixel())
        return false;
    XRROutputInfo* output = XRRGetOutputInfo(s.display, s.resources, s.outputs[monitor]);
    if (!output)
        return false;
    RRMode chosen = 0;
    // The first mode of the right size wins; refresh rates are not compared.
    for (int i = 0; i < output->nmode && !chosen; ++i) {
        const XRRModeInfo* info = s.modeInfo(output->modes[i]);
        if (info && static_cast<int>(info->width) == width &&
            static_cast<int>(info->height) == height)
            chosen = info->id;
    }
    bool ok = false;
    if (chosen) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(s.display, s.resources, output->crtc);
        if (crtc) {
            RROutput out = s.outputs[monitor];
            // Position and rotation are handed back as they were read, so the monitor keeps its
            // place.
            ok = XRRSetCrtcConfig(s.display, s.resources, output->crtc, CurrentTime, crtc->x,
                                  crtc->y, chosen, crtc->rotation, &out, 1) == RRSetConfigSuccess;
            XRRFreeCrtcInfo(crtc);
        }
    }
    XRRFreeOutputInfo(output);
    XSync(s.display, False);
    return ok;
}

} // namespace krv
