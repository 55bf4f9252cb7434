// The control's input without a server: the keyboard layout table and where the desktop's layout
// is read from, keys by position and without one, mouse buttons and the wheel.
#include "platform/rdp/keyboardlayout.h"
#include "platform/rdp/rdpinput.h"

#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextStream>
#include <freerdp/input.h>
#include <gtest/gtest.h>

using namespace krv;

namespace {

TEST(KeyboardLayout, XkbLayoutsBecomeWindowsLayoutIds) {
    struct Case {
        const char* layout;
        const char* variant;
        std::uint32_t id;
    } cases[] = {
        {"tr", "", 0x0000041F},
        {"tr", "f", 0x0001041F},
        {"TR", " F ", 0x0001041F},
        {"tr", "alt", 0x0000041F}, // a variant the table lacks
        {"us", "", 0x00000409},
        {"us", "intl", 0x00020409},
        {"de", "", 0x00000407},
        {"de", "nodeadkeys", 0x00000407},
        {"gb", "", 0x00000809},
        {"ch", "fr", 0x0000100C},
        {"gr", "", 0x00000408},
        {"mk", "", 0x0000042F},
        {"al", "", 0x0000041C},
        {"bg", "phonetic", 0x00040402},
        {"xx", "", 0},
        {"", "f", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + "(" + c.variant + ")");
        EXPECT_EQ(WindowsLayoutId({QString::fromLatin1(c.layout), QString::fromLatin1(c.variant)}),
                  c.id);
    }
}

TEST(KeyboardLayout, TheActiveGroupIsPicked) {
    using L = std::optional<XkbLayout>;
    EXPECT_EQ(PickLayoutGroup("us,tr", ",f", 1), (L{{"tr", "f"}}));
    EXPECT_EQ(PickLayoutGroup("us,tr", ",f", 0), (L{{"us", ""}}));
    EXPECT_EQ(PickLayoutGroup("us,tr", "", 1), (L{{"tr", ""}}));
    EXPECT_EQ(PickLayoutGroup("tr", "f", 0), (L{{"tr", "f"}}));
    EXPECT_EQ(PickLayoutGroup("us,tr", ",f", 2), std::nullopt);
    EXPECT_EQ(PickLayoutGroup("us", "", -1), std::nullopt);
    EXPECT_EQ(PickLayoutGroup("", "", 0), std::nullopt);
}

TEST(KeyboardLayout, LocalesAndTheKeyboardFileNameALayout) {
    using L = std::optional<XkbLayout>;
    EXPECT_EQ(LayoutFromLocale("tr_TR.UTF-8"), (L{{"tr", ""}}));
    EXPECT_EQ(LayoutFromLocale("de_CH.UTF-8"), (L{{"ch", ""}}));
    EXPECT_EQ(LayoutFromLocale("de_DE"), (L{{"de", ""}}));
    EXPECT_EQ(LayoutFromLocale("fr_CH.UTF-8@euro"), (L{{"ch", "fr"}}));
    EXPECT_EQ(LayoutFromLocale("en_GB.UTF-8"), (L{{"gb", ""}}));
    EXPECT_EQ(LayoutFromLocale("en_US.UTF-8"), (L{{"us", ""}}));
    EXPECT_EQ(LayoutFromLocale("el_GR.UTF-8"), (L{{"gr", ""}}));
    EXPECT_EQ(LayoutFromLocale("sq_AL.UTF-8"), (L{{"al", ""}}));
    EXPECT_EQ(LayoutFromLocale("C.UTF-8"), std::nullopt);
    EXPECT_EQ(LayoutFromLocale("POSIX"), std::nullopt);

    QTemporaryDir dir;
    QFile file(dir.filePath("keyboard"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QTextStream(&file) << "# KEYBOARD CONFIGURATION FILE\nXKBMODEL=\"pc105\"\n"
                       << "XKBLAYOUT=\"tr,us\"\nXKBVARIANT=\"f,\"\nXKBOPTIONS=\"\"\n";
    file.close();
    EXPECT_EQ(LayoutFromKeyboardFile(file.fileName()), (L{{"tr", "f"}}));
    EXPECT_EQ(LayoutFromKeyboardFile(dir.filePath("missing")), std::nullopt);
}

// Without X the environment speaks first; nothing known at all is US English.
TEST(KeyboardLayout, WithoutXTheEnvironmentNamesTheLayout) {
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    qputenv("XKB_DEFAULT_LAYOUT", "tr");
    qputenv("XKB_DEFAULT_VARIANT", "f");
    EXPECT_EQ(DesktopKeyboardLayout(), 0x0001041Fu);
    qputenv("XKB_DEFAULT_LAYOUT", "de,us");
    qunsetenv("XKB_DEFAULT_VARIANT");
    EXPECT_EQ(DesktopKeyboardLayout(), 0x00000407u);
    qunsetenv("XKB_DEFAULT_LAYOUT");
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

// Keys as X11 reports them: the XKB keycode is the Linux input code plus 8.
TEST(RdpKeys, XkbKeycodesBecomeScancodes) {
    struct Case {
        std::uint32_t keycode;
        std::uint16_t scancode;
    } cases[] = {
        {9, 0x01},    // Escape
        {24, 0x10},   // the key right of Tab (Q on US, F on Turkish F)
        {34, 0x1A},   // the key right of P (ğ on Turkish Q)
        {48, 0x28},   // the key left of Return on the home row (i on Turkish Q)
        {50, 0x2A},   // left Shift
        {94, 0x56},   // the extra key left of Z on ISO keyboards
        {96, 0x58},   // F12
        {104, 0x11C}, // keypad Enter
        {105, 0x11D}, // right Ctrl
        {108, 0x138}, // right Alt, AltGr
        {110, 0x147}, // Home
        {115, 0x14F}, // End
        {119, 0x153}, // Delete
        {133, 0x15B}, // left Windows key
        {135, 0x15D}, // menu key
        {0, 0},       {7, 0}, {255, 0}, {92, 0}, // none, below the range, unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keycode);
        EXPECT_EQ(ScancodeFromXkbKeycode(c.keycode), c.scancode);
    }
}

QKeyEvent key(bool down, int qtKey, quint32 keycode, Qt::KeyboardModifiers modifiers = {},
              const QString& text = {}, bool autoRepeat = false) {
    return QKeyEvent(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, modifiers, keycode, 0, 0,
                     text, autoRepeat);
}

RdpInput scancode(std::uint16_t flags, std::uint16_t code) {
    return {RdpInput::Kind::Scancode, flags, code, 0, 0};
}

using Inputs = std::vector<RdpInput>;

TEST(RdpKeys, KeysWithAPositionGoByPosition) {
    RdpKeyboard keyboard;
    // ğ on Turkish Q (Qt names such keys by their capital letter): its position, not its text.
    EXPECT_EQ(keyboard.KeyEvent(key(true, 0x011E, 34, {}, "ğ"), true),
              Inputs{scancode(KBD_FLAGS_DOWN, 0x1A)});
    EXPECT_EQ(keyboard.KeyEvent(key(false, 0x011E, 34, {}, "ğ"), false),
              Inputs{scancode(KBD_FLAGS_RELEASE, 0x1A)});
    // AltGr is the right Alt key, extended.
    EXPECT_EQ(keyboard.KeyEvent(key(true, Qt::Key_AltGr, 108), true),
              Inputs{scancode(KBD_FLAGS_DOWN | KBD_FLAGS_EXTENDED, 0x38)});
    EXPECT_EQ(keyboard.KeyEvent(key(false, Qt::Key_AltGr, 108), false),
              Inputs{scancode(KBD_FLAGS_RELEASE | KBD_FLAGS_EXTENDED, 0x38)});
    // A held key repeats as presses; the repeat's release is not sent.
    EXPECT_EQ(keyboard.KeyEvent(key(true, Qt::Key_A, 38, {}, "a"), true),
              Inputs{scancode(KBD_FLAGS_DOWN, 0x1E)});
    EXPECT_TRUE(keyboard.KeyEvent(key(false, Qt::Key_A, 38, {}, "a", true), false).empty());
    EXPECT_EQ(keyboard.KeyEvent(key(true, Qt::Key_A, 38, {}, "a", true), true),
              Inputs{scancode(KBD_FLAGS_DOWN, 0x1E)});
    EXPECT_EQ(keyboard.KeyEvent(key(false, Qt::Key_A, 38, {}, "a"), false),
              Inputs{scancode(KBD_FLAGS_RELEASE, 0x1E)});
    // A key that went down before the control had the keyboard was never down on the server.
    EXPECT_TRUE(keyboard.KeyEvent(key(false, Qt::Key_Alt, 64), false).empty());
}

TEST(RdpKeys, CtrlAltEndIsCtrlAltDelete) {
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    const RdpInput deleteDown = scancode(KBD_FLAGS_DOWN | KBD_FLAGS_EXTENDED, 0x53);
    const RdpInput deleteUp = scancode(KBD_FLAGS_RELEASE | KBD_FLAGS_EXTENDED, 0x53);
    for (quint32 keycode : {115u, 0u}) { // by position, and a key event without one
        SCOPED_TRACE(keycode);
        RdpKeyboard keyboard;
        EXPECT_EQ(keyboard.KeyEvent(key(true, Qt::Key_End, keycode, ctrlAlt), true),
                  Inputs{deleteDown});
        // Ctrl and Alt may go up first: the release still belongs to Delete.
        EXPECT_EQ(keyboard.KeyEvent(key(false, Qt::Key_End, keycode), false), Inputs{deleteUp});
        // End alone, or with Ctrl only, stays End.
        EXPECT_EQ(keyboard.KeyEvent(key(true, Qt::Key_End, keycode, Qt::ControlModifier), true),
                  Inputs{scancode(KBD_FLAGS_DOWN | KBD_FLAGS_EXTENDED, 0x4F)});
    }
}

TEST(RdpKeys, KeysWithoutAPosition) {
    RdpKeyboard keyboard;
    // Text goes as Unicode.
    EXPECT_EQ(keyboard.KeyEvent(key(true, 0x015E, 0, {}, "ş"), true),
              (Inputs{{RdpInput::Kind::Unicode, 0, 0x015F, 0, 0}}));
    EXPECT_EQ(keyboard.KeyEvent(key(false, 0x015E, 0, {}, "ş"), false),
              (Inputs{{RdpInput::Kind::Unicode, KBD_FLAGS_RELEASE, 0x015F, 0, 0}}));
    // Keys that are not text, and shortcut letters at their US places.
    EXPECT_EQ(keyboard.KeyEvent(key(true, Qt::Key_F5, 0), true),
              Inputs{scancode(KBD_FLAGS_DOWN, 0x3F)});
    EXPECT_EQ(keyboard.KeyEvent(key(true, Qt::Key_C, 0, Qt::ControlModifier, "\x03"), true),
              Inputs{scancode(KBD_FLAGS_DOWN, 0x2E)});
    EXPECT_EQ(keyboard.KeyEvent(key(true, Qt::Key_AltGr, 0), true),
              Inputs{scancode(KBD_FLAGS_DOWN | KBD_FLAGS_EXTENDED, 0x38)});
}

TEST(RdpKeys, LosingTheKeyboardReleasesTheKeysStillDown) {
    RdpKeyboard keyboard;
    keyboard.KeyEvent(key(true, Qt::Key_Shift, 50), true);
    keyboard.KeyEvent(key(true, Qt::Key_AltGr, 108), true);
    keyboard.KeyEvent(key(true, Qt::Key_Q, 24, {}, "q"), true);
    keyboard.KeyEvent(key(false, Qt::Key_Q, 24, {}, "q"), false);
    Inputs released = keyboard.ReleaseAll();
    EXPECT_EQ(released, (Inputs{scancode(KBD_FLAGS_RELEASE, 0x2A),
                                scancode(KBD_FLAGS_RELEASE | KBD_FLAGS_EXTENDED, 0x38)}));
    EXPECT_TRUE(keyboard.ReleaseAll().empty());
    EXPECT_TRUE(keyboard.KeyEvent(key(false, Qt::Key_Shift, 50), false).empty());
}

TEST(RdpMouse, ButtonsHaveTheirFlags) {
    RdpInput at;
    at.x = 10;
    at.y = 20;
    struct Case {
        Qt::MouseButton button;
        bool down;
        RdpInput::Kind kind;
        std::uint16_t flags;
    } cases[] = {
        {Qt::LeftButton, true, RdpInput::Kind::Mouse, PTR_FLAGS_BUTTON1 | PTR_FLAGS_DOWN},
        {Qt::LeftButton, false, RdpInput::Kind::Mouse, PTR_FLAGS_BUTTON1},
        {Qt::RightButton, true, RdpInput::Kind::Mouse, PTR_FLAGS_BUTTON2 | PTR_FLAGS_DOWN},
        {Qt::MiddleButton, false, RdpInput::Kind::Mouse, PTR_FLAGS_BUTTON3},
        {Qt::BackButton, true, RdpInput::Kind::ExtendedMouse, PTR_XFLAGS_BUTTON1 | PTR_XFLAGS_DOWN},
        {Qt::ForwardButton, false, RdpInput::Kind::ExtendedMouse, PTR_XFLAGS_BUTTON2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(MouseButtonInput(at, c.button, c.down), (RdpInput{c.kind, c.flags, 0, 10, 20}));
    }
    EXPECT_EQ(MouseButtonInput(at, Qt::ExtraButton5, true), std::nullopt);
}

TEST(RdpMouse, TheWheelGoesInWholeNotches) {
    const RdpInput at{RdpInput::Kind::Mouse, 0, 0, 5, 6};
    auto flagsOf = [](const Inputs& inputs) {
        std::vector<std::uint16_t> flags;
        for (const RdpInput& input : inputs) {
            EXPECT_EQ(input.x, 5);
            EXPECT_EQ(input.y, 6);
            flags.push_back(input.flags);
        }
        return flags;
    };
    using Flags = std::vector<std::uint16_t>;
    const std::uint16_t up = PTR_FLAGS_WHEEL | 0x78;
    const std::uint16_t down = PTR_FLAGS_WHEEL | PTR_FLAGS_WHEEL_NEGATIVE | 0x88;
    const std::uint16_t right = PTR_FLAGS_HWHEEL | 0x78;
    const std::uint16_t left = PTR_FLAGS_HWHEEL | PTR_FLAGS_WHEEL_NEGATIVE | 0x88;
    RdpWheel wheel;
    EXPECT_EQ(flagsOf(wheel.Turn(at, {0, 120})), Flags{up});
    EXPECT_EQ(flagsOf(wheel.Turn(at, {0, -360})), (Flags{down, down, down}));
    // A touchpad's small steps add up to a notch.
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(wheel.Turn(at, {0, 16}).empty());
    EXPECT_EQ(flagsOf(wheel.Turn(at, {0, 16})), Flags{up});
    // Turning back drops what was counted the other way.
    EXPECT_TRUE(wheel.Turn(at, {0, 100}).empty());
    EXPECT_TRUE(wheel.Turn(at, {0, -100}).empty());
    EXPECT_EQ(flagsOf(wheel.Turn(at, {0, -20})), Flags{down});
    // Qt counts a turn to the left as positive.
    EXPECT_EQ(flagsOf(wheel.Turn(at, {120, 0})), Flags{left});
    EXPECT_EQ(flagsOf(wheel.Turn(at, {-240, 0})), (Flags{right, right}));
}

} // namespace
