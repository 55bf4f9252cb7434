/*
 * Turns Qt key, button and wheel events into RdpInput records carrying FreeRDP flags. A key is
 * looked up first by its native position, then by its Qt key, and goes as Unicode text when
 * neither gives a scancode. RdpKeyboard remembers the scancode sent with each press, so that the
 * release, or ReleaseAll, names the same one. Pointer events copy the position from a caller's
 * record and replace its kind and flags; RdpWheel carries the part of a turn below a notch over to
 * the next event.
 */
#include "platform/rdp/rdpinput.h"

#include <QKeyEvent>
#include <QString>

#include <freerdp/input.h>
#include <freerdp/scancode.h>
#include <linux/input-event-codes.h>

namespace krv {

namespace {

// The scancode holds the key's code in its low byte and 0x100 for an extended key; scancodeInput
// splits the two.
struct CodeScancode {
    std::uint32_t code;
    std::uint16_t scancode;
};

// Linux input codes whose scancodes are not the codes themselves.
constexpr CodeScancode kOtherKeys[] = {
    {KEY_RO, RDP_SCANCODE_ABNT_C1},         {KEY_KPENTER, RDP_SCANCODE_RETURN_KP},
    {KEY_RIGHTCTRL, RDP_SCANCODE_RCONTROL}, {KEY_KPSLASH, RDP_SCANCODE_DIVIDE},
    {KEY_SYSRQ, RDP_SCANCODE_PRINTSCREEN},  {KEY_RIGHTALT, RDP_SCANCODE_RMENU},
    {KEY_HOME, RDP_SCANCODE_HOME},          {KEY_UP, RDP_SCANCODE_UP},
    {KEY_PAGEUP, RDP_SCANCODE_PRIOR},       {KEY_LEFT, RDP_SCANCODE_LEFT},
    {KEY_RIGHT, RDP_SCANCODE_RIGHT},        {KEY_END, RDP_SCANCODE_END},
    {KEY_DOWN, RDP_SCANCODE_DOWN},          {KEY_PAGEDOWN, RDP_SCANCODE_NEXT},
    {KEY_INSERT, RDP_SCANCODE_INSERT},      {KEY_DELETE, RDP_SCANCODE_DELETE},
    {KEY_KPCOMMA, RDP_SCANCODE_ABNT_C2},    {KEY_YEN, RDP_SCANCODE_BACKSLASH_JP},
    {KEY_LEFTMETA, RDP_SCANCODE_LWIN},      {KEY_RIGHTMETA, RDP_SCANCODE_RWIN},
    {KEY_COMPOSE, RDP_SCANCODE_APPS},
};

struct QtKeyScancode {
    int key;
    std::uint16_t scancode;
};

// Keys that are not text, for events that carry no position.
constexpr QtKeyScancode kQtKeys[] = {
    {Qt::Key_Escape, RDP_SCANCODE_ESCAPE},
    {Qt::Key_Backspace, RDP_SCANCODE_BACKSPACE},
    {Qt::Key_Tab, RDP_SCANCODE_TAB},
    {Qt::Key_Backtab, RDP_SCANCODE_TAB},
    {Qt::Key_Return, RDP_SCANCODE_RETURN},
    {Qt::Key_Enter, RDP_SCANCODE_RETURN_KP},
    {Qt::Key_Control, RDP_SCANCODE_LCONTROL},
    {Qt::Key_Shift, RDP_SCANCODE_LSHIFT},
    {Qt::Key_Alt, RDP_SCANCODE_LMENU},
    {Qt::Key_AltGr, RDP_SCANCODE_RMENU},
    {Qt::Key_Space, RDP_SCANCODE_SPACE},
    {Qt::Key_CapsLock, RDP_SCANCODE_CAPSLOCK},
    {Qt::Key_F1, RDP_SCANCODE_F1},
    {Qt::Key_F2, RDP_SCANCODE_F2},
    {Qt::Key_F3, RDP_SCANCODE_F3},
    {Qt::Key_F4, RDP_SCANCODE_F4},
    {Qt::Key_F5, RDP_SCANCODE_F5},
    {Qt::Key_F6, RDP_SCANCODE_F6},
    {Qt::Key_F7, RDP_SCANCODE_F7},
    {Qt::Key_F8, RDP_SCANCODE_F8},
    {Qt::Key_F9, RDP_SCANCODE_F9},
    {Qt::Key_F10, RDP_SCANCODE_F10},
    {Qt::Key_F11, RDP_SCANCODE_F11},
    {Qt::Key_F12, RDP_SCANCODE_F12},
    {Qt::Key_Home, RDP_SCANCODE_HOME},
    {Qt::Key_Up, RDP_SCANCODE_UP},
    {Qt::Key_PageUp, RDP_SCANCODE_PRIOR},
    {Qt::Key_Left, RDP_SCANCODE_LEFT},
    {Qt::Key_Right, RDP_SCANCODE_RIGHT},
    {Qt::Key_End, RDP_SCANCODE_END},
    {Qt::Key_Down, RDP_SCANCODE_DOWN},
    {Qt::Key_PageDown, RDP_SCANCODE_NEXT},
    {Qt::Key_Insert, RDP_SCANCODE_INSERT},
    {Qt::Key_Delete, RDP_SCANCODE_DELETE},
    {Qt::Key_Meta, RDP_SCANCODE_LWIN},
    {Qt::Key_Menu, RDP_SCANCODE_APPS},
};

// Letters and digits at their US places, for shortcuts without a position.
constexpr std::uint16_t kLetterScancodes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Indexed by the digit itself, so 0 comes first although its key stands after 9: index 0 gives
// 0x0B, index 9 gives 0x0A.
constexpr std::uint16_t kDigitScancodes[10] = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                               0x06, 0x07, 0x08, 0x09, 0x0A};

// Letters and digits are matched only for a shortcut; otherwise they return 0, which makes
// KeyEvent send their text. Ctrl+C without a position gives index 2, scancode 0x2E.
std::uint16_t scancodeFromQtKey(int key, bool shortcut) {
    for (const QtKeyScancode& entry : kQtKeys) {
        if (entry.key == key)
            return entry.scancode;
    }
    if (shortcut && key >= Qt::Key_A && key <= Qt::Key_Z)
        return kLetterScancodes[key - Qt::Key_A];
    if (shortcut && key >= Qt::Key_0 && key <= Qt::Key_9)
        return kDigitScancodes[key - Qt::Key_0];
    return 0;
}

// The extended mark moves from the scancode into the flags, and the code keeps the low byte. The
// keypad's Enter, 0x11C, becomes code 0x1C with KBD_FLAGS_EXTENDED.
RdpInput scancodeInput(std::uint16_t scancode, bool down) {
    RdpInput input;
    input.kind = RdpInput::Kind::Scancode;
    input.flags = static_cast<std::uint16_t>((down ? KBD_FLAGS_DOWN : KBD_FLAGS_RELEASE) |
                                             (scancode & KBD_FLAGS_EXTENDED));
    input.code = RDP_SCANCODE_CODE(scancode);
    return input;
}

// A key held by position, or by its Qt key when the event has no position.
constexpr std::uint64_t kByQtKey = std::uint64_t(1) << 32;

} // namespace

