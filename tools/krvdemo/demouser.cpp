/*
 * Plays a user who works the client through its windows, and checks the results in files.
 * RunDemoUser starts the private desktop, then DemoUser::Run goes step by step, each step leaving
 * in members what later ones need: the windows, the connect button, the place of the firm's screen
 * and its buttons. For each document the queue's files or the lines of fiscal.log are noted before
 * the click, so that what is new afterwards is taken as its result.
 */
#include "tools/krvdemo/demouser.h"

#include "shared/krvsettings.h"
#include "shared/ulib.h"
#include "tests/e2e/desktopuser.h"
#include "tests/rdp/rdptestsupport.h"
#include "texts/uorvekinilang.h"
#include "tools/krvdemo/demodocuments.h"
#include "tools/support/tooloptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfDocument>
#include <QProcess>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <optional>

using krvtest::AccessibilityBus;
using krvtest::Accessible;
using krvtest::DesktopUser;
using krvtest::WaitUntil;

namespace {

const QString kProgram = QStringLiteral("krvclient");
// The main window, the session window and the message boxes are all looked for under this one
// title, so they are told apart by their role or by what they hold.
const QString kTitle = QString::fromLatin1(ApplicationTitle);
// The limit of each single wait, not of the whole run.
constexpr int kWaitMs = 30000;

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString text(const char* key) {
    return GetLangText(QString::fromLatin1(key));
}

// A file that cannot be opened and an empty one both give empty bytes, and callers cannot tell the
// two apart.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A button of the firm's screen, as its server tells: "button LEFT TOP WIDTH HEIGHT CAPTION".
struct ScreenButton {
    // Relative to the top left corner of the firm's screen; click() adds where that screen lies.
    QRect place;
    QString caption;
};

QList<ScreenButton> screenButtons(const QString& firmLog) {
    QList<ScreenButton> buttons;
    for (const QString& line : QString::fromUtf8(readFile(firmLog)).split(u'\n')) {
        const QStringList words = line.split(u' ');
        // Five words and at least one of the caption are needed; other lines of the log are passed
        // over. The caption may hold spaces: "button 10 20 100 40 Fiş iptal" splits into seven
        // words, and the last two are joined again.
        if (words.size() < 6 || words[0] != QLatin1String("button"))
            continue;
        buttons.append(
            {QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt()),
             words.mid(5).join(u' ')});
    }
    return buttons;
}

// What became of one document.
struct Outcome {
    QString caption;
    QString where;  // the queue, or "fiscal"
    QString output; // the job's file, or the fiscal program's command line
    qint64 size = -1;
    // False until a check passes, so each early return counts as not arrived.
    bool ok = false;
    QString note; // how it was checked
};

class DemoUser {
public:
    DemoUser(const DemoUserOptions& options, krvtest::PrivateDesktop& desktop)
        : options_(options), desktop_(desktop), user_(desktop),
          settings_(QFileInfo(options.client).dir().filePath(QStringLiteral("krvclient.ini"))) {}
    // The client still runs here when it did not end in time. It is killed while the private
    // desktop it runs on still exists.
    ~DemoUser() {
        if (client_.state() != QProcess::NotRunning) {
            client_.kill();
            client_.waitForFinished(5000);
        }
    }

    int Run() {
        // The chain stops at the first step that fails, since each needs what the one before it
        // found.
        const bool done = startClient() && mainWindow() && connect() && clickEveryButton();
        // Also when a step failed: what the session showed then.
        if (!sessionShot_)
            sessionScreenshot();
        // Called outside the chain, so that the client is ended after a failed step too.
        const bool ended = endClient();
        summary();
        return done && ended ? 0 : 1;
    }

private:
    // Always returns false, so a step can report and leave in one statement. The text of an open
    // message box is added, as it may tell the cause.
    bool fail(const QString& why) {
        say(QStringLiteral("!! ") + why);
        if (const std::optional<QString> box = messageBox())
            say(QStringLiteral("!! the client shows: ") + *box);
        return false;
    }

    // The text of a message box the client shows, if it shows one.
    std::optional<QString> messageBox() {
        AccessibilityBus& bus = user_.Bus();
        for (const Accessible& window : bus.Windows(kProgram, kTitle)) {
            if (!bus.Role(window).contains(QLatin1String("alert")))
                continue;
            const QStringList labels = user_.Names(window, QStringLiteral("label"));
            return labels.join(u' ').trimmed();
        }
        return std::nullopt;
    }

