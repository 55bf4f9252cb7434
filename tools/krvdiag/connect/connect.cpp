// krvdiag connect: connects headlessly to a firm's server with the client's control and
// settings, loads the plug-in, answers what it shows, and prints how the session went.
#include "diagcommand.h"
#include "modalanswerer.h"
#include "ulib.h"
#include "ulibrdp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

void printLine(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int fail(const QString& text) {
    std::fprintf(stderr, "krvdiag connect: %s\n", text.toUtf8().constData());
    return 2;
}

struct Options {
    QString host;
    int port = 3389;
    QString user;
    QString passwordFile;
    QString plugin;
    QString knownHosts;
    int seconds = 0;
    AnswerOptions answers;
};

bool parse(const QStringList& arguments, Options& o, QString& error) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (i + 1 >= arguments.size()) {
            error = word + QStringLiteral(" needs a value");
            return false;
        }
        const QString value = arguments[++i];
        bool ok = true;
        if (word == QLatin1String("--host"))
            o.host = value;
        else if (word == QLatin1String("--port"))
            o.port = value.toInt(&ok);
        else if (word == QLatin1String("--user"))
            o.user = value;
        else if (word == QLatin1String("--password-file"))
            o.passwordFile = value;
        else if (word == QLatin1String("--plugin"))
            o.plugin = value;
        else if (word == QLatin1String("--known-hosts"))
            o.knownHosts = value;
        else if (word == QLatin1String("--seconds"))
            o.seconds = value.toInt(&ok);
        else if (word == QLatin1String("--confirm")) {
            ok = value == QLatin1String("yes") || value == QLatin1String("no");
            o.answers.confirm = value == QLatin1String("yes");
        } else if (word == QLatin1String("--receipt"))
            o.answers.receipt = value;
        else if (word == QLatin1String("--serial"))
            o.answers.serial = value;
        else if (word == QLatin1String("--close-after")) {
            o.answers.closeAfterMs = value.toInt(&ok);
            ok = ok && o.answers.closeAfterMs >= 0;
        } else {
            error = QStringLiteral("unknown option ") + word;
            return false;
        }
        if (!ok || o.port <= 0 || o.port > 65535 || o.seconds < 0) {
            error = QStringLiteral("bad value for ") + word;
            return false;
        }
    }
    if (o.host.isEmpty() || o.user.isEmpty() || o.passwordFile.isEmpty()) {
        error = QStringLiteral("--host, --user and --password-file are required");
        return false;
    }
    return true;
}

// The password is the file's first line; it goes to the control and nowhere else.
bool readPassword(const QString& file, QString& password) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray line = f.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    password = QString::fromUtf8(line);
    return true;
}

int run(const QStringList& arguments) {
    // FreeRDP's informational log lines would mix with ours on standard output.
    if (!qEnvironmentVariableIsSet("WLOG_LEVEL"))
        qputenv("WLOG_LEVEL", "WARN");
    Options o;
    QString error;
    if (!parse(arguments, o, error))
        return fail(error);
    QString password;
    if (!readPassword(o.passwordFile, password))
        return fail(QStringLiteral("cannot read ") + o.passwordFile);
    if (o.plugin.isEmpty())
        o.plugin = QDir(QCoreApplication::applicationDirPath())
                       .filePath(QStringLiteral("krvrdpplugin.so"));
    if (!QFile::exists(o.plugin))
        return fail(QStringLiteral("no plug-in at ") + o.plugin);

    int status = 1;
    bool ended = false;
    {
        std::unique_ptr<TMsRdpClientClass> control;
        try {
            control = std::make_unique<TMsRdpClientClass>();
            if (!o.knownHosts.isEmpty())
                control->setCertificateStoreFile(QDir().absoluteFilePath(o.knownHosts));
            control->setServer(o.host);
            control->setUserName(o.user);
            control->setDomain(QString());
            control->setDesktopWidth(1024);
            control->setDesktopHeight(768);
            control->AdvancedSettings()->setPluginDlls(QFileInfo(o.plugin).absoluteFilePath());
            ApplyConnectionSettings(*control, static_cast<std::uint16_t>(o.port), password);
        } catch (const std::exception& e) {
            return fail(QString::fromUtf8(e.what()));
        }
        password.fill(QLatin1Char(' '));

        ModalAnswerer answerer(o.answers);
        qApp->setQuitOnLastWindowClosed(false);
        QObject::connect(control.get(), &TMsRdpClientClass::OnConnected,
                         [] { printLine(QStringLiteral("connected")); });
        QObject::connect(control.get(), &TMsRdpClientClass::OnDisconnected, [&](int reason) {
            printLine(QStringLiteral("disconnected: %1 %2")
                          .arg(reason)
                          .arg(DisconnectReasonText(static_cast<std::uint32_t>(reason))));
            status = reason <= 3 ? 0 : 1;
            ended = true;
            QCoreApplication::exit(0);
        });
        QObject::connect(control.get(), &TMsRdpClientClass::OnFatalError, [&](int code) {
            printLine(QStringLiteral("fatal: %1 %2").arg(code).arg(FatalErrorText(code)));
            status = 1;
            ended = true;
            QCoreApplication::exit(0);
        });
        QTimer limit;
        if (o.seconds > 0) {
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, control.get(),
                             [&] { control->Disconnect(); });
            limit.start(o.seconds * 1000);
        }
        control->Connect();
        if (!ended)
            QApplication::exec();
    }
    TMsRdpClientClass::WaitForEndedSessions(10000);
    return status;
}

} // namespace

KRV_DIAG_COMMAND(connect,
                 "connect --host H --port P --user U --password-file F [--plugin PATH] "
                 "[--seconds S] [--confirm yes|no] [--receipt R --serial S] [--close-after MS] "
                 "[--known-hosts FILE]",
                 run);
