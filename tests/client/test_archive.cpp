// Extracting packages into the client's folder and checking their signatures.
#include "platform/archive/signature.h"
#include "platform/archive/zipextract.h"
#include "tests/client/zipmaker.h"
#include "tests/support/qtprint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty bytes, just as an empty file does, so comparing with
// non-empty content also fails when the file is missing.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every path under the folder, relative, sorted.
QStringList contents(const QString& folder) {
    QStringList names;
    // System makes Qt list links whose target does not exist, and Hidden lists dot files, so
    // leftovers of either kind show up in a comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order. Sorted, the list can be compared with a literal one, in
    // which a folder comes before what it holds: "docs", then "docs/readme.txt".
    names.sort();
    return names;
}

// The archive lies beside the target folder, not in it, so a test can compare the whole content of
// the target. An entry that climbed one level up would land in `work`, where contents() finds it.
class Archive : public ::testing::Test {
protected:
    QTemporaryDir work;
    QString zip() const { return work.filePath("package.zip"); }
    QString folder() const { return work.filePath("client"); }
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
};

TEST_F(Archive, SeveralEntriesAreExtractedAndTheFirstIsNamed) {
    // The third value is the Unix mode: 0100755 is a regular file with execute rights, 0040755 a
    // folder. lib/nested has no entry of its own, so the extraction has to make it for data.bin.
    ASSERT_TRUE(MakeZip(zip(), {{"setup.sh", "#!/bin/sh\n", 0100755},
                                {"docs/", {}, 0040755},
                                {"docs/readme.txt", "hello"},
                                {"lib/nested/data.bin", QByteArray(70000, 'x')}}));
    // The file in the way has 11 bytes, the new one 10, and it is made without execute rights.
    // Written over without truncating, it would keep a trailing "d"; the checks below also need
    // the mode to change.
    QFile old(folder() + "/setup.sh");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older build");
    old.close();

    const krv::ZipExtractResult result = krv::ExtractZip(zip(), folder());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // First means first in the archive's order, not in the sorted one, where docs would lead. The
    // client's update starts this entry.
    EXPECT_EQ(result.firstEntry, "setup.sh");
    EXPECT_EQ(contents(folder()), QStringList({"docs", "docs/readme.txt", "lib", "lib/nested",
                                               "lib/nested/data.bin", "setup.sh"}));
    EXPECT_EQ(readFile(folder() + "/setup.sh"), "#!/bin/sh\n");
    EXPECT_EQ(readFile(folder() + "/lib/nested/data.bin"), QByteArray(70000, 'x'));
    EXPECT_TRUE(QFileInfo(folder() + "/setup.sh").isExecutable());
    EXPECT_FALSE(QFileInfo(folder() + "/docs/readme.txt").isExecutable());
}

