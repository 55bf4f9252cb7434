// krvpublish: scrambles a configuration document as the client reads it, makes the maker's
// signing key pair, and signs update and component packages.
#include "client/uremoteconfig.h"
#include "generated/buildconfig.h"
#include "platform/archive/signature.h"
#include "tools/support/tooloptions.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace {

int fail(const QString& text) {
    std::fprintf(stderr, "krvpublish: %s\n", text.toUtf8().constData());
    return 1;
}

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The scramble key: decimal, or hexadecimal after "0x".
std::uint16_t scrambleKey(const krvtool::Arguments& arguments) {
    if (!arguments.Has(QStringLiteral("--key")))
        return krv::build::ConfigScrambleKey;
    bool ok = false;
    const uint value = arguments.Value(QStringLiteral("--key")).toUInt(&ok, 0);
    if (!ok || value > 0xFFFF)
        throw krvtool::UsageError(
            QStringLiteral("--key takes a number from 0 to 65535 (0x... for hex)"));
    return static_cast<std::uint16_t>(value);
}

int config(const krvtool::Arguments& arguments) {
    const std::uint16_t key = scrambleKey(arguments);
    const QString in = arguments.Operands()[0];
    const QString out = arguments.Operands()[1];
    const std::optional<QByteArray> document = readAll(in);
    if (!document)
        return fail(QStringLiteral("cannot read \"%1\"").arg(in));
    const std::optional<TRemoteConfig> parsed = ParseRemoteConfig(*document);
    if (!parsed)
        return fail(QStringLiteral("\"%1\" is not a configuration the client accepts: it must "
                                   "be well-formed XML with a numeric \"build\" on its root, "
                                   "text elements holding one text each and numeric host ids "
                                   "and ports")
                        .arg(in));
    std::printf("build: %u\n", parsed->wBuild);
    for (const auto& firm : parsed->oFirmList)
        std::printf("firm: %u %s %s:%u\n", firm->Id, firm->Name.toUtf8().constData(),
                    firm->Host.toUtf8().constData(), firm->Port);
    QByteArray scrambled = *document;
    DescrambleStream(scrambled, key);
    // The document holds the firms' passwords.
    if (!krvtool::WriteFileAtomically(out, scrambled, krvtool::kPrivateFile))
        return fail(QStringLiteral("cannot write \"%1\"").arg(out));
    return 0;
}

int keygen(const krvtool::Arguments& arguments) {
    const QString privateFile = arguments.Operands()[0];
    const QString publicFile = arguments.Operands()[1];
    if (QFile::exists(privateFile))
        return fail(QStringLiteral("\"%1\" exists already; a signing key is never overwritten")
                        .arg(privateFile));
    const std::optional<krv::Ed25519KeyPair> pair = krv::GenerateEd25519();
    if (!pair)
        return fail(QStringLiteral("cannot make a key pair"));
    if (!krvtool::WriteFileAtomically(privateFile, pair->privatePem, krvtool::kPrivateFile))
        return fail(QStringLiteral("cannot write \"%1\"").arg(privateFile));
    if (!krvtool::WriteFileAtomically(publicFile, pair->publicKeyHex.toLatin1() + '\n',
                                      krvtool::kPublicFile))
        return fail(QStringLiteral("cannot write \"%1\"").arg(publicFile));
    std::printf("public key: %s\n", pair->publicKeyHex.toLatin1().constData());
    return 0;
}

// Clients of builds from before the digest form check only the whole-file form, so an update
// they download is signed in it; this build checks it over the whole file at once.
std::optional<QByteArray> signWholeFile(const QByteArray& privatePem, const QString& file,
                                        QString& error) {
    const std::optional<QByteArray> data = readAll(file);
    if (!data) {
        error = QStringLiteral("cannot read \"%1\"").arg(file);
        return std::nullopt;
    }
    // The client refuses such a file in this form, as a signature of it would pass for a
    // statement's.
    if (data->startsWith(krv::kPackageSignatureTag)) {
        error = QStringLiteral("\"%1\" begins as a signed statement does; it cannot be signed "
                               "whole")
                    .arg(file);
        return std::nullopt;
    }
    return krv::SignEd25519(privatePem, *data);
}

