/*
 * Two constant tables drive the lookup: one leads from a locale to an XKB layout, the other from
 * an XKB layout and variant to a Windows id. Each source function yields an optional layout and
 * variant, and DesktopKeyboardLayout tries the sources in turn until WindowsLayoutId gives a
 * nonzero id for one. Comma-separated lists from X11, the environment and the keyboard file all
 * pass through PickLayoutGroup, which does the trimming and the range checks. Nothing is kept
 * between calls, so a layout changed on the desktop is seen by the next call. The X11 source
 * borrows the application's display on the GUI thread and opens and closes its own elsewhere.
 */
#include "platform/rdp/keyboardlayout.h"

#include <QFile>
#include <QGuiApplication>
#include <QLatin1StringView>
#include <QStringList>
#include <QThread>
#include <functional>

#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace krv {

namespace {

// Names are lower case here because WindowsLayoutId lower-cases what it looks up. Each layout has
// a row with an empty variant, and that row is what an unlisted variant falls back on; a new
// layout without one would give 0 for such variants.
struct LayoutId {
    const char* layout;
    const char* variant; // "" for the basic form
    std::uint32_t id;
};

// XKB layouts and the Windows layouts that put the same characters on the same keys.
constexpr LayoutId kLayoutIds[] = {
    {"tr", "", 0x0000041F},              // Turkish Q
    {"tr", "f", 0x0001041F},             // Turkish F
    {"us", "", 0x00000409},              // US
    {"us", "intl", 0x00020409},          // United States-International
    {"us", "alt-intl", 0x00020409},      //
    {"us", "dvorak", 0x00010409},        // United States-Dvorak
    {"gb", "", 0x00000809},              // United Kingdom
    {"gb", "extd", 0x00000452},          // United Kingdom Extended
    {"ie", "", 0x00001809},              // Irish
    {"de", "", 0x00000407},              // German
    {"at", "", 0x00000407},              //
    {"ch", "", 0x00000807},              // Swiss German
    {"ch", "fr", 0x0000100C},            // Swiss French
    {"ch", "fr_nodeadkeys", 0x0000100C}, //
    {"fr", "", 0x0000040C},              // French
    {"be", "", 0x0000080C},              // Belgian French
    {"ca", "", 0x00001009},              // Canadian French
    {"ca", "multix", 0x00011009},        // Canadian Multilingual Standard
    {"it", "", 0x00000410},              // Italian
    {"es", "", 0x0000040A},              // Spanish
    {"latam", "", 0x0000080A},           // Latin American
    {"pt", "", 0x00000816},              // Portuguese
    {"br", "", 0x00010416},              // Portuguese (Brazil ABNT2)
    {"nl", "", 0x00000413},              // Dutch
    {"dk", "", 0x00000406},              // Danish
    {"no", "", 0x00000414},              // Norwegian
    {"se", "", 0x0000041D},              // Swedish
    {"fi", "", 0x0000040B},              // Finnish
    {"is", "", 0x0000040F},              // Icelandic
    {"ee", "", 0x00000425},              // Estonian
    {"lv", "", 0x00000426},              // Latvian
    {"lt", "", 0x00010427},              // Lithuanian
    {"pl", "", 0x00000415},              // Polish (Programmers)
    {"cz", "", 0x00000405},              // Czech
    {"cz", "qwerty", 0x00010405},        // Czech (QWERTY)
    {"sk", "", 0x0000041B},              // Slovak
    {"sk", "qwerty", 0x0001041B},        // Slovak (QWERTY)
    {"hu", "", 0x0000040E},              // Hungarian
    {"ro", "", 0x00020418},              // Romanian (Programmers)
    {"ro", "std", 0x00010418},           // Romanian (Standard)
    {"ro", "winkeys", 0x00000418},       // Romanian (Legacy)
    {"si", "", 0x00000424},              // Slovenian
    {"hr", "", 0x0000041A},              // Croatian
    {"ba", "", 0x0000141A},              // Bosnian (Latin)
    {"rs", "", 0x00000C1A},              // Serbian (Cyrillic)
    {"rs", "latin", 0x0000081A},         // Serbian (Latin)
    {"mk", "", 0x0000042F},              // Macedonian
    {"al", "", 0x0000041C},              // Albanian
    {"bg", "", 0x00000402},              // Bulgarian (Typewriter)
    {"bg", "bds", 0x00030402},           // Bulgarian
    {"bg", "bas_phonetic", 0x00020402},  // Bulgarian (Phonetic)
    {"bg", "phonetic", 0x00040402},      // Bulgarian (Phonetic Traditional)
    {"gr", "", 0x00000408},              // Greek
    {"gr", "polytonic", 0x00060408},     // Greek Polytonic
    {"ru", "", 0x00000419},              // Russian
    {"ua", "", 0x00000422},              // Ukrainian
    {"by", "", 0x00000423},              // Belarusian
    {"il", "", 0x0000040D},              // Hebrew
    {"ara", "", 0x00000401},             // Arabic (101)
    {"ir", "", 0x00000429},              // Persian
    {"jp", "", 0x00000411},              // Japanese
    {"kr", "", 0x00000412},              // Korean
    {"cn", "", 0x00000804},              // Chinese (Simplified) - US
    {"tw", "", 0x00000404},              // Chinese (Traditional) - US
};

// Languages are lower case and territories upper case, as LayoutFromLocale folds them. A row for
// one territory must stand before its language's row for any territory: "de" "CH" would never be
// reached after "de" "".
struct LocaleLayout {
    const char* language;
    const char* territory; // "" for any
    const char* layout;
    const char* variant;
};

// The layout a locale's users usually have; the first row that fits wins.
constexpr LocaleLayout kLocaleLayouts[] = {
    {"tr", "", "tr", ""},    {"de", "CH", "ch", ""},   {"de", "AT", "at", ""},
    {"de", "", "de", ""},    {"fr", "CH", "ch", "fr"}, {"fr", "BE", "be", ""},
    {"fr", "CA", "ca", ""},  {"fr", "", "fr", ""},     {"nl", "BE", "be", ""},
    {"nl", "", "nl", ""},    {"en", "GB", "gb", ""},   {"en", "IE", "ie", ""},
    {"en", "", "us", ""},    {"it", "", "it", ""},     {"es", "ES", "es", ""},
    {"es", "", "latam", ""}, {"pt", "BR", "br", ""},   {"pt", "", "pt", ""},
    {"el", "", "gr", ""},    {"sq", "", "al", ""},     {"mk", "", "mk", ""},
    {"bg", "", "bg", ""},    {"sr", "", "rs", ""},     {"hr", "", "hr", ""},
    {"bs", "", "ba", ""},    {"sl", "", "si", ""},     {"ru", "", "ru", ""},
    {"uk", "", "ua", ""},    {"be", "", "by", ""},     {"pl", "", "pl", ""},
    {"cs", "", "cz", ""},    {"sk", "", "sk", ""},     {"hu", "", "hu", ""},
    {"ro", "", "ro", ""},    {"da", "", "dk", ""},     {"nb", "", "no", ""},
    {"nn", "", "no", ""},    {"no", "", "no", ""},     {"sv", "", "se", ""},
    {"fi", "", "fi", ""},    {"is", "", "is", ""},     {"et", "", "ee", ""},
    {"lv", "", "lv", ""},    {"lt", "", "lt", ""},     {"he", "", "il", ""},
    {"ar", "", "ara", ""},   {"fa", "", "ir", ""},     {"ja", "", "jp", ""},
    {"ko", "", "kr", ""},    {"zh", "TW", "tw", ""},   {"zh", "", "cn", ""},
};

constexpr std::uint32_t kUnitedStates = 0x00000409;

// An unset variable and a blank one both come out empty, so callers need only one test.
QString environment(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name)).trimmed();
}

