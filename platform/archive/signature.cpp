/*
 * Checks and makes Ed25519 signatures with OpenSSL. VerifyPackageFile chooses the form by the
 * signature file's length and leading tag, then has either the mapped file or a freshly built
 * statement checked by VerifyEd25519. On the signing side, SignPackage signs a statement through
 * SignEd25519 and puts the tag in front. Failures come back as false or as no value, and the
 * OpenSSL objects sit in smart pointers, so each early return frees them.
 */
#include "platform/archive/signature.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <vector>

namespace krv {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// The raw key is 32 bytes, so its hex form has 64 digits.
constexpr int kPublicKeySize = 32;
constexpr int kSha512Size = 64;
// How much of a package is read at a time while its digest is taken.
constexpr qsizetype kReadPiece = 256 * 1024;

// Refuses a passphrase instead of letting the crypto library prompt on the terminal.
int noPassphrase(char*, int, int, void*) {
    return 0;
}

std::optional<QByteArray> rawKeyFromHex(const QString& hex) {
    // Length and digits are checked before decoding because QByteArray::fromHex skips characters
    // that are not hex digits, which would turn a malformed key into a shorter one instead of an
    // error.
    if (hex.size() != 2 * kPublicKeySize)
        return std::nullopt;
    for (const QChar c : hex)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    return QByteArray::fromHex(hex.toLatin1());
}

// The whole-file form: the crypto library checks pure Ed25519 only over the message in one
// piece, so the file is mapped whole rather than read into memory.
bool verifyWholeFile(const QString& path, const QByteArray& signature,
                     const QString& publicKeyHex) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // An empty file cannot be mapped, so its signature is checked over empty data.
    if (file.size() == 0)
        return VerifyEd25519(QByteArray(), signature, publicKeyHex);
    uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return false;
    // fromRawData does not copy: the bytes are valid only while the mapping exists, so the check
    // has to finish before unmap.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
    // A statement is no package: the signature of one must not pass for a package's.
    const bool valid =
        !bytes.startsWith(kPackageSignatureTag) && VerifyEd25519(bytes, signature, publicKeyHex);
    file.unmap(mapped);
    return valid;
}

} // namespace

bool VerifyEd25519(const QByteArray& data, const QByteArray& signature,
                   const QString& publicKeyHex) {
    const std::optional<QByteArray> raw = rawKeyFromHex(publicKeyHex);
    // Both lengths are settled before any pointer reaches OpenSSL.
    if (!raw || signature.size() != kEd25519SignatureSize)
        return false;
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                         reinterpret_cast<const unsigned char*>(raw->constData()),
                                         raw->size()));
    MdCtx ctx(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // separate digest for it.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // OpenSSL returns 1 for a valid signature, 0 for a wrong one and possibly a negative value for
    // other errors. Comparing with 1 keeps an error from counting as true.
    return EVP_DigestVerify(
               ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               signature.size(), reinterpret_cast<const unsigned char*>(data.constData()),
               data.size()) == 1;
}

// These exact bytes are signed, so a change in spacing, letter case or number format would make
// existing signatures fail.
QByteArray PackageStatement(qint64 size, QByteArrayView sha512) {
    return kPackageSignatureTag.toByteArray() + "sha512 " + QByteArray::number(size) + ' ' +
           sha512.toByteArray().toHex() + '\n';
}

std::optional<QByteArray> PackageStatementOfFile(const QString& path) {
    QFile file(path);
    MdCtx ctx(EVP_MD_CTX_new());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !ctx ||
        EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr) != 1)
        return std::nullopt;
    std::vector<char> piece(kReadPiece);
    qint64 size = 0;
    for (;;) {
        // A read may return less than a full piece. A file of 600 KiB typically comes as 256, 256
        // and 88 KiB, then 0 at the end.
        const qint64 got = file.read(piece.data(), static_cast<qint64>(piece.size()));
        // An error must not be taken for the end of the file, or the statement would describe only
        // its first part.
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), piece.data(), static_cast<size_t>(got)) != 1)
            return std::nullopt;
        // Counts the bytes that were hashed rather than asking the file for its size, so size and
        // digest always describe the same data.
        size += got;
    }
    unsigned char digest[kSha512Size];
    unsigned int digestSize = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &digestSize) != 1 || digestSize != sizeof digest)
        return std::nullopt;
    return PackageStatement(size, QByteArrayView(digest, digestSize));
}

bool VerifyPackageFile(const QString& path, const QByteArray& signatureFile,
                       const QString& publicKeyHex) {
    // A client built without the maker's key reads no package through for nothing.
    if (!rawKeyFromHex(publicKeyHex))
        return false;
    // A bare signature has 64 bytes and the digest form 15 + 64 = 79, so the length alone
    // separates them; the tag is then checked as well.
    if (signatureFile.size() == kEd25519SignatureSize)
        return verifyWholeFile(path, signatureFile, publicKeyHex);
    if (signatureFile.size() != kPackageSignatureTag.size() + kEd25519SignatureSize ||
        !signatureFile.startsWith(kPackageSignatureTag))
        return false;
    // The statement is rebuilt from the file on disk. The signature file supplies no size or
    // digest, so a changed package yields another statement and the check fails.
    const std::optional<QByteArray> statement = PackageStatementOfFile(path);
    return statement &&
           VerifyEd25519(*statement, signatureFile.mid(kPackageSignatureTag.size()), publicKeyHex);
}

std::optional<Ed25519KeyPair> GenerateEd25519() {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        return std::nullopt;
    unsigned char raw[kPublicKeySize];
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    size_t rawSize = sizeof raw;
    Bio bio(BIO_new(BIO_s_mem()));
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &rawSize) != 1 || rawSize != sizeof raw ||
        !bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    char* pem = nullptr;
    // pem points into the memory owned by bio, so the bytes are copied into the pair before bio is
    // freed.
    const long pemSize = BIO_get_mem_data(bio.get(), &pem);
    Ed25519KeyPair pair;
    pair.privatePem = QByteArray(pem, static_cast<qsizetype>(pemSize));
    pair.publicKeyHex =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), rawSize).toHex());
    return pair;
}

std::optional<QByteArray> SignEd25519(const QByteArray& privatePem, const QByteArray& data) {
    // The BIO reads privatePem in place without copying it, so the array must outlive it, as it
    // does here.
    Bio bio(BIO_new_mem_buf(privatePem.constData(), static_cast<int>(privatePem.size())));
    if (!bio)
        return std::nullopt;
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
    MdCtx ctx(EVP_MD_CTX_new());
    // The PEM may hold a valid key of another kind, such as RSA, which is refused here.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519 || !ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    QByteArray signature(kEd25519SignatureSize, '\0');
    size_t size = signature.size();
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       data.size()) != 1 ||
        size != static_cast<size_t>(kEd25519SignatureSize))
        return std::nullopt;
    return signature;
}

std::optional<QByteArray> SignPackage(const QByteArray& privatePem, const QByteArray& statement) {
    // The statement is signed as given, without a check of its form. One that does not match what
    // PackageStatementOfFile builds for the package will fail in VerifyPackageFile.
    const std::optional<QByteArray> signature = SignEd25519(privatePem, statement);
    if (!signature)
        return std::nullopt;
    return kPackageSignatureTag.toByteArray() + *signature;
}

} // namespace krv
