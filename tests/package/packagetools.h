// Helpers of the package tests: running a program to its end, and the package's files.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace krvtest {

struct Run {
    int exitCode = -1;
    QString output; // standard output and standard error, in the order they came
};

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

inline QString PackageFile() {
    return QStringLiteral(KRV_PACKAGE_FILE);
}

// Leaves a text for people to look at among the tests' artefacts.
inline void SaveArtifact(const QString& name, const QString& text) {
    QDir().mkpath(QStringLiteral(KRV_ARTIFACTS_DIR));
    QFile file(QStringLiteral(KRV_ARTIFACTS_DIR "/") + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace krvtest