// Keycodes below 8 would wrap around in the unsigned subtraction, so they are turned away first.
// Keycode 38 is input code 30, which is scancode 0x1E directly; keycode 110 is KEY_HOME (102),
// outside both direct ranges, and comes from the table.
std::uint16_t ScancodeFromXkbKeycode(std::uint32_t keycode) {
    if (keycode < 8)
        return 0;
    const std::uint32_t code = keycode - 8;
    // The main block, the keypad and the function keys: the code is the scancode.
    if ((code >= KEY_ESC && code <= KEY_KPDOT) || (code >= KEY_102ND && code <= KEY_F12))
        return static_cast<std::uint16_t>(code);
    for (const CodeScancode& entry : kOtherKeys) {
        if (entry.code == code)
            return entry.scancode;
    }
    return 0;
}

std::vector<RdpInput> RdpKeyboard::KeyEvent(const QKeyEvent& event, bool down) {
    // A held key repeats as further presses, not as release and press.
    if (!down && event.isAutoRepeat())
        return {};
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool shortcut = modifiers & (Qt::ControlModifier | Qt::AltModifier);
    std::uint16_t scancode = ScancodeFromXkbKeycode(event.nativeScanCode());
    std::uint64_t key = event.nativeScanCode();
    if (!scancode) {
        const QString text = event.text();
        // With Ctrl or Alt held, even printable text counts as a key, because the server needs a
        // scancode to combine with the modifier.
        const bool printable = !text.isEmpty() && text.at(0).isPrint() && !shortcut;
        scancode = printable ? 0 : scancodeFromQtKey(event.key(), shortcut);
        // The bit above the low 32 keeps Qt keys apart from native scan codes in held_, whose keys
        // are otherwise 32-bit values.
        key = kByQtKey | static_cast<std::uint32_t>(event.key());
        if (!scancode) {
            std::vector<RdpInput> units;
            // One event goes out for each UTF-16 unit, so a character outside the basic plane
            // takes two. An event with no text yields nothing.
            for (QChar unit : text) {
                RdpInput input;
                input.kind = RdpInput::Kind::Unicode;
                input.flags = down ? 0 : KBD_FLAGS_RELEASE;
                input.code = unit.unicode();
                units.push_back(input);
            }
            return units;
        }
    }
    if (down) {
        // Only the extended End matches; the keypad's 1/End key has the same low byte without the
        // 0x100 mark.
        if (scancode == RDP_SCANCODE_END && (modifiers & Qt::ControlModifier) &&
            (modifiers & Qt::AltModifier))
            scancode = RDP_SCANCODE_DELETE;
        // Stored after the End substitution: if Ctrl is let go before End, the release still names
        // Delete, the key the server saw go down.
        held_[key] = scancode;
        return {scancodeInput(scancode, true)};
    }
    // The release goes to what the press sent; a key pressed before the control had the
    // keyboard was never down on the server.
    const auto found = held_.find(key);
    if (found == held_.end())
        return {};
    scancode = found->second;
    held_.erase(found);
    return {scancodeInput(scancode, false)};
}

