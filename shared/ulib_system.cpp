#include "shared/ulib.h"

#include "platform/display/display.h"
#include "platform/process/process.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <atomic>

namespace {
std::atomic<bool> gTerminated{false};
}

void TerminateApplication() {
    gTerminated = true;
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

bool ApplicationTerminated() {
    return gTerminated;
}

void ShellOpen(const QString& file) {
    const QFileInfo info(file);
    if (info.isFile() && info.isExecutable()) {
        krv::SpawnDetached(info.absoluteFilePath(), {});
        return;
    }
    const QUrl url = QUrl(file, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1)
        QDesktopServices::openUrl(url);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool IsUACEnabled() {
    return !krv::FindProgram(QStringLiteral("pkexec")).isEmpty();
}

std::int32_t RunProcess(const QString& file, const QString& parameters, unsigned flags) {
    const std::optional<QStringList> words = krv::SplitArguments(parameters);
    const QString program = krv::FindProgram(file);
    if (!words || program.isEmpty())
        return -1;
    QString command = program;
    QStringList arguments = *words;
    if ((flags & rpElevate) && IsUACEnabled()) {
        arguments.prepend(program);
        command = krv::FindProgram(QStringLiteral("pkexec"));
    }
    krv::SpawnOptions options;
    options.quietOutput = (flags & rpHidden) != 0;
    if (!(flags & rpWait))
        return krv::SpawnDetached(command, arguments, options) ? 0 : -1;
    const pid_t pid = krv::SpawnProcess(command, arguments, options);
    if (pid < 0)
        return -1;
    // Waiting on the window thread keeps its windows painted between polls.
    const bool onGuiThread =
        QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    const std::optional<int> code = krv::WaitForProcess(
        pid, 50,
        [onGuiThread] {
            if (onGuiThread)
                QCoreApplication::processEvents();
        },
        [] { return ApplicationTerminated(); });
    return code ? *code : kStillActive;
}

bool BringToForeground(QWidget* window) {
    if (!window)
        return false;
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
    return window->isActiveWindow();
}

bool SetDisplayMode(int monitor, int width, int height, int bitsPerPixel) {
    return krv::ChangeDisplayMode(monitor, width, height, bitsPerPixel);
}

void DescrambleStream(QByteArray& stream, std::uint16_t key) {
    char* data = stream.data();
    for (qsizetype p = 0; p < stream.size(); ++p) {
        const unsigned shift = static_cast<unsigned>(p % 32);
        const unsigned mask = shift < 16 ? (key >> shift) & 0xFFu : 0u;
        data[p] = static_cast<char>(~static_cast<unsigned char>(data[p]) ^ mask);
    }
}

QString UrlFileName(const QString& text) {
    qsizetype cut = text.lastIndexOf(u'/');
    if (cut < 0)
        cut = text.lastIndexOf(u'\\');
    return cut < 0 ? QString() : text.mid(cut + 1);
}