// The value of KEY="value" (or KEY=value) in a shell-style assignment file.
QString assignment(const QByteArray& text, const QByteArray& key) {
    // The first line with the key wins. A commented line starts with '#' and so does not match.
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        // The '=' belongs to the comparison, so that a longer name beginning with the key is not
        // taken for it.
        if (!line.startsWith(key + '='))
            continue;
        // Only one matching pair of quotes is taken off, and the length test keeps a lone quote
        // from counting as both ends. The seven characters "us,tr" with their quotes become the
        // five of us,tr.
        QByteArray value = line.mid(key.size() + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value).trimmed();
    }
    // A missing key reads as an empty list, which PickLayoutGroup turns into no layout, or into
    // the basic form when it is the variant that is missing.
    return QString();
}

} // namespace

// Goes through the whole table, since the rows of one layout need not be adjacent or begin with
// the basic form. An exact variant returns at once; the basic id is only remembered on the way.
std::uint32_t WindowsLayoutId(const XkbLayout& layout) {
    const QString name = layout.layout.trimmed().toLower();
    const QString variant = layout.variant.trimmed().toLower();
    std::uint32_t basic = 0;
    for (const LayoutId& entry : kLayoutIds) {
        if (name != QLatin1StringView(entry.layout))
            continue;
        if (variant == QLatin1StringView(entry.variant))
            return entry.id;
        // "us" with "intl" passes this row first and then returns 0x00020409 from its own row;
        // "us" with an unlisted variant ends the loop with 0x00000409.
        if (!*entry.variant)
            basic = entry.id;
    }
    // 0 can stand for "not found" because no row has that id.
    return basic;
}