std::vector<RdpInput> RdpKeyboard::ReleaseAll() {
    std::vector<RdpInput> releases;
    for (const auto& [key, scancode] : held_)
        releases.push_back(scancodeInput(scancode, false));
    // Once cleared, a late release of one of these keys finds no entry and sends nothing, so the
    // server doesn't get it twice.
    held_.clear();
    return releases;
}

// Only the position of `at` survives; kind and flags are set here. A release carries the button's
// flag without the down flag.
std::optional<RdpInput> MouseButtonInput(const RdpInput& at, Qt::MouseButton button, bool down) {
    RdpInput input = at;
    input.kind = RdpInput::Kind::Mouse;
    switch (button) {
    case Qt::LeftButton:
        input.flags = PTR_FLAGS_BUTTON1;
        break;
    case Qt::RightButton:
        input.flags = PTR_FLAGS_BUTTON2;
        break;
    case Qt::MiddleButton:
        input.flags = PTR_FLAGS_BUTTON3;
        break;
    case Qt::BackButton:
        input.kind = RdpInput::Kind::ExtendedMouse;
        input.flags = PTR_XFLAGS_BUTTON1;
        break;
    case Qt::ForwardButton:
        input.kind = RdpInput::Kind::ExtendedMouse;
        input.flags = PTR_XFLAGS_BUTTON2;
        break;
    default:
        return std::nullopt;
    }
    // Relies on the switch having set the kind, since the back and forward buttons use the
    // extended event's own down flag.
    if (down)
        input.flags |= input.kind == RdpInput::Kind::Mouse ? PTR_FLAGS_DOWN : PTR_XFLAGS_DOWN;
    return input;
}

std::vector<RdpInput> RdpWheel::Turn(const RdpInput& at, QPoint angleDelta) {
    // Turning the other way starts counting again.
    auto add = [](int& sum, int delta) { sum = (sum < 0) != (delta < 0) ? delta : sum + delta; };
    // An axis that did not move must skip add: with -50 gathered, a delta of 0 would look like a
    // change of direction and wipe the sum.
    if (angleDelta.y())
        add(vertical_, angleDelta.y());
    // Qt counts a turn to the left as positive, the protocol a turn to the right.
    if (angleDelta.x())
        add(horizontal_, -angleDelta.x());
    std::vector<RdpInput> turns;
    auto emitNotches = [&](int& sum, std::uint16_t axis) {
        // Takes whole notches off the sum and leaves the rest, with its sign, for the next call:
        // 50 three times makes 150, one event and 30 left; -300 makes two events and leaves -60.
        for (; sum >= kNotch || sum <= -kNotch; sum -= sum > 0 ? kNotch : -kNotch) {
            RdpInput input = at;
            input.kind = RdpInput::Kind::Mouse;
            // A backward turn is sent in two's complement: the low byte is 0x100 - 120 = 0x88, and
            // PTR_FLAGS_WHEEL_NEGATIVE is the sign bit above it.
            input.flags = static_cast<std::uint16_t>(
                axis | (sum > 0 ? kNotch : PTR_FLAGS_WHEEL_NEGATIVE | (0x100 - kNotch)));
            turns.push_back(input);
        }
    };
    emitNotches(vertical_, PTR_FLAGS_WHEEL);
    emitNotches(horizontal_, PTR_FLAGS_HWHEEL);
    return turns;
}

} // namespace krv
