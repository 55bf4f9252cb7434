// What an X server shows, seen from outside the program that shows it: the mapped top-level
// windows with their titles and kinds, and a picture of one. Tests of programs they start
// (an installed client) look for their windows this way. Link X11.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <optional>

namespace krvtest {

// Asks an X server over its own connection which titled windows are on screen and copies a
// window's pixels into a QImage. A listing walks the root's direct children, reads each one's
// title and type from its properties and returns plain records; the id in a record is what a later
// grab takes. Nothing is cached between calls, so a caller waiting for a window to appear has to
// ask again. If the connection failed, listings come back empty and grabs null.
struct X11Window {
    unsigned long id = 0;
    QString title;
    bool normal = false; // a main window (_NET_WM_WINDOW_TYPE_NORMAL), not a dialog
    int width = 0;
    int height = 0;
};

class X11Display {
public:
    explicit X11Display(const QString& name)
        : display_(XOpenDisplay(name.toLatin1().constData())) {}
    ~X11Display() {
        if (display_)
            XCloseDisplay(display_);
    }
    // A copy would share the connection, and both destructors would close it.
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    bool ok() const { return display_ != nullptr; }
    unsigned long Root() const { return display_ ? DefaultRootWindow(display_) : 0; }

    // The mapped windows below the root that carry a title (a program's top-level windows;
    // without a window manager they are the root's own children).
    QList<X11Window> TopLevelWindows() {
        QList<X11Window> found;
        if (!display_)
            return found;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // IsViewable means the window and its ancestors are mapped. A child whose attributes
            // can't be read is passed over, and the listing goes on.
            if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            X11Window window;
            window.id = children[i];
            window.title = title(children[i]);
            window.normal = isNormal(children[i]);
            window.width = attributes.width;
            window.height = attributes.height;
            if (!window.title.isEmpty())
                found << window;
        }
        if (children)
            XFree(children);
        return found;
    }

    // The title must match exactly. XQueryTree lists children from the bottom of the stack up, so
    // of several matches the lowest one is returned.
    std::optional<X11Window> FindMainWindow(const QString& title) {
        for (const X11Window& window : TopLevelWindows())
            if (window.normal && window.title == title)
                return window;
        return std::nullopt;
    }

    // The window's picture as the server holds it.
    QImage Grab(unsigned long window) {
        XWindowAttributes attributes;
        if (!display_ || !XGetWindowAttributes(display_, window, &attributes))
            return {};
        // X answers with a BadMatch error unless the window is viewable and lies wholly on the
        // screen.
        XImage* image = XGetImage(display_, window, 0, 0, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap);
        if (!image)
            return {};
        QImage picture(attributes.width, attributes.height, QImage::Format_RGB32);
        // Format_RGB32 expects the top byte to be 0xFF, so a pixel 0x00336699 is stored as
        // 0xFF336699.
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
        XDestroyImage(image);
        return picture;
    }

private:
    QString title(Window window) {
        // The UTF-8 title comes first; WM_NAME is read only when that one is missing or empty.
        QString text = property(window, "_NET_WM_NAME", "UTF8_STRING");
        if (text.isEmpty())
            text = property(window, "WM_NAME", "STRING");
        return text;
    }

    QString property(Window window, const char* name, const char* type) {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        QString text;
        // The length counts 32-bit units, so 1024 reads at most 4096 bytes of a text. A property
        // of another type yields no items, which leaves the text empty.
        if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False,
                               XInternAtom(display_, type, False), &actual, &format, &items, &after,
                               &data) == Success &&
            data && format == 8)
            text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(items));
        if (data)
            XFree(data);
        return text;
    }

    // Only the first type listed is compared, and a window without the property counts as not
    // normal.
    bool isNormal(Window window) {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom normal = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_NORMAL", False);
        bool found = false;
        // Xlib hands format 32 items over as an array of longs, even where a long has 64 bits,
        // which is why the data can be read as Atom.
        if (XGetWindowProperty(display_, window,
                               XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), 0, 16, False,
                               XA_ATOM, &actual, &format, &items, &after, &data) == Success &&
            data && format == 32 && items > 0)
            found = reinterpret_cast<Atom*>(data)[0] == normal;
        if (data)
            XFree(data);
        return found;
    }

    Display* display_ = nullptr;
};

} // namespace krvtest
