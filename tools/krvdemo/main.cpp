// krvdemo: the demonstration's own parts. `documents` writes what the demonstration firms'
// ticketing application sends; `user` is the user of the headless demonstration.
#include "tools/krvdemo/demodocuments.h"
#include "tools/krvdemo/demouser.h"
#include "tools/support/tooloptions.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

namespace {

// Writes each document of the firm as NAME.msg, adds NAME.printed when the document has printed
// bytes, and reports it on standard output once its files are in place. The first failure ends the
// run with status 1; the files and lines of earlier documents stay.
int documents(const krvtool::Arguments& arguments) {
    // The PDF document is drawn with Qt's fonts; no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // locals are declared before app and outlive it. It gets the program name alone, which keeps
    // the command's own options away from Qt's option parsing.
    int argc = 1;
    char name[] = "krvdemo";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // Relies on the one operand, FOLDER, that documentsUsage declares. A relative folder stays
    // relative in the paths printed below: with "out" and a document file "a", the message path is
    // "out/a.msg".
    const QDir folder(arguments.Operands().at(0));
    // mkpath makes missing parent folders too and succeeds when the folder is already there, so
    // the command can be run again on the same folder.
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "krvdemo: cannot make %s\n", qPrintable(folder.path()));
        return 1;
    }
    // The order of this list is the order of the printed lines, which a reader of the output takes
    // as the order of the firm's buttons.
    for (const DemoDocument& document : DemoDocuments(arguments.Required("--firm"))) {
        const QString message = folder.filePath(document.file + QStringLiteral(".msg"));
        // The message is written first, and the printed bytes are tried only if that succeeded. A
        // document with empty printed bytes gets no .printed file and does not count as a failure.
        if (!krvtool::WriteFileAtomically(message, document.message, krvtool::kPublicFile) ||
            (!document.printed.isEmpty() &&
             !krvtool::WriteFileAtomically(
                 folder.filePath(document.file + QStringLiteral(".printed")), document.printed,
                 krvtool::kPublicFile))) {
            std::fprintf(stderr, "krvdemo: cannot write in %s\n", qPrintable(folder.path()));
            return 1;
        }
        // The caption goes out as UTF-8, but the path in the encoding Qt uses for file names, so
        // that its bytes can be handed back to the system to open the file.
        std::printf("%s=%s\n", document.caption.toUtf8().constData(),
                    QFile::encodeName(message).constData());
    }
    return 0;
}

// Hands the six options to RunDemoUser by name; its return value is the exit status, so it must
// keep to the two statuses listed in userUsage.
int user(const krvtool::Arguments& arguments) {
    return RunDemoUser(DemoUserOptions{.client = arguments.Required("--client"),
                                       .documents = arguments.Required("--documents"),
                                       .out = arguments.Required("--out"),
                                       .firmLog = arguments.Required("--firm-log"),
                                       .firmPicture = arguments.Required("--firm-picture"),
                                       .clientLog = arguments.Required("--client-log")});
}

// Pairs each subcommand's name with its usage and its function. The options listed in a usage must
// match the names the function asks for: documents reads --firm and the operand, user reads the
// six options of userUsage.
QList<krvtool::Command> commands() {
    const krvtool::Usage documentsUsage{
        .program = QStringLiteral("krvdemo documents"),
        .description = QStringLiteral(
            "Writes the six documents of a demonstration firm's ticketing application as channel "
            "messages, FOLDER/NAME.msg, and beside each printed one the bytes its printer must "
            "get, FOLDER/NAME.printed. Prints a line CAPTION=MESSAGE_FILE for each, in the order "
            "of the firm's screen (what krvtestserver --button takes)."),
        .options = {{"--firm", "NAME", "the firm's name, printed on its documents"}},
        .operands = {{"FOLDER", "where the files go (made when missing)"}},
        .exitStatuses = {{0, "the documents were written"}, {1, "a file could not be written"}}};
    const krvtool::Usage userUsage{
        .program = QStringLiteral("krvdemo user"),
        .description = QStringLiteral(
            "The user of the headless demonstration. On a private desktop of its own (Xvfb, a "
            "session bus, the accessibility bus) it starts the client, waits for its main window, "
            "connects to the first firm, clicks each button of the firm's screen and waits for "
            "what the document must become: a job in the queue the workstation's settings assign "
            "(OUT/QUEUE/*.bin) or a line of the fiscal program (OUT/fiscal.log). It keeps "
            "screenshots of the main window and of the session window in OUT, ends the client and "
            "prints a summary."),
        .options = {{"--client", "PROGRAM", "the client, in the workstation's folder"},
                    {"--documents", "FOLDER", "the firm's documents (krvdemo documents)"},
                    {"--out", "FOLDER", "the queues' folders and fiscal.log; screenshots go here"},
                    {"--firm-log", "FILE", "the output of the firm's krvtestserver"},
                    {"--firm-picture", "FILE", "its --picture-file"},
                    {"--client-log", "FILE", "where the client's output goes"}},
        .exitStatuses = {{0, "every document arrived as it must"},
                         {1, "a step failed or a document did not arrive as it must"}}};
    return {{QStringLiteral("documents"), documentsUsage, documents},
            {QStringLiteral("user"), userUsage, user}};
}

} // namespace

// The exit status is what RunCommands returns.
int main(int argc, char** argv) {
    return krvtool::RunCommands(QStringLiteral("krvdemo"),
                                QStringLiteral("The demonstration's firm documents and its user."),
                                commands(), krvtool::CommandLineWords(argc, argv));
}
