// The workstation's keyboard layout as the remote desktop needs it: the server reads the keys by
// position (scancodes) and turns them into characters with the layout the client announces, so
// the announcement must name the layout the user types on. The desktop's layout comes from X11's
// keyboard extension (the active group's layout and variant, as `setxkbmap -query` names them)
// or, without X, from the environment, the system's keyboard file and the locale; a table turns
// it into the Windows layout id ("tr" is 0x041F Turkish Q, "tr" with "f" is 0x0001041F Turkish F).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace krv {

// An XKB layout with its variant; an empty variant is the layout's basic form.
struct XkbLayout {
    QString layout;
    QString variant;
    bool operator==(const XkbLayout&) const = default;
};

// The Windows keyboard layout id for an XKB layout; a variant the table does not list counts as
// the basic form. 0 when the layout is not in the table.
std::uint32_t WindowsLayoutId(const XkbLayout& layout);

// Group `group` of comma-separated layout and variant lists ("us,tr" and ",f", 1: "tr" "f").
std::optional<XkbLayout> PickLayoutGroup(const QString& layouts, const QString& variants,
                                         int group);

// The keyboard of the X display named by DISPLAY: its rules names and its active group.
std::optional<XkbLayout> LayoutFromX11();
// XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT, the first group.
std::optional<XkbLayout> LayoutFromEnvironment();
// XKBLAYOUT and XKBVARIANT of a keyboard file in the form of /etc/default/keyboard.
std::optional<XkbLayout> LayoutFromKeyboardFile(const QString& file);
// The usual layout of a locale name such as "tr_TR.UTF-8" or "de_CH".
std::optional<XkbLayout> LayoutFromLocale(const QString& locale);

// The desktop's layout id: the first of X11, the environment, /etc/default/keyboard and the
// locale (LC_ALL, LC_CTYPE, LANG) that names a layout the table knows; US English otherwise.
std::uint32_t DesktopKeyboardLayout();

} // namespace krv
