/*
 * Turns wishes such as clicking an object or finding a picture into xdotool runs, searches of the
 * accessibility tree and pixel comparisons. The pointer and key methods here all end in Xdo and
 * pass on its result. An object returned by WaitForWindow or Control can go straight to Click,
 * which asks the bus where it lies at that moment. WaitForPicture repeats Screen and FindPicture
 * until the picture is found or time runs out; a grab needs the application object to exist.
 */
#include "tests/e2e/desktopuser.h"

#include "tests/rdp/rdptestsupport.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

namespace krvtest {

namespace {

// The side of the block that finds a picture: the corner mark krvtestserver draws.
constexpr int kMark = 32;

// The caller keeps the block inside both images, since the scan lines are read without bounds
// checks. Both must hold 32-bit pixels. The mask drops the top byte, which is no colour:
// 0xFF102030 and 0x00102030 differ by 0xFF000000, masked to 0, and so count as equal.
bool blockMatches(const QImage& screen, const QImage& picture, int left, int top) {
    for (int y = 0; y < kMark; ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(screen.constScanLine(top + y)) + left;
        const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < kMark; ++x)
            if ((s[x] ^ p[x]) & 0xFFFFFF)
                return false;
    }
    return true;
}

bool pictureMatches(const QImage& screen, const QImage& picture, int left, int top) {
    for (int y = 0; y < picture.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(screen.constScanLine(top + y)) + left;
        const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if ((s[x] ^ p[x]) & 0xFFFFFF)
                return false;
    }
    return true;
}

} // namespace

// One xdotool run: the server takes the move before the click. (Its --sync would wait for
// ever for a pointer already there.)
bool DesktopUser::MoveTo(const QPoint& where) {
    return Xdo(
        {QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y())});
}

bool DesktopUser::Click(const QPoint& where) {
    return Xdo({QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y()),
                QStringLiteral("click"), QStringLiteral("1")});
}

bool DesktopUser::Click(const Accessible& object) {
    // An object without an area has no centre to aim at: the result is then false and the pointer
    // stays where it was.
    const QRect extents = bus_.Extents(object);
    return !extents.isEmpty() && Click(extents.center());
}

bool DesktopUser::Key(const QString& key) {
    return Xdo({QStringLiteral("key"), key});
}

std::optional<Accessible>
DesktopUser::WaitForWindow(const QString& application, const QString& title,
                           const std::function<bool(const Accessible&)>& holds, int timeoutMs) {
    std::optional<Accessible> found;
    // The wait's own result is not needed: `found` stays empty on a timeout. Each round lists the
    // windows anew, so one that opens or fills in later is still seen.
    WaitUntil(
        [&] {
            for (const Accessible& window : bus_.Windows(application, title))
                if (bus_.Find(window, holds)) {
                    found = window;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<Accessible> DesktopUser::Control(const Accessible& root, const QString& role,
                                               const QString& name) {
    return bus_.Find(root, [&](const Accessible& object) {
        return bus_.Role(object) == role && bus_.Name(object) == name;
    });
}

QStringList DesktopUser::Names(const Accessible& root, const QString& role) {
    QStringList names;
    for (const Accessible& object :
         bus_.FindAll(root, [&](const Accessible& o) { return bus_.Role(o) == role; }))
        names << bus_.Name(object);
    return names;
}

QImage DesktopUser::Screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// `screen` is read as 32-bit pixels without conversion, so it must come in such a format, as
// Screen delivers it; only the picture is converted here.
std::optional<QPoint> DesktopUser::FindPicture(const QImage& screen, const QImage& given) {
    const QImage picture = given.convertToFormat(QImage::Format_RGB32);
    if (picture.width() < kMark || picture.height() < kMark)
        return std::nullopt;
    const QRgb corner = picture.pixel(0, 0) & 0xFFFFFF;
    // The bounds keep the whole picture on the screen: 600 rows on a screen of 800 are tried at
    // tops 0 to 200. A picture larger than the screen gives no round at all. The cheap corner test
    // spares most places the block comparison, and the first place whose block matches decides the
    // result.
    for (int top = 0; top + picture.height() <= screen.height(); ++top) {
        const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(top));
        for (int left = 0; left + picture.width() <= screen.width(); ++left)
            if ((row[left] & 0xFFFFFF) == corner && blockMatches(screen, picture, left, top))
                return pictureMatches(screen, picture, left, top)
                           ? std::optional<QPoint>(QPoint(left, top))
                           : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QPoint> DesktopUser::WaitForPicture(const QImage& picture, int timeoutMs) {
    std::optional<QPoint> where;
    WaitUntil(
        [&] {
            where = FindPicture(Screen(), picture);
            return where.has_value();
        },
        timeoutMs);
    return where;
}

} // namespace krvtest