TEST_F(Archive, UnsafeArchivesExtractNothing) {
    // An entry of 101 bytes breaks the first limit. Two entries of 80 bytes each keep to it, but
    // their 160 bytes together break the second.
    krv::ZipLimits small;
    small.maxEntrySize = 100;
    small.maxTotalSize = 150;
    // In each case the first entry alone would be acceptable and the second brings the refusal, so
    // an extraction that wrote as it went would leave a file behind. Mode 0120777 is a symbolic
    // link whose content is its target, 0020644 a character device.
    const struct {
        const char* what;
        QList<ZipEntry> entries;
        krv::ZipLimits limits;
    } cases[] = {
        {"parent folder", {{"good.txt", "a"}, {"../evil.txt", "b"}}, {}},
        {"parent inside", {{"good.txt", "a"}, {"sub/../../evil.txt", "b"}}, {}},
        {"absolute path", {{"good.txt", "a"}, {"/tmp/krv-evil.txt", "b"}}, {}},
        {"backslashes", {{"good.txt", "a"}, {"..\\..\\evil.txt", "b"}}, {}},
        {"backslash name", {{"good.txt", "a"}, {"sub\\evil.txt", "b"}}, {}},
        {"dot part", {{"good.txt", "a"}, {"./evil.txt", "b"}}, {}},
        {"empty part", {{"good.txt", "a"}, {"sub//evil.txt", "b"}}, {}},
        {"control character", {{"good.txt", "a"}, {"evil\n.txt", "b"}}, {}},
        {"link", {{"good.txt", "a"}, {"evil", "/etc/passwd", 0120777}}, {}},
        {"device", {{"good.txt", "a"}, {"evil", "", 0020644}}, {}},
        {"entry too large", {{"good.txt", "a"}, {"big.bin", QByteArray(101, 'x')}}, small},
        {"all too large", {{"a.bin", QByteArray(80, 'x')}, {"b.bin", QByteArray(80, 'x')}}, small},
        {"file where a folder goes", {{"good.txt", "a"}, {"good.txt/evil", "b"}}, {}},
        {"folder where a file goes", {{"good/evil", "a"}, {"good", "b"}}, {}},
    };
    for (const auto& c : cases) {
        // The target is made anew for each case, so that what one case leaves behind is not
        // charged to the next.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        ASSERT_TRUE(MakeZip(zip(), c.entries)) << c.what;
        const krv::ZipExtractResult result = krv::ExtractZip(zip(), folder(), c.limits);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_FALSE(result.error.isEmpty()) << c.what;
        EXPECT_EQ(contents(folder()), QStringList()) << c.what;
        // "../evil.txt" would appear here as a third name beside the target and the archive.
        EXPECT_EQ(contents(work.path()), QStringList({"client", "package.zip"})) << c.what;
    }
    // The absolute path lies outside `work`, so the listings above cannot show it.
    EXPECT_FALSE(QFile::exists("/tmp/krv-evil.txt"));
}

TEST_F(Archive, AnEntryThatWouldPassThroughALinkInTheFolderIsRefused) {
    // The names in the archives are plain; the links already in the target are what leads out.
    // Writing sub/evil.txt would follow the link to a folder, and writing file.txt would create
    // the missing target.txt, both inside "outside".
    ASSERT_TRUE(QDir().mkpath(work.filePath("outside")));
    ASSERT_TRUE(QFile::link(work.filePath("outside"), folder() + "/sub"));
    ASSERT_TRUE(QFile::link(work.filePath("outside/target.txt"), folder() + "/file.txt"));
    for (const QByteArray& name : {QByteArray("sub/evil.txt"), QByteArray("file.txt")}) {
        ASSERT_TRUE(MakeZip(zip(), {{"good.txt", "a"}, {name, "b"}}));
        EXPECT_FALSE(krv::ExtractZip(zip(), folder()).ok) << name.constData();
        EXPECT_EQ(contents(work.filePath("outside")), QStringList()) << name.constData();
        // good.txt comes before the refused entry, so its absence shows that the refusal covers
        // the whole archive and not just one entry.
        EXPECT_FALSE(QFile::exists(folder() + "/good.txt")) << name.constData();
    }
}

// Also the folders made for the entries before it go again; a folder that was there stays.
TEST_F(Archive, ADamagedEntryLeavesTheFolderAsItWas) {
    ASSERT_TRUE(QDir().mkpath(folder() + "/lib"));
    const QByteArray payload = "payload-that-will-be-spoiled-" + QByteArray(200, 'p');
    ASSERT_TRUE(MakeZip(zip(), {{"first.txt", "fine"},
                                {"docs/", {}, 0040755},
                                {"lib/nested/deeper/data.bin", "fine"},
                                {"second.bin", payload, 0100644, true}}));
    QByteArray bytes = readFile(zip());
    // The payload can be found in the raw archive only if the entry is stored uncompressed;
    // otherwise the next line stops the test before a wrong byte is changed.
    const qsizetype at = bytes.indexOf(payload);
    ASSERT_GE(at, 0);
    // One changed byte leaves the sizes and headers as they were, so the damage shows only when
    // the entry's data is checked against its CRC, and that entry is the last of four.
    bytes[at + 5] = 'X';
    QFile out(zip());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    EXPECT_FALSE(krv::ExtractZip(zip(), folder()).ok);
    EXPECT_EQ(contents(folder()), QStringList({"lib"}));
}

