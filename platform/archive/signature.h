// Ed25519 signatures of packages: the maker signs a package with its private key, the client
// checks the detached signature (FILE.sig) against the public key it was built with.
//
// A package's signature comes in one of two forms, told apart by its bytes:
// - the digest form (what krvpublish writes): kPackageSignatureTag followed by the 64-byte
//   signature of the package's statement (PackageStatement), which names the digest algorithm,
//   the file's size and its SHA-512 digest. It is checked by reading the file once, a piece at a
//   time, so memory does not grow with the package.
// - the whole-file form: the 64-byte signature of the file's bytes themselves, as packages were
//   signed before the digest form. It stays accepted so that packages already published stay
//   usable; the crypto library checks it in one piece, over a mapping of the whole file.
// A statement is never accepted as a package in the whole-file form, so a signature of one form
// cannot pass for the other.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace krv {

inline constexpr int kEd25519SignatureSize = 64;

// The first line of the digest form's signature file and of every statement.
inline constexpr QByteArrayView kPackageSignatureTag = "krv-package-v2\n";

// True only when `signature` is a valid Ed25519 signature of `data` under the public key given
// as 64 hex digits. An empty or malformed key fails every check.
bool VerifyEd25519(const QByteArray& data, const QByteArray& signature,
                   const QString& publicKeyHex);

// What the digest form signs for a file of `size` bytes whose SHA-512 digest is `sha512` (64
// bytes): "krv-package-v2\nsha512 SIZE DIGEST\n", SIZE in decimal, DIGEST as 128 lower-case hex
// digits.
QByteArray PackageStatement(qint64 size, QByteArrayView sha512);

// The statement of the file at `path`, read once a piece at a time; nothing when it cannot be
// read to its end.
std::optional<QByteArray> PackageStatementOfFile(const QString& path);

// True only when `signatureFile`, the bytes of the package's FILE.sig in either form, is the
// maker's signature of the file at `path`.
bool VerifyPackageFile(const QString& path, const QByteArray& signatureFile,
                       const QString& publicKeyHex);

struct Ed25519KeyPair {
    QByteArray privatePem; // PKCS#8, unencrypted
    QString publicKeyHex;  // 64 lower-case hex digits
};

// A fresh key pair, or nothing when the crypto library cannot make one.
std::optional<Ed25519KeyPair> GenerateEd25519();

// The 64-byte signature of `data`; nothing when `privatePem` is not an Ed25519 private key.
std::optional<QByteArray> SignEd25519(const QByteArray& privatePem, const QByteArray& data);

// The FILE.sig bytes in the digest form for a package's `statement` (PackageStatement); nothing
// when `privatePem` is not an Ed25519 private key.
std::optional<QByteArray> SignPackage(const QByteArray& privatePem, const QByteArray& statement);

} // namespace krv
