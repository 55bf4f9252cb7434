// Running a program to its end and keeping what it wrote, for tests that start the built tools,
// hosts and scripts.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace krvtest {

struct ProgramRun {
    int exitCode = -1; // -1 when it did not end in time (nothing it wrote is kept), -2 on a crash
    QString out;
    QString errors;

    // The lines of standard output that start with one of `prefixes`, in order.
    QStringList LinesStartingWith(const QStringList& prefixes) const {
        QStringList lines;
        for (const QString& line : out.split(u'\n'))
            for (const QString& prefix : prefixes)
                if (line.startsWith(prefix)) {
                    lines << line;
                    break;
                }
        return lines;
    }
};

// Starts `program` in `process`, set up beforehand (environment, folder), and waits up to
// `timeoutMs` for its end; one still running then is killed.
inline ProgramRun RunToEnd(QProcess& process, const QString& program, const QStringList& arguments,
                           int timeoutMs) {
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// What a program wrote, standard output and standard error in the order they came.
struct Run {
    int exitCode = -1;
    QString output;
};

// Runs `program` to its end, killing it after `timeoutMs`; what it wrote until then is kept.
inline Run RunProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                      int timeoutMs = 240000) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        run.output = QStringLiteral("(did not end in time) ");
    }
    run.output += QString::fromUtf8(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

} // namespace krvtest