TEST_F(Archive, FilesThatAreNoArchivesAreRefused) {
    // Three ways to be no usable archive: no file at all, a text that merely begins with the
    // letters PK, and a well-formed archive without entries, which has no first entry to name.
    EXPECT_FALSE(krv::ExtractZip(work.filePath("missing.zip"), folder()).ok);
    QFile text(zip());
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("PK but not really an archive");
    text.close();
    EXPECT_FALSE(krv::ExtractZip(zip(), folder()).ok);
    ASSERT_TRUE(MakeZip(zip(), {}));
    EXPECT_FALSE(krv::ExtractZip(zip(), folder()).ok);
}

TEST(Signature, OnlyTheMakersSignatureOverTheExactBytesVerifies) {
    const std::optional<krv::Ed25519KeyPair> maker = krv::GenerateEd25519();
    const std::optional<krv::Ed25519KeyPair> other = krv::GenerateEd25519();
    ASSERT_TRUE(maker && other);
    // An Ed25519 public key has 32 bytes, written as 64 hex digits.
    EXPECT_EQ(maker->publicKeyHex.size(), 64);
    const QByteArray package = "PK\x03\x04 the package bytes";
    const std::optional<QByteArray> signature = krv::SignEd25519(maker->privatePem, package);
    ASSERT_TRUE(signature);
    ASSERT_EQ(signature->size(), krv::kEd25519SignatureSize);

    EXPECT_TRUE(krv::VerifyEd25519(package, *signature, maker->publicKeyHex));
    // The case of the hex digits does not matter; the key is the same.
    EXPECT_TRUE(krv::VerifyEd25519(package, *signature, maker->publicKeyHex.toUpper()));
    QByteArray tampered = package;
    tampered[3] = 'X';
    EXPECT_FALSE(krv::VerifyEd25519(tampered, *signature, maker->publicKeyHex));
    EXPECT_FALSE(krv::VerifyEd25519(package + "x", *signature, maker->publicKeyHex));
    QByteArray flipped = *signature;
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    EXPECT_FALSE(krv::VerifyEd25519(package, flipped, maker->publicKeyHex));
    // One byte short of the 64 of an Ed25519 signature. Wrong lengths are answered with false like
    // wrong content.
    EXPECT_FALSE(krv::VerifyEd25519(package, signature->left(63), maker->publicKeyHex));
    EXPECT_FALSE(krv::VerifyEd25519(package, *signature, other->publicKeyHex));
    // Three unusable keys: none, 31 bytes instead of 32, and the right length with two characters
    // that are not hex digits.
    EXPECT_FALSE(krv::VerifyEd25519(package, *signature, ""));
    EXPECT_FALSE(krv::VerifyEd25519(package, *signature, maker->publicKeyHex.left(62)));
    EXPECT_FALSE(krv::VerifyEd25519(package, *signature, "zz" + maker->publicKeyHex.mid(2)));
    EXPECT_FALSE(krv::SignEd25519("not a key", package));
}

