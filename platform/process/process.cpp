/*
 * Splits a parameters text into words, finds an executable and starts it through posix_spawn, with
 * the arguments passed as an array that no shell reads again. SpawnProcess is the only place a
 * child is made, and whoever calls it has to reap the pid. SpawnDetached does that on a thread of
 * its own, while WaitForProcess does it by polling on the caller's thread. A pid belongs to one of
 * these two ways, since a child can be reaped only once.
 */
#include "platform/process/process.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace krv {

// Walks the text once, with `mode` naming the quote it is in. `inWord` is kept apart from `word`
// so that empty quotes still count: `a "" b` gives three words, the second one empty.
std::optional<QStringList> SplitArguments(const QString& text) {
    QStringList words;
    QString word;
    bool inWord = false;
    enum { Plain, Single, Double } mode = Plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (mode) {
        case Plain:
            if (c == u' ' || c == u'\t' || c == u'\n') {
                if (inWord)
                    words.append(word);
                word.clear();
                inWord = false;
            } else if (c == u'\'') {
                mode = Single;
                inWord = true;
            } else if (c == u'"') {
                mode = Double;
                inWord = true;
            } else if (c == u'\\') {
                if (++i >= text.size())
                    return std::nullopt;
                word += text[i];
                inWord = true;
            } else {
                word += c;
                inWord = true;
            }
            break;
        case Single:
            if (c == u'\'')
                mode = Plain;
            else
                word += c;
            break;
        case Double:
            if (c == u'"') {
                // A closing quote leaves the word open, so `a"b c"d` gives the single word `ab
                // cd`.
                mode = Plain;
            } else if (c == u'\\' && i + 1 < text.size() &&
                       QStringView(u"\"\\$`").contains(text[i + 1])) {
                // Only these four characters lose their backslash inside double quotes; before
                // others it stays in the word, as in `"a\b"`.
                word += text[++i];
            } else {
                word += c;
            }
            break;
        }
    }
    if (mode != Plain)
        return std::nullopt;
    if (inWord)
        words.append(word);
    return words;
}

QString FindProgram(const QString& name, const QStringList& folders) {
    if (name.isEmpty())
        return {};
    auto runnable = [](const QString& path) {
        const QFileInfo info(path);
        return info.isFile() && info.isExecutable();
    };
    if (name.contains(u'/'))
        return runnable(name) ? name : QString();
    QStringList search = folders;
    search += QString::fromLocal8Bit(qgetenv("PATH")).split(u':', Qt::SkipEmptyParts);
    for (const QString& folder : search) {
        // A relative folder works too, because the hit is returned as an absolute path.
        const QString candidate = QDir(folder).filePath(name);
        if (runnable(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

pid_t SpawnProcess(const QString& program, const QStringList& arguments,
                   const SpawnOptions& options) {
    // Owns the bytes that `argv` points into, so it has to live until posix_spawn has returned.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.quietOutput) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, storage.front().constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly, so zero is the test for success.
    return rc == 0 ? pid : -1;
}

bool SpawnDetached(const QString& program, const QStringList& arguments,
                   const SpawnOptions& options) {
    const pid_t pid = SpawnProcess(program, arguments, options);
    if (pid < 0)
        return false;
    // The lambda copies `pid` because the thread outlives this call. It blocks until the child
    // ends and tries again when a signal interrupts the wait.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::optional<int> WaitForProcess(pid_t pid, int pollMs, const std::function<void()>& idle,
                                  const std::function<bool()>& stop) {
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // With WNOHANG a result of 0 means the child still runs, which falls through to the
        // callbacks and the sleep. A child killed by signal 9 gives 137.
        if (done == pid) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            if (WIFSIGNALED(status))
                return 128 + WTERMSIG(status);
        } else if (done < 0 && errno != EINTR) {
            return -1;
        }
        // Asked only after the check above, so a process that has already ended still yields its
        // code. Stopping neither kills nor reaps the child: that stays with the caller.
        if (stop && stop())
            return std::nullopt;
        if (idle)
            idle();
        usleep(static_cast<useconds_t>(pollMs) * 1000);
    }
}

} // namespace krv
