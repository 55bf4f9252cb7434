// krvconfigserver: serves the files of a folder over HTTPS on 127.0.0.1, each at its path below
// the folder, as the maker's configuration server serves the published configuration, the
// language file and the packages. For demonstrations: the certificate is one a client built
// with KRV_EXTRA_CA_FILE trusts.
#include "tests/fixtures/https/httpsserver.h"
#include "tools/support/tooloptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstdio>

namespace {

// The option names here must match those that serve asks for, and status 1 covers each failure
// that serve itself returns.
krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("krvconfigserver"),
        .description = QStringLiteral(
            "Serves every file below FOLDER over HTTPS on 127.0.0.1, at its path below FOLDER "
            "(FOLDER/krvclient/v2/krvclient.txt as /krvclient/v2/krvclient.txt), until it is "
            "stopped. The files are read once, at the start. Prints \"listening PORT\" once it "
            "takes connections, after a line for each file it serves."),
        .options = {{"--port", "P", "the port, 1 to 65535, or 0 for any free one; default 0"},
                    {"--cert", "FILE", "the server's certificate chain (PEM)"},
                    {"--key", "FILE", "its private key (PEM, elliptic-curve or RSA)"}},
        .operands = {{"FOLDER", "the folder whose files are served"}},
        .exitStatuses = {{1, "a file could not be read, or the port could not be taken"}}};
}

int serve(const krvtool::Arguments& arguments) {
    // The bounds are those of quint16, so the cast loses nothing.
    const auto port = static_cast<quint16>(arguments.Integer("--port", 0, 65535, 0));
    const QString certificate = arguments.Required("--cert");
    const QString key = arguments.Required("--key");
    // Absolute, so that each file's path below it is the same however the folder was named.
    const QDir folder(QDir(arguments.Operands().at(0)).absolutePath());
    if (!folder.exists()) {
        std::fprintf(stderr, "krvconfigserver: no folder %s\n",
                     qPrintable(QDir::toNativeSeparators(folder.path())));
        return 1;
    }
    // Opened only as a test; the temporary closes the file again at once. This way an unreadable
    // file is named in its own message and does not end up in the combined one for a failed start
    // below.
    for (const QString& name : {certificate, key})
        if (!QFile(name).open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "krvconfigserver: cannot read %s\n", qPrintable(name));
            return 1;
        }
    // The port is taken before any file is read, so a bad certificate or a busy port is reported
    // before the folder is walked.
    krvtest::HttpsServer server(certificate, key, port);
    if (!server.listening()) {
        std::fprintf(stderr,
                     "krvconfigserver: cannot listen on 127.0.0.1:%u (is the port taken?), or "
                     "%s and %s are not a PEM certificate and key\n",
                     port, qPrintable(certificate), qPrintable(key));
        return 1;
    }
    QDirIterator files(folder.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "krvconfigserver: cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        // For the folder /srv/pub, the file /srv/pub/krvclient/v2/a.txt is served as
        // /krvclient/v2/a.txt.
        const QString path = u'/' + folder.relativeFilePath(file.fileName());
        const QByteArray body = file.readAll();
        server.setFile(path, body);
        std::printf("serving %s (%lld bytes)\n", qPrintable(path),
                    static_cast<long long>(body.size()));
    }
    // Printed after the last file is registered, so a script that waits for this line can ask for
    // each path at once. The port comes from the server because the requested one may have been 0.
    std::printf("listening %u\n", server.port());
    // Output to a pipe is buffered and exec does not return while the server runs, so without the
    // flush a waiting reader might not see the line.
    std::fflush(stdout);
    // The server is a local of this function and lives as long as the event loop runs.
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    // Read before the application object exists, since its constructor may remove options that Qt
    // takes for itself from argv.
    const QStringList words = krvtool::CommandLineWords(argc, argv);
    // Must exist before serve runs, which ends in the application's event loop.
    QCoreApplication app(argc, argv);
    return krvtool::Run(usage(), words, serve);
}
