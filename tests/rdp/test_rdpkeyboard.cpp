// The desktop's keyboard as the server sees it, on a private X server whose layout setxkbmap
// sets: the layout the control announces, and the scancodes of the Turkish letters typed on
// Turkish Q and F keyboards, which must be the keys that carry those letters in the server's
// Turkish layouts.
#include "platform/rdp/rdpcontrol.h"
#include "tests/rdp/rdpcontroltest.h"
#include "tests/rdp/rdptestsupport.h"

#include <QKeyEvent>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Names of X11's that Qt uses too.
#undef KeyPress
#undef KeyRelease
#undef None

using krvtest::TestServer;
using krvtest::WaitUntil;

namespace {

class RdpKeyboardTest : public krvtest::RdpControlTest {
protected:
    void SetUp() override {
        RdpControlTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
            GTEST_SKIP() << "Xvfb and setxkbmap are needed";
        ASSERT_TRUE(x.Start());
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << x.Display().toStdString();
    }
    void TearDown() override {
        if (display)
            XCloseDisplay(display);
    }

    // A connection of its own after each change: Xlib keeps the keymap it first read.
    void setLayout(const QString& layout, const QString& variant = QString(), int group = 0) {
        ASSERT_TRUE(x.SetKeyboard({"-layout", layout, "-variant", variant}));
        XCloseDisplay(display);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(group)));
        XSync(display, False);
    }

    // A key event as the desktop delivers it: the X keycode is the native scan code.
    void key(KeyCode keycode, bool down, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_unknown, modifiers,
                        keycode, 0, 0);
        QCoreApplication::sendEvent(control.get(), &event);
    }
    KeyCode keycodeOf(KeySym symbol) { return XKeysymToKeycode(display, symbol); }

    krvtest::XServer x;
    Display* display = nullptr;
    std::unique_ptr<krv::RdpControl> control;
};

TEST_F(RdpKeyboardTest, AnnouncesTheDesktopsLayout) {
    struct Case {
        const char* layout;
        const char* variant;
        int group;
        std::uint32_t chosen; // the control's own setting, 0 for the desktop's
        const char* announced;
    } cases[] = {
        {"tr", "", 0, 0, "0x0000041F"},      // Turkish Q
        {"tr", "f", 0, 0, "0x0001041F"},     // Turkish F
        {"us,tr", ",f", 1, 0, "0x0001041F"}, // the active group counts
        {"us,tr", ",f", 0, 0, "0x00000409"}, //
        {"de", "", 0, 0, "0x00000407"},      // German
        {"de", "", 0, 0x041F, "0x0000041F"}, // the control's setting wins
    };
    TestServer server;
    ASSERT_TRUE(server.Start(serverIdentity() + QStringList{"--sessions", "6"}));
    control = makeControl(server.Port());
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + "(" + c.variant + ")");
        setLayout(c.layout, c.variant, c.group);
        control->setKeyboardLayout(c.chosen);
        disconnected.clear();
        ASSERT_TRUE(control->Connect());
        ++round;
        ASSERT_TRUE(
            WaitUntil([&] { return server.Lines("keyboard-layout ").size() == round; }, 10000))
            << server.Output().toStdString();
        EXPECT_EQ(server.Lines("keyboard-layout ").back(),
                  QStringLiteral("keyboard-layout ") + c.announced);
        control->Disconnect();
        ASSERT_TRUE(waitForEnd());
    }
}

// Where the Turkish letters sit on the server's Turkish layouts: ğ, ü, ş, ı, i, ö, ç, and İ with
// Shift.
struct TurkishLayout {
    const char* variant;
    std::uint8_t gbreve, udiaeresis, scedilla, idotless, i, odiaeresis, ccedilla;
};
constexpr TurkishLayout kTurkishQ = {"", 0x1A, 0x1B, 0x27, 0x17, 0x28, 0x33, 0x34};
constexpr TurkishLayout kTurkishF = {"f", 0x12, 0x22, 0x28, 0x13, 0x1F, 0x2D, 0x30};

TEST_F(RdpKeyboardTest, TurkishLettersGoAsTheKeysThatCarryThem) {
    TestServer server;
    ASSERT_TRUE(server.Start(serverIdentity()));
    control = connectShown(server);
    ASSERT_TRUE(control);

    QStringList expected;
    auto press = [&](KeyCode keycode, std::uint16_t scancode, bool down,
                     Qt::KeyboardModifiers modifiers = {}) {
        key(keycode, down, modifiers);
        expected << QString::asprintf(
            "key 0x%04X 0x%02X", (down ? 0x4000 : 0x8000) | (scancode & 0x100), scancode & 0xFF);
    };
    auto type = [&](KeySym symbol, std::uint16_t scancode) {
        const KeyCode keycode = keycodeOf(symbol);
        ASSERT_NE(keycode, 0) << symbol;
        press(keycode, scancode, true);
        press(keycode, scancode, false);
    };
    for (const TurkishLayout& layout : {kTurkishQ, kTurkishF}) {
        setLayout("tr", layout.variant);
        type(XK_gbreve, layout.gbreve);
        type(XK_udiaeresis, layout.udiaeresis);
        type(XK_scedilla, layout.scedilla);
        type(XK_idotless, layout.idotless);
        type(XK_i, layout.i);
        type(XK_odiaeresis, layout.odiaeresis);
        type(XK_ccedilla, layout.ccedilla);
        // İ: Shift and the key of i.
        const KeyCode shift = keycodeOf(XK_Shift_L);
        press(shift, 0x2A, true, Qt::ShiftModifier);
        ASSERT_EQ(keycodeOf(XK_Iabovedot), keycodeOf(XK_i));
        press(keycodeOf(XK_Iabovedot), layout.i, true, Qt::ShiftModifier);
        press(keycodeOf(XK_Iabovedot), layout.i, false, Qt::ShiftModifier);
        press(shift, 0x2A, false);
    }
    // AltGr is the right Alt key: AltGr+Q makes "@" on Turkish Q.
    setLayout("tr");
    constexpr KeyCode kRightAlt = 108;
    ASSERT_EQ(XkbKeycodeToKeysym(display, kRightAlt, 0, 0),
              static_cast<KeySym>(XK_ISO_Level3_Shift));
    press(kRightAlt, 0x138, true);
    press(keycodeOf(XK_q), 0x10, true);
    press(keycodeOf(XK_q), 0x10, false);
    press(kRightAlt, 0x138, false);
    // Ctrl+Alt+End goes as Ctrl+Alt+Del.
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    press(keycodeOf(XK_Control_L), 0x1D, true, Qt::ControlModifier);
    press(keycodeOf(XK_Alt_L), 0x38, true, ctrlAlt);
    key(keycodeOf(XK_End), true, ctrlAlt);
    key(keycodeOf(XK_End), false, ctrlAlt);
    expected << "key 0x4100 0x53"
             << "key 0x8100 0x53";
    press(keycodeOf(XK_Alt_L), 0x38, false, ctrlAlt);
    press(keycodeOf(XK_Control_L), 0x1D, false, Qt::ControlModifier);

    ASSERT_TRUE(WaitUntil([&] { return server.Lines("key ").size() >= expected.size(); }, 10000))
        << server.Output().toStdString();
    EXPECT_EQ(server.Lines("key "), expected);
    EXPECT_TRUE(server.Lines("unicode ").isEmpty()) << "no letter went as text";
    control->Disconnect();
    ASSERT_TRUE(waitForEnd());
}

} // namespace
