// A file the programs own is replaced whole: a reader finds the old file or the new one, a
// writer in progress keeps its temporary while another one writes, and what a killed writer left
// is removed by the next.
#include "platform/files/writtenfile.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList temporaries(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList({QStringLiteral(".*.tmp-*")}, QDir::Files | QDir::Hidden);
}

TEST(ReplacementFile, TheOldFileStandsUntilCommitAndAnotherWritersTemporaryIsKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("krvclient.ini"));
    ASSERT_TRUE(krvtest::WriteFile(path, "old"));
    krv::ReplacementFile slow(path);
    ASSERT_TRUE(slow.Open(krv::kWrittenFileMode));
    ASSERT_TRUE(slow.Write("slow writer"));
    EXPECT_EQ(krvtest::ReadFile(path), "old");
    EXPECT_EQ(temporaries(dir).size(), 1);
    // Another writer meanwhile: it does not take the first one's temporary for a leftover.
    ASSERT_TRUE(krv::ReplaceFile(path, "quick writer", krv::kWrittenFileMode));
    EXPECT_EQ(krvtest::ReadFile(path), "quick writer");
    EXPECT_EQ(temporaries(dir).size(), 1);
    ASSERT_TRUE(slow.Commit());
    EXPECT_EQ(krvtest::ReadFile(path), "slow writer");
    EXPECT_EQ(krvtest::FileMode(path), 0644u);
    EXPECT_TRUE(temporaries(dir).isEmpty());

    // Dropped without a commit, nothing changes and nothing is left.
    {
        krv::ReplacementFile dropped(path);
        ASSERT_TRUE(dropped.Open(krv::kPrivateFileMode));
        ASSERT_TRUE(dropped.Write("never"));
    }
    EXPECT_EQ(krvtest::ReadFile(path), "slow writer");
    EXPECT_TRUE(temporaries(dir).isEmpty());
}

TEST(ReplacementFile, ATemporaryNoWriterHoldsIsRemovedByTheNextWriter) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("krvclient.txt"));
    // As a writer killed in the middle leaves it; another file's temporary and a file of the
    // user's with a like name stay.
    ASSERT_TRUE(krvtest::WriteFile(dir.filePath(QStringLiteral(".krvclient.txt.tmp-AbC123")), "x"));
    ASSERT_TRUE(krvtest::WriteFile(dir.filePath(QStringLiteral(".other.txt.tmp-AbC123")), "x"));
    ASSERT_TRUE(krvtest::WriteFile(dir.filePath(QStringLiteral("krvclient.txt.backup")), "x"));
    ASSERT_TRUE(krv::ReplaceFile(path, "new", krv::kPrivateFileMode));
    EXPECT_EQ(krvtest::FileMode(path), 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral(".other.txt.tmp-AbC123"), QStringLiteral("krvclient.txt"),
                           QStringLiteral("krvclient.txt.backup")}));
}

TEST(ReplacementFile, AFolderInThePlaceOfTheFileIsNotReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("krvclient.ini"));
    ASSERT_TRUE(QDir().mkdir(path));
    QString why;
    EXPECT_FALSE(krv::ReplaceFile(path, "new", krv::kWrittenFileMode, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(temporaries(dir).isEmpty());
}

} // namespace