int sign(const krvtool::Arguments& arguments) {
    const QString keyFile = arguments.Operands()[0];
    const QString file = arguments.Operands()[1];
    const std::optional<QByteArray> privatePem = readAll(keyFile);
    if (!privatePem)
        return fail(QStringLiteral("cannot read \"%1\"").arg(keyFile));
    std::optional<QByteArray> signature;
    if (arguments.Has(QStringLiteral("--whole-file"))) {
        QString error;
        signature = signWholeFile(*privatePem, file, error);
        if (!error.isEmpty())
            return fail(error);
    } else {
        // Read a piece at a time, as the client reads it.
        const std::optional<QByteArray> statement = krv::PackageStatementOfFile(file);
        if (!statement)
            return fail(QStringLiteral("cannot read \"%1\"").arg(file));
        signature = krv::SignPackage(*privatePem, *statement);
    }
    if (!signature)
        return fail(QStringLiteral("\"%1\" is not an Ed25519 private key").arg(keyFile));
    const QString out = file + QStringLiteral(".sig");
    if (!krvtool::WriteFileAtomically(out, *signature, krvtool::kPublicFile))
        return fail(QStringLiteral("cannot write \"%1\"").arg(out));
    return 0;
}

const QList<krvtool::ExitStatus> kStatuses = {
    {0, "done"}, {1, "a file could not be read or written, or its content was refused"}};

QList<krvtool::Command> commands() {
    const krvtool::Usage configUsage{
        .program = QStringLiteral("krvpublish config"),
        .description =
            QStringLiteral("Reads the configuration document exactly as the client will, prints "
                           "its build and every firm the client will offer, and writes it "
                           "scrambled (mode 0600: it holds the firms' passwords). A document the "
                           "client would reject is refused and nothing is written."),
        .options = {{"--key", "K",
                     "the scramble key shared with the client, 0 to 65535 (0x... for hex); default "
                     "the build's key"}},
        .operands = {{"IN.xml", "the configuration document"},
                     {"OUT.txt", "the scrambled file to publish"}},
        .exitStatuses = kStatuses};
    const krvtool::Usage keygenUsage{
        .program = QStringLiteral("krvpublish keygen"),
        .description =
            QStringLiteral("Makes the maker's Ed25519 signing key pair, once: an existing private "
                           "key is never overwritten. The public key (64 hex digits) is what the "
                           "client build trusts (KRV_UPDATE_PUBLIC_KEY)."),
        .operands = {{"PRIVATE.pem", "the private key to write (mode 0600); keep it secret"},
                     {"PUBLIC.txt", "the public key to write (mode 0644)"}},
        .exitStatuses = kStatuses};
    const krvtool::Usage signUsage{
        .program = QStringLiteral("krvpublish sign"),
        .description = QStringLiteral(
            "Signs an update or component package: writes FILE.sig (mode 0644), which must lie "
            "beside the package on the server. By default FILE.sig is \"krv-package-v2\" and a "
            "line end followed by the 64-byte signature of the statement \"krv-package-v2\", "
            "line end, \"sha512 SIZE DIGEST\", line end (SIZE the file's size in bytes, DIGEST "
            "its SHA-512 digest in lower-case hex): the client checks it reading the package a "
            "piece at a time."),
        .options = {{"--whole-file", "",
                     "write the 64-byte signature of the whole file instead, the form that "
                     "clients of earlier builds check (they refuse the default form): for the "
                     "update that brings them to this build; this build accepts it too, but "
                     "checks it over the whole package mapped at once"}},
        .operands = {{"PRIVATE.pem", "the maker's private key"}, {"FILE", "the package to sign"}},
        .exitStatuses = kStatuses};
    return {{QStringLiteral("config"), configUsage, config},
            {QStringLiteral("keygen"), keygenUsage, keygen},
            {QStringLiteral("sign"), signUsage, sign}};
}

} // namespace

int main(int argc, char** argv) {
    const QStringList words = krvtool::CommandLineWords(argc, argv);
    QCoreApplication app(argc, argv);
    return krvtool::RunCommands(
        QStringLiteral("krvpublish"),
        QStringLiteral("The maker's side of the remote configuration and of the signed packages."),
        commands(), words);
}