    bool startClient() {
        say(QStringLiteral("== The client starts on the private desktop %1")
                .arg(desktop_.Display()));
        // All of this must be set before start(). The client gets this process's environment with
        // the private desktop's settings added, and its error output goes into the same log as its
        // normal output.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        desktop_.AddTo(environment);
        client_.setProcessEnvironment(environment);
        client_.setWorkingDirectory(QFileInfo(options_.client).absolutePath());
        client_.setProcessChannelMode(QProcess::MergedChannels);
        client_.setStandardOutputFile(options_.clientLog);
        client_.start(options_.client, {});
        if (!client_.waitForStarted(kWaitMs))
            return fail(QStringLiteral("%1 does not start").arg(options_.client));
        return true;
    }

    // The main window with its firm list filled and the connect button ready; its screenshot.
    bool mainWindow() {
        const QString connect = text("Client_fMain_aConnect_Caption");
        std::optional<Accessible> button;
        const bool ready = WaitUntil(
            [&] {
                for (const Accessible& window : bus().Windows(kProgram, kTitle)) {
                    button = user_.Control(window, QStringLiteral("push button"), connect);
                    if (button && bus().Enabled(*button)) {
                        main_ = window;
                        return true;
                    }
                }
                // A stopped client ends the wait too, so that a crash is not waited out. `ready`
                // is then true although no window was found, which is why main_ is tested as well.
                return client_.state() == QProcess::NotRunning;
            },
            kWaitMs);
        if (!ready || !main_)
            return fail(QStringLiteral("the main window does not become ready (the client's "
                                       "output is in %1)")
                            .arg(options_.clientLog));
        connect_ = *button;
        say(QStringLiteral("== The main window shows the firms: %1")
                .arg(user_.Names(*main_, QStringLiteral("list item")).join(QStringLiteral(", "))));
        return screenshot(*main_, QStringLiteral("main-window.png"));
    }

