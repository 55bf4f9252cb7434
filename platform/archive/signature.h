// Ed25519 signatures over whole files: the maker signs a package with its private key, the
// client checks the detached signature against the public key it was built with.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace krv {

inline constexpr int kEd25519SignatureSize = 64;

// True only when `signature` is a valid Ed25519 signature of `data` under the public key given
// as 64 hex digits. An empty or malformed key fails every check.
bool VerifyEd25519(const QByteArray& data, const QByteArray& signature,
                   const QString& publicKeyHex);

// The same for the file at `path`, read through a mapping of it rather than into memory.
bool VerifyEd25519File(const QString& path, const QByteArray& signature,
                       const QString& publicKeyHex);

struct Ed25519KeyPair {
    QByteArray privatePem; // PKCS#8, unencrypted
    QString publicKeyHex;  // 64 lower-case hex digits
};

// A fresh key pair, or nothing when the crypto library cannot make one.
std::optional<Ed25519KeyPair> GenerateEd25519();

// The 64-byte signature of `data`; nothing when `privatePem` is not an Ed25519 private key.
std::optional<QByteArray> SignEd25519(const QByteArray& privatePem, const QByteArray& data);

} // namespace krv