// A package's FILE.sig in either form, checked on the file: the digest form over the statement
// read a piece at a time, the whole-file form as packages were signed before it; neither form's
// signature passes for the other's.
TEST_F(Archive, PackageSignaturesVerifyInEitherFormOnlyForTheirFile) {
    const std::optional<krv::Ed25519KeyPair> maker = krv::GenerateEd25519();
    const std::optional<krv::Ed25519KeyPair> other = krv::GenerateEd25519();
    ASSERT_TRUE(maker && other);
    // Larger than one piece read, and not a whole number of them.
    QByteArray package = "PK\x03\x04";
    // Each round adds a different 64-byte digest, so a piece skipped, repeated or read out of
    // order changes the result. The loop ends after 9601 rounds with 4 + 9601 * 64 = 614468 bytes.
    for (int i = 0; package.size() < 600 * 1024 + 7; ++i)
        package += QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha512);
    // The QFile closes when the lambda returns, so the bytes are written out before the caller
    // uses the path. EXPECT stands here because ASSERT cannot be used in a function that returns a
    // value.
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(work.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    };
    const QString path = write("update.zip", package);

    const std::optional<QByteArray> statement = krv::PackageStatementOfFile(path);
    ASSERT_TRUE(statement);
    // The statement is a version line and a line with the algorithm, the size and the hex digest;
    // signing it covers the package's length and content.
    EXPECT_EQ(*statement,
              "krv-package-v2\nsha512 " + QByteArray::number(package.size()) + ' ' +
                  QCryptographicHash::hash(package, QCryptographicHash::Sha512).toHex() + '\n');
    const QByteArray digestForm = *krv::SignPackage(maker->privatePem, *statement);
    const QByteArray wholeFile = *krv::SignEd25519(maker->privatePem, package);
    // "krv-package-v2\n" has 15 bytes and the raw signature follows it, 79 in all. A whole-file
    // signature is the 64 bytes alone.
    ASSERT_EQ(digestForm.size(), 15 + krv::kEd25519SignatureSize);
    EXPECT_TRUE(digestForm.startsWith("krv-package-v2\n"));
    EXPECT_FALSE(krv::SignPackage("not a key", *statement));

    QByteArray changed = package;
    // The changed byte lies halfway through the file, so a check that read only its beginning
    // would miss it.
    changed[300 * 1024] = static_cast<char>(changed[300 * 1024] ^ 1);
    QByteArray flipped = digestForm;
    // Index 20 lies behind the 15 header bytes, in the signature itself.
    flipped[20] = static_cast<char>(flipped[20] ^ 1);
    const QByteArray statementSignature = digestForm.mid(15);
    // The statement served as the package is the subtle case: the maker did sign exactly these
    // bytes, so a plain Ed25519 check would pass. It is refused only if the whole-file form turns
    // down a file that reads as a statement.
    const struct {
        const char* what;
        QByteArray file;
        QByteArray signature;
        bool valid;
    } cases[] = {
        {"the digest form", package, digestForm, true},
        {"the whole-file form", package, wholeFile, true},
        {"digest form, a byte changed", changed, digestForm, false},
        {"digest form, a byte more", package + "x", digestForm, false},
        {"digest form, the last byte missing", package.chopped(1), digestForm, false},
        {"whole-file form, a byte changed", changed, wholeFile, false},
        {"digest form, signature changed", package, flipped, false},
        {"digest form, another key", package, *krv::SignPackage(other->privatePem, *statement),
         false},
        {"digest form, another version", package, "krv-package-v3\n" + statementSignature, false},
        {"digest form cut short", package, digestForm.chopped(1), false},
        {"digest form with a byte more", package, digestForm + "x", false},
        {"the statement's signature as a whole-file one", package, statementSignature, false},
        {"the statement served as the package", *statement, statementSignature, false},
        {"a whole-file signature in the digest form", package, "krv-package-v2\n" + wholeFile,
         false},
        {"no signature", package, {}, false},
    };
    for (const auto& c : cases) {
        const QString file = write("served.zip", c.file);
        EXPECT_EQ(krv::VerifyPackageFile(file, c.signature, maker->publicKeyHex), c.valid)
            << c.what;
        // Without a key nothing verifies, not even the two valid pairs.
        EXPECT_FALSE(krv::VerifyPackageFile(file, c.signature, "")) << c.what;
    }
    EXPECT_FALSE(
        krv::VerifyPackageFile(work.filePath("missing.zip"), digestForm, maker->publicKeyHex));
    EXPECT_FALSE(krv::PackageStatementOfFile(work.filePath("missing.zip")));
    EXPECT_FALSE(krv::PackageStatementOfFile(work.path())) << "a folder";

    // An empty file has a statement too, with size 0 and the digest of no bytes, so it can be
    // signed and verified like any other.
    const QString empty = write("empty.zip", {});
    EXPECT_TRUE(krv::VerifyPackageFile(
        empty, *krv::SignPackage(maker->privatePem, *krv::PackageStatementOfFile(empty)),
        maker->publicKeyHex));
}

} // namespace