    bool screenshot(const Accessible& window, const QString& name) {
        const QString path = QDir(options_.out).filePath(name);
        // The window is cut out of a picture of the whole screen, so anything lying over it is in
        // the screenshot too.
        const QImage image = DesktopUser::Screen().copy(bus().Extents(window));
        QByteArray png;
        QBuffer buffer(&png);
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") ||
            !krvtool::WriteFileAtomically(path, png, krvtool::kPublicFile))
            return fail(QStringLiteral("cannot write the screenshot %1").arg(path));
        say(QStringLiteral("   screenshot %1").arg(path));
        return true;
    }

    // Connect, the session window, the firm's screen in its tab.
    bool connect() {
        say(QStringLiteral("== Connecting to the first firm"));
        if (!user_.Click(connect_))
            return fail(QStringLiteral("cannot click the connect button"));
        // The title alone would also match the main window, so the window must hold a page tab.
        session_ = user_.WaitForWindow(
            kProgram, kTitle,
            [&](const Accessible& o) { return bus().Role(o) == QLatin1String("page tab"); },
            kWaitMs);
        if (!session_)
            return fail(QStringLiteral("no session window"));
        say(QStringLiteral("   session tab: %1")
                .arg(
                    user_.Names(*session_, QStringLiteral("page tab")).join(QStringLiteral(", "))));
        QImage picture;
        // The load is tried again until the file holds a readable picture; the null test below
        // then covers a timeout.
        WaitUntil([&] { return picture.load(options_.firmPicture); }, kWaitMs);
        if (picture.isNull())
            return fail(QStringLiteral("the firm's server drew no screen"));
        screenAt_ = DesktopUser::WaitForPicture(picture, kWaitMs);
        if (!screenAt_)
            return fail(QStringLiteral("the firm's screen does not show in the session"));
        buttons_ = screenButtons(options_.firmLog);
        say(QStringLiteral("   the firm's screen shows at %1,%2 with %3 buttons")
                .arg(screenAt_->x())
                .arg(screenAt_->y())
                .arg(buttons_.size()));
        return true;
    }

    bool clickEveryButton() {
        // The firm's name can stay empty because the captions, kinds, report title and fiscal
        // arguments used here do not depend on it. The bytes to compare with come from the
        // documents folder, not from these copies; of `printed` it matters only whether it is
        // empty.
        const std::vector<DemoDocument> documents = DemoDocuments(QString());
        bool all = true;
        for (const DemoDocument& document : documents) {
            const auto button =
                std::find_if(buttons_.begin(), buttons_.end(),
                             [&](const ScreenButton& b) { return b.caption == document.caption; });
            if (button == buttons_.end()) {
                // A missing button spoils the result but does not stop the round. It gets no entry
                // in the summary, only this message.
                all = fail(
                    QStringLiteral("the firm's screen has no button %1").arg(document.caption));
                continue;
            }
            say(QStringLiteral("== Clicking \"%1\" on the firm's screen").arg(document.caption));
            Outcome outcome =
                document.kind == 9 ? fiscal(document, *button) : printed(document, *button);
            say(QStringLiteral("   %1: %2").arg(outcome.ok ? "arrived" : "MISSING", outcome.note));
            all = all && outcome.ok;
            outcomes_.append(outcome);
            // The screen as the first document left it: its button lit, its line at the foot.
            if (!sessionShot_)
                sessionScreenshot();
        }
        return all;
    }

    bool click(const ScreenButton& button) {
        // With the screen at 200,150 and a button at 10,20 of 100 by 40, the centre is 59,39 in
        // whole pixels and the click goes to 259,189.
        return user_.Click(*screenAt_ + button.place.center());
    }

    QStringList jobs(const QString& queue) const {
        QDir dir(QDir(options_.out).filePath(queue));
        // A folder that does not exist yet gives an empty list, so a queue's first job counts as
        // new too.
        QStringList files = dir.entryList({QStringLiteral("*.bin")}, QDir::Files);
        for (QString& f : files)
            f = dir.filePath(f);
        return files;
    }

    Outcome printed(const DemoDocument& document, const ScreenButton& button) {
        Outcome outcome;
        outcome.caption = document.caption;
        outcome.where = ReadDocumentSetting(settings_, SettingsKeyForKind(document.kind));
        // Must be taken before the click, or a quick job would be mistaken for an old one.
        const QStringList earlier = jobs(outcome.where);
        const QSet<QString> before(earlier.begin(), earlier.end());
        if (!click(button)) {
            outcome.note = QStringLiteral("the click failed");
            return outcome;
        }
        QString job;
        WaitUntil(
            [&] {
                for (const QString& file : jobs(outcome.where))
                    if (!before.contains(file))
                        job = file;
                // A message box ends the wait as well, so a refused document does not cost the
                // full 30 seconds. With several new files the last by name is taken.
                return !job.isEmpty() || messageBox().has_value();
            },
            kWaitMs);
        if (job.isEmpty()) {
            const std::optional<QString> box = messageBox();
            outcome.note = box ? QStringLiteral("the client shows: ") + *box
                               : QStringLiteral("no job in queue %1").arg(outcome.where);
            return outcome;
        }
        const QByteArray bytes = readFile(job);
        outcome.output = job;
        outcome.size = bytes.size();
        // The ticket, the invoice and the PDF have expected bytes; only a document with a report
        // text and no such bytes goes on to the page check below.
        if (!document.printed.isEmpty() || document.reportText.isEmpty()) {
            const QByteArray expected = readFile(
                QDir(options_.documents).filePath(document.file + QStringLiteral(".printed")));
            // An expected file that is missing or empty is a failure; otherwise an empty job would
            // match it.
            outcome.ok = !expected.isEmpty() && bytes == expected;
            outcome.note =
                outcome.ok
                    ? QStringLiteral("byte-exact")
                    : QStringLiteral("NOT byte-exact (%1 bytes expected)").arg(expected.size());
            return outcome;
        }
        // The report engine draws the report: its page is checked for the report's text.
        QPdfDocument pdf;
        pdf.load(job);
        // A file that does not load has no pages, so the count guards the reading of page 0, the
        // only page searched.
        const bool holds =
            pdf.pageCount() > 0 && pdf.getAllText(0).text().contains(document.reportText);
        outcome.ok = holds;
        outcome.note =
            holds ? QStringLiteral("drawn by the report engine: a PDF of %1 page(s) "
                                   "with \"%2\"")
                        .arg(pdf.pageCount())
                        .arg(document.reportText)
                  : QStringLiteral("NOT the report (no page with \"%1\")").arg(document.reportText);
        return outcome;
    }

    // Read afresh at each call. A missing log gives no lines, and empty pieces are dropped, so the
    // line end that closes the log is not counted.
    QStringList fiscalLines() const {
        return QString::fromUtf8(
                   readFile(QDir(options_.out).filePath(QStringLiteral("fiscal.log"))))
            .split(u'\n', Qt::SkipEmptyParts);
    }

    Outcome fiscal(const DemoDocument& document, const ScreenButton& button) {
        Outcome outcome;
        outcome.caption = document.caption;
        outcome.where = QStringLiteral("fiscal");
        const qsizetype before = fiscalLines().size();
        const QString expected = QStringLiteral("DaisyFX1200C.exe -c %1 %2")
                                     .arg(ReadDocumentSetting(settings_, SettingsKeyForKind(9)),
                                          document.fiscalArguments);
        if (!click(button)) {
            outcome.note = QStringLiteral("the click failed");
            return outcome;
        }
        // A cancel first brings up a dialog, which must be filled in before a line can be expected
        // in the log.
        if (document.fiscalArguments.startsWith(QLatin1String("-r")) && !cancelReceipt()) {
            outcome.note = QStringLiteral("the receipt-cancel dialog could not be filled in");
            return outcome;
        }
        WaitUntil([&] { return fiscalLines().size() > before; }, kWaitMs);
        const QStringList lines = fiscalLines();
        if (lines.size() <= before) {
            outcome.note = QStringLiteral("no line in fiscal.log");
            return outcome;
        }
        outcome.output = lines.last();
        outcome.ok = outcome.output == expected;
        outcome.note = outcome.ok
                           ? outcome.output
                           : QStringLiteral("\"%1\", NOT \"%2\"").arg(outcome.output, expected);
        return outcome;
    }

    // The plug-in asks which receipt to cancel: the user types its number and the register's
    // serial number and saves.
    bool cancelReceipt() {
        const std::optional<Accessible> dialog = user_.WaitForWindow(
            kProgram, text("RDPPlugin_OKCDaisyFX1200CF_Caption"),
            [&](const Accessible& o) { return bus().Role(o) == QLatin1String("text"); }, kWaitMs);
        if (!dialog)
            return fail(QStringLiteral("no receipt-cancel dialog"));
        const QList<Accessible> edits = bus().FindAll(
            *dialog, [&](const Accessible& o) { return bus().Role(o) == QLatin1String("text"); });
        const std::optional<Accessible> save =
            user_.Control(*dialog, QStringLiteral("push button"),
                          text("RDPPlugin_OKCDaisyFX1200CF_btnSave_Caption"));
        say(QStringLiteral("   the plug-in asks for the receipt: %1 and %2 typed in")
                .arg(kCancelReceiptNo, kCancelFiscalSerial));
        // The count is tested before edits[0] and edits[1] are touched. Typing goes to the field
        // that has the focus, so each click must come before its text, and a failed click stops
        // the chain before more is typed.
        return edits.size() == 2 && save && user_.Click(edits[0]) &&
               user_.Xdo({QStringLiteral("type"), QString::fromLatin1(kCancelReceiptNo)}) &&
               user_.Click(edits[1]) &&
               user_.Xdo({QStringLiteral("type"), QString::fromLatin1(kCancelFiscalSerial)}) &&
               user_.Click(*save);
    }

    void sessionScreenshot() {
        // Set before the attempt, so the screenshot is tried only once, even if it fails or there
        // is no session.
        sessionShot_ = true;
        if (session_)
            screenshot(*session_, QStringLiteral("session-window.png"));
    }

    // The user ends the program as a desktop logout does; it closes its session itself.
    bool endClient() {
        // A client that is gone before it was asked to end counts as a failure, whatever its exit
        // code.
        if (client_.state() == QProcess::NotRunning)
            return fail(QStringLiteral("the client ended by itself (its output is in %1)")
                            .arg(options_.clientLog));
        say(QStringLiteral("== The client is asked to end"));
        client_.terminate();
        if (!client_.waitForFinished(kWaitMs))
            return fail(QStringLiteral("the client does not end"));
        return client_.exitStatus() == QProcess::NormalExit && client_.exitCode() == 0;
    }

    void summary() {
        say(QStringLiteral("== Summary: what the sales office made of each document"));
        for (const Outcome& o : outcomes_) {
            // For a print job that never came, the output is empty and the size still reads -1;
            // the note then tells why.
            const QString what = o.where == QLatin1String("fiscal")
                                     ? QStringLiteral("fiscal program: %1").arg(o.note)
                                     : QStringLiteral("queue %1, %2, %3 bytes, %4")
                                           .arg(o.where, QDir::toNativeSeparators(o.output))
                                           .arg(o.size)
                                           .arg(o.note);
            say(QStringLiteral("   %1 %2 %3")
                    .arg(o.ok ? "ok  " : "FAIL", o.caption.leftJustified(16), what));
        }
    }

    AccessibilityBus& bus() { return user_.Bus(); }

    const DemoUserOptions& options_;
    krvtest::PrivateDesktop& desktop_;
    DesktopUser user_;
    const QString settings_;
    QProcess client_;
    std::optional<Accessible> main_;
    // Not optional like its neighbours, and so meaningful only once mainWindow() has succeeded.
    Accessible connect_;
    std::optional<Accessible> session_;
    std::optional<QPoint> screenAt_;
    QList<ScreenButton> buttons_;
    QList<Outcome> outcomes_;
    bool sessionShot_ = false;
};

} // namespace

int RunDemoUser(const DemoUserOptions& options) {
    say(QStringLiteral("== A private desktop for the headless run (Xvfb, a session bus, the "
                       "accessibility bus)"));
    // Declared first and so destroyed last: DemoUser and its client are gone before the desktop is
    // taken down.
    krvtest::PrivateDesktop desktop;
    if (!desktop.Start(QSize(1280, 800)))
        return 1;
    // QGuiApplication keeps referring to argc and argv, so both must live as long as it does.
    int argc = 1;
    char name[] = "krvdemo";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // Set before the run, since text() looks up window and button captions by key.
    Catalogue() = DefaultCatalogue();
    return DemoUser(options, desktop).Run();
}
