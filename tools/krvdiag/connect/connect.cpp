// krvdiag connect: connects headlessly to a firm's server with the client's control and
// settings, loads the plug-in, answers what it shows, and prints how the session went.
#include "client/sessions/ulibrdp.h"
#include "platform/rdp/rdpcontrol.h"
#include "shared/ulib.h"
#include "texts/krverror.h"
#include "texts/uorvekinilang.h"
#include "tools/krvdiag/diagcommand.h"
#include "tools/krvdiag/modalanswerer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

// Exit statuses of run. Usage errors do not use them: they leave run as exceptions.
constexpr int kSessionFine = 0;
constexpr int kSessionFailed = 1;

// The options shared with the answering of windows are appended from AnswerOptionList, so they are
// described beside the code that reads them.
krvtool::Usage connectUsage() {
    return krvtool::Usage{
        .program = QStringLiteral("krvdiag connect"),
        .synopsis = {QStringLiteral("--host H [--port P] --user U --password-file F [options]")},
        .description = QStringLiteral(
            "Connects headlessly to a firm's server with the client's control and settings, loads "
            "the plug-in, answers what it shows as a user would, and prints how the session went: "
            "\"connected\", each message box as a \"message: \" line, each preview as a \"preview: "
            "\" line, and how it ended (\"disconnected: \" or \"fatal: \" with the reason's code "
            "and text, or \"logon refused: \" when the server ended the connection twice before "
            "it showed anything). FreeRDP's own log shows only its fatal errors unless WLOG_LEVEL "
            "names a "
            "level (ERROR, WARN, INFO, DEBUG, TRACE)."),
        .options =
            QList<krvtool::Option>{
                {"--host", "H", "the server's host name or address"},
                {"--port", "P", "the server's port, 1 to 65535; default 3389"},
                {"--user", "U", "the user name (the terminal code)"},
                {"--password-file", "F",
                 "a file whose first line is the password; it goes to the control and nowhere "
                 "else"},
                {"--plugin", "PATH",
                 "the plug-in library; a bare file name is looked for in the current folder, then "
                 "beside krvdiag; default krvrdpplugin.so beside krvdiag"},
                {"--seconds", "S",
                 "disconnect after S seconds, 0 to 86400; default 0: when the server ends the "
                 "session"},
                {"--known-hosts", "FILE",
                 "the store of server certificates trusted at first use; default the control's "
                 "own"}} +
            AnswerOptionList(),
        .exitStatuses = {
            {kSessionFine, "the session ended normally and the plug-in showed no error or warning"},
            {kSessionFailed, "the session failed or ended with an error, or the plug-in showed an "
                             "error or a warning (a document that did not come out)"}}};
}

// The password is the file's first line; it goes to the control and nowhere else.
bool readPassword(const QString& file, QString& password) {
    // Returns false only when the file cannot be opened; an empty file gives an empty password.
    // The line's trailing line feeds and carriage returns are cut, so files with Windows line ends
    // work too, while spaces are kept as part of the password. The bytes are read as UTF-8.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray line = f.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    password = QString::fromUtf8(line);
    return true;
}

