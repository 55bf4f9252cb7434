// Helpers of the package tests: the package's files, and what a test leaves for people to read.
#pragma once

#include "tests/support/runprogram.h"
#include "tests/support/testfiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace krvtest {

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

} // namespace krvtest