// The two lists are matched by position, so an empty entry must stay in its place: in ",f" the
// first layout has no variant and the second has "f".
std::optional<XkbLayout> PickLayoutGroup(const QString& layouts, const QString& variants,
                                         int group) {
    const QStringList names = layouts.split(QLatin1Char(','));
    const QStringList kinds = variants.split(QLatin1Char(','));
    // Splitting an empty string still gives one empty name, so the size test alone would let an
    // empty list through as a layout.
    if (group < 0 || group >= names.size() || names[group].trimmed().isEmpty())
        return std::nullopt;
    // The variant list may be shorter than the layout list: "us,tr" with an empty variant list and
    // group 1 gives "tr" in its basic form.
    return XkbLayout{names[group].trimmed(),
                     group < kinds.size() ? kinds[group].trimmed() : QString()};
}

namespace {

// The program's own connection to its X display, when it runs on X11 and this is its GUI
// thread: a connect then opens no connection of its own for the layout.
Display* applicationDisplay() {
    // The display connection is used by Qt on its GUI thread, so any other thread gets null here
    // and LayoutFromX11 opens a connection of its own.
    const QGuiApplication* application = qGuiApp;
    if (!application || QThread::currentThread() != application->thread())
        return nullptr;
    // The interface is null when Qt runs on another platform plug-in, such as Wayland's;
    // LayoutFromX11 then still tries the display that DISPLAY names.
    const auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace

// Every way out after the display is open runs through the cleanup at the end, so the property's
// memory and a connection opened here are released on failure too.
std::optional<XkbLayout> LayoutFromX11() {
    Display* shared = applicationDisplay();
    if (!shared && qgetenv("DISPLAY").isEmpty())
        return std::nullopt;
    // Both are asked afresh of the server: nothing of an earlier answer is kept.
    Display* display = shared ? shared : XOpenDisplay(nullptr);
    // DISPLAY may name a server that cannot be reached; the next source is then asked.
    if (!display)
        return std::nullopt;
    std::optional<XkbLayout> found;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    // With True the atom is only looked up, not created: a server where nobody has set the rules
    // names gives 0.
    const Atom names = XInternAtom(display, "_XKB_RULES_NAMES", True);
    unsigned char* data = nullptr;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    // The length counts 32-bit units, so up to 4096 bytes are read. Format 8 confirms that the
    // property is a byte string before it is read as one.
    if (names != 0 &&
        XGetWindowProperty(display, DefaultRootWindow(display), names, 0, 1024, False, XA_STRING,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 8) {
        // rules, model, layouts, variants, options, each ended by a NUL
        const QList<QByteArray> fields =
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count))
                .split('\0');
        // The group is needed only to choose from the lists. Without the extension or its state it
        // stays 0, and the first layout is used.
        XkbStateRec state = {};
        int group = 0;
        // The extension has to be queried on this connection before XkbGetState can be used on it.
        if (XkbQueryExtension(display, &opcode, &event, &error, &major, &minor) &&
            XkbGetState(display, XkbUseCoreKbd, &state) == Success)
            group = state.group;
        // With "us,tr" in the third field, ",f" in the fourth and group 1 active, this gives "tr"
        // with "f". A property that ends after the layouts still gives the layout in its basic
        // form.
        if (fields.size() > 3)
            found =
                PickLayoutGroup(QString::fromUtf8(fields[2]), QString::fromUtf8(fields[3]), group);
        else if (fields.size() > 2)
            found = PickLayoutGroup(QString::fromUtf8(fields[2]), QString(), group);
    }
    // Xlib allocated the property's data; the fields are copies, so nothing refers to it any more.
    if (data)
        XFree(data);
    // A shared display is Qt's and must stay open; only a connection opened here is closed.
    if (!shared)
        XCloseDisplay(display);
    return found;
}

// No active group is known outside X, so the first entry counts.
std::optional<XkbLayout> LayoutFromEnvironment() {
    return PickLayoutGroup(environment("XKB_DEFAULT_LAYOUT"), environment("XKB_DEFAULT_VARIANT"),
                           0);
}

std::optional<XkbLayout> LayoutFromKeyboardFile(const QString& file) {
    QFile in(file);
    // A system without this file is normal; the caller goes on to its next source.
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The read is capped at 64 KiB, so a wrong or endless file cannot fill memory. A key beyond
    // that point is not found.
    const QByteArray text = in.read(64 * 1024);
    return PickLayoutGroup(assignment(text, "XKBLAYOUT"), assignment(text, "XKBVARIANT"), 0);
}

std::optional<XkbLayout> LayoutFromLocale(const QString& locale) {
    // language[_TERRITORY][.codeset][@modifier]
    QString name = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    // "tr_TR.UTF-8" has been cut to "tr_TR" by now and splits into "tr" and "TR". A name without
    // '_' leaves the territory empty, which fits only the rows for any territory.
    const QString language = name.section(QLatin1Char('_'), 0, 0).toLower();
    const QString territory = name.section(QLatin1Char('_'), 1, 1).toUpper();
    for (const LocaleLayout& entry : kLocaleLayouts) {
        if (language == QLatin1StringView(entry.language) &&
            (!*entry.territory || territory == QLatin1StringView(entry.territory)))
            return XkbLayout{QLatin1StringView(entry.layout), QLatin1StringView(entry.variant)};
    }
    // "C" and "POSIX" end here, as they name no language in the table.
    return std::nullopt;
}

// The order of the array is the order of preference: what the running display says comes before
// configuration, and the locale, which only suggests a keyboard, comes last.
std::uint32_t DesktopKeyboardLayout() {
    const std::function<std::optional<XkbLayout>()> sources[] = {
        LayoutFromX11,
        LayoutFromEnvironment,
        [] { return LayoutFromKeyboardFile(QStringLiteral("/etc/default/keyboard")); },
        [] {
            // The first variable that is set decides, even if its locale has no row: with LC_ALL
            // "C" and LANG "tr_TR.UTF-8" this source gives nothing, as LC_ALL overrides LANG for
            // programs too.
            for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
                if (const QString locale = environment(name); !locale.isEmpty())
                    return LayoutFromLocale(locale);
            }
            return std::optional<XkbLayout>();
        },
    };
    for (const auto& source : sources) {
        const std::optional<XkbLayout> layout = source();
        // A layout that was found but is not in the table gives 0 and counts like none, so the
        // search goes on with the next source.
        if (const std::uint32_t id = layout ? WindowsLayoutId(*layout) : 0)
            return id;
    }
    return kUnitedStates;
}

} // namespace krv