// Reads every option first, then sets up the control, runs the event loop until one of the three
// ending signals arrives, and finally lets the windows the plug-in showed overrule a normal end.
int run(const krvtool::Arguments& a) {
    // FreeRDP's log would mix with ours; our lines say how the session went.
    krv::QuietFreeRDPLog();
    const QString host = a.Required(QStringLiteral("--host"));
    const auto port =
        static_cast<std::uint16_t>(a.Integer(QStringLiteral("--port"), 1, 65535, 3389));
    const QString user = a.Required(QStringLiteral("--user"));
    const QString passwordFile = a.Required(QStringLiteral("--password-file"));
    // The range is what keeps the later conversion to milliseconds within an int: 86400 s is
    // 86,400,000 ms.
    const int seconds = static_cast<int>(a.Integer(QStringLiteral("--seconds"), 0, 86400, 0));
    const QString knownHosts = a.Value(QStringLiteral("--known-hosts"));
    const AnswerOptions answers = ReadAnswerOptions(a);
    const QString given = a.Value(QStringLiteral("--plugin"), QStringLiteral("krvrdpplugin.so"));
    // Resolved to an absolute path before any connection is tried, so a missing plug-in is a usage
    // error and not a session that runs without it.
    const QString plugin = ResolvePlugin(given);
    if (plugin.isEmpty())
        throw krvtool::UsageError(QStringLiteral("no plug-in at ") + given);
    QString password;
    if (!readPassword(passwordFile, password))
        throw krvtool::UsageError(QStringLiteral("cannot read ") + passwordFile);

    // Failure until a signal says otherwise; only a disconnection with a low reason code turns it
    // into success.
    int status = kSessionFailed;
    // Set by each handler that ends the session, for the case where this happens inside Connect(),
    // before the event loop runs.
    bool ended = false;
    // It answers until every session has ended: the plug-in may still speak as its session
    // goes (a document cut off).
    ModalAnswerer answerer(answers);
    {
        // The inner block makes the control and the timer go before the wait for ended sessions
        // below, while the answerer, declared outside, is still there.
        std::unique_ptr<TMsRdpClientClass> control;
        try {
            control = std::make_unique<TMsRdpClientClass>();
            // A relative path is taken from the current folder. Without the option the control's
            // own store is left as it is.
            if (!knownHosts.isEmpty())
                control->setCertificateStoreFile(QDir().absoluteFilePath(knownHosts));
            control->setServer(host);
            control->setUserName(user);
            control->setDomain(QString());
            control->setDesktopWidth(1024);
            control->setDesktopHeight(768);
            control->AdvancedSettings()->setPluginDlls(plugin);
            ApplyConnectionSettings(*control, port, password);
        } catch (const krv::Error& e) {
            // The engine's words say more here than the text a user of the client reads.
            const QString words = e.detail().isEmpty() ? e.text() : e.detail();
            std::fprintf(stderr, "krvdiag connect: %s\n", words.toLocal8Bit().constData());
            return kSessionFailed;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "krvdiag connect: %s\n", e.what());
            return kSessionFailed;
        }
        // Overwrites the characters in this string once the settings have been applied; it must
        // stay after ApplyConnectionSettings, which reads them.
        password.fill(QLatin1Char(' '));

        // The plug-in's windows may be the only ones open, and by default Qt would end the event
        // loop when the last of them closes, in the middle of the session.
        qApp->setQuitOnLastWindowClosed(false);
        QObject::connect(control.get(), &TMsRdpClientClass::OnConnected,
                         [] { PrintLine(QStringLiteral("connected")); });
        // The three ending handlers share one pattern: look at the counting boxes first, so that
        // their messages are printed before the closing line, then set the status, mark the end
        // and leave the loop.
        QObject::connect(control.get(), &TMsRdpClientClass::OnDisconnected, [&](int reason) {
            answerer.lookAtLastingBoxes();
            PrintLine(QStringLiteral("disconnected: %1 %2")
                          .arg(reason)
                          .arg(DisconnectReasonText(static_cast<std::uint32_t>(reason))));
            // Reasons up to 3 count as a normal end: 3 gives status 0, 4 gives status 1.
            status = reason <= 3 ? kSessionFine : kSessionFailed;
            ended = true;
            // This only leaves the event loop. The 0 is not the command's status; run returns its
            // own variable.
            QCoreApplication::exit(0);
        });
        // A refused logon counts as an end of its own, with the user name put into the client's
        // text for it.
        QObject::connect(control.get(), &TMsRdpClientClass::OnLogonRefused, [&] {
            answerer.lookAtLastingBoxes();
            PrintLine(QStringLiteral("logon refused: ") +
                      FormatLangText(QStringLiteral("Client_Error_LogonRefused"), {user}));
            status = kSessionFailed;
            ended = true;
            QCoreApplication::exit(0);
        });
        QObject::connect(control.get(), &TMsRdpClientClass::OnFatalError, [&](int code) {
            answerer.lookAtLastingBoxes();
            PrintLine(QStringLiteral("fatal: %1 %2").arg(code).arg(FatalErrorText(code)));
            status = kSessionFailed;
            ended = true;
            QCoreApplication::exit(0);
        });
        // The time limit asks the control to disconnect and does not leave the loop itself, so the
        // run still ends through one of the handlers above. With 0 seconds the timer is not
        // started.
        QTimer limit;
        if (seconds > 0) {
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, control.get(),
                             [&] { control->Disconnect(); });
            limit.start(seconds * 1000);
        }
        control->Connect();
        // An exit request made before the loop starts has no effect on it, so entering the loop
        // after an ending signal from within Connect() would wait for a signal that has already
        // come.
        if (!ended)
            QApplication::exec();
    }
    // The order counts: sessions get their time to end first, then the boxes left open are closed,
    // which can still add to the problems, and only then is the number read.
    TMsRdpClientClass::WaitForEndedSessions(10000);
    answerer.CloseLastingBoxes();
    // A document the plug-in could not produce fails the session, however it ended.
    if (const int problems = answerer.Problems(); problems > 0) {
        PrintLine(QStringLiteral("plug-in: %1 error or warning box(es)").arg(problems));
        status = kSessionFailed;
    }
    return status;
}

} // namespace

KRV_DIAG_COMMAND(connect, connectUsage, run);
