// krvpublish: scrambles a configuration document as the client reads it, makes the maker's
// signing key pair, and signs update and component packages.
#include "buildconfig.h"
#include "signature.h"
#include "uremoteconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace {

constexpr const char* kUsage = "usage:\n"
                               "  krvpublish config IN.xml OUT.txt [--key K]\n"
                               "  krvpublish keygen PRIVATE.pem PUBLIC.txt\n"
                               "  krvpublish sign PRIVATE.pem FILE\n";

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

bool writeAll(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.setPermissions(permissions) && file.commit();
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

int config(const QStringList& arguments) {
    std::uint16_t key = krv::build::ConfigScrambleKey;
    if (arguments.size() == 4 && arguments[2] == u"--key") {
        bool ok = false;
        const uint value = arguments[3].toUInt(&ok, 0);
        if (!ok || value > 0xFFFF)
            return fail(QStringLiteral("the key must be a number from 0 to 65535 (0x... for hex)"));
        key = static_cast<std::uint16_t>(value);
    } else if (arguments.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::optional<QByteArray> document = readAll(arguments[0]);
    if (!document)
        return fail(QStringLiteral("cannot read \"%1\"").arg(arguments[0]));
    const std::optional<TRemoteConfig> parsed = ParseRemoteConfig(*document);
    if (!parsed)
        return fail(QStringLiteral("\"%1\" is not a configuration the client accepts: it must "
                                   "be well-formed XML with a numeric \"build\" on its root, "
                                   "text elements holding one text each and numeric host ids "
                                   "and ports")
                        .arg(arguments[0]));
    std::printf("build: %u\n", parsed->wBuild);
    for (const auto& firm : parsed->oFirmList)
        std::printf("firm: %u %s %s:%u\n", firm->Id, firm->Name.toUtf8().constData(),
                    firm->Host.toUtf8().constData(), firm->Port);
    QByteArray scrambled = *document;
    DescrambleStream(scrambled, key);
    // The document holds the firms' passwords.
    if (!writeAll(arguments[1], scrambled, kOwnerOnly))
        return fail(QStringLiteral("cannot write \"%1\"").arg(arguments[1]));
    return 0;
}

int keygen(const QStringList& arguments) {
    if (arguments.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (QFile::exists(arguments[0]))
        return fail(QStringLiteral("\"%1\" exists already; a signing key is never overwritten")
                        .arg(arguments[0]));
    const std::optional<krv::Ed25519KeyPair> pair = krv::GenerateEd25519();
    if (!pair)
        return fail(QStringLiteral("cannot make a key pair"));
    if (!writeAll(arguments[0], pair->privatePem, kOwnerOnly))
        return fail(QStringLiteral("cannot write \"%1\"").arg(arguments[0]));
    if (!writeAll(arguments[1], pair->publicKeyHex.toLatin1() + '\n',
                  kOwnerOnly | QFile::ReadGroup | QFile::ReadOther))
        return fail(QStringLiteral("cannot write \"%1\"").arg(arguments[1]));
    std::printf("public key: %s\n", pair->publicKeyHex.toLatin1().constData());
    return 0;
}

int sign(const QStringList& arguments) {
    if (arguments.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::optional<QByteArray> privatePem = readAll(arguments[0]);
    if (!privatePem)
        return fail(QStringLiteral("cannot read \"%1\"").arg(arguments[0]));
    const std::optional<QByteArray> data = readAll(arguments[1]);
    if (!data)
        return fail(QStringLiteral("cannot read \"%1\"").arg(arguments[1]));
    const std::optional<QByteArray> signature = krv::SignEd25519(*privatePem, *data);
    if (!signature)
        return fail(QStringLiteral("\"%1\" is not an Ed25519 private key").arg(arguments[0]));
    const QString out = arguments[1] + QStringLiteral(".sig");
    if (!writeAll(out, *signature,
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
        return fail(QStringLiteral("cannot write \"%1\"").arg(out));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const QString command = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (command == u"config")
        return config(arguments);
    if (command == u"keygen")
        return keygen(arguments);
    if (command == u"sign")
        return sign(arguments);
    std::fputs(kUsage, stderr);
    return 2;
}
