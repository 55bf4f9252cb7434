// How the control's keyboard and mouse events become RDP input.
//
// Keys go by position: the native scan code of a key event (an XKB keycode on X11 and Wayland)
// names the physical key, and the server makes the character with the layout the client
// announced, so "ğ" typed on a Turkish Q keyboard arrives as the scancode of the key that
// carries "ğ" there, and AltGr as the right Alt key. An event without a position (a synthesised
// one) goes as Unicode text, or, for a key that is not text, as the key's usual scancode.
// Ctrl+Alt+End stands for Ctrl+Alt+Del, which the local desktop keeps for itself.
//
// The wheel goes in whole notches, as wheels and servers count them; the fractions of a
// high-resolution wheel or a touchpad are added up until they make one.
#pragma once

#include <QPoint>
#include <Qt>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class QKeyEvent;

namespace krv {

// Keyboard and mouse input, handed to the session thread.
struct RdpInput {
    enum class Kind { Scancode, Unicode, Mouse, ExtendedMouse };
    Kind kind = Kind::Mouse;
    std::uint16_t flags = 0;
    std::uint16_t code = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    bool operator==(const RdpInput&) const = default;
};

// The scancode (set 1; 0x100 marks an extended key) of the key at an XKB keycode, the Linux
// input code plus 8; 0 for a key the server has no scancode for.
std::uint16_t ScancodeFromXkbKeycode(std::uint32_t keycode);

// The keys of one control: what each event sends, and which keys are down on the server.
class RdpKeyboard {
public:
    std::vector<RdpInput> KeyEvent(const QKeyEvent& event, bool down);
    // Releases of the keys still down, for when the control loses the keyboard: a key let go
    // elsewhere must not stay pressed on the server.
    std::vector<RdpInput> ReleaseAll();

private:
    std::map<std::uint64_t, std::uint16_t> held_; // key (position or Qt key) -> scancode sent
};

// The pointer event of a button press or release at `at`'s position; nothing for a button the
// protocol has no flag for.
std::optional<RdpInput> MouseButtonInput(const RdpInput& at, Qt::MouseButton button, bool down);

// Wheel turns at `at`'s position, vertical and horizontal, one event a notch.
class RdpWheel {
public:
    static constexpr int kNotch = 120;
    std::vector<RdpInput> Turn(const RdpInput& at, QPoint angleDelta);

private:
    int vertical_ = 0;
    int horizontal_ = 0;
};

} // namespace krv
