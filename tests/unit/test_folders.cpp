// Where the written files live: beside the programs in a folder the user may write to, in the
// user's own folder for an installation the user may not write to; reads fall back to what
// the installation brings along.
#include "shared/ufolders.h"
#include "tests/support/readonlyfolder.h"
#include "texts/uorvekinilang.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        savedXdg = qgetenv("XDG_DATA_HOME");
        savedHome = qgetenv("HOME");
        ASSERT_TRUE(QDir().mkpath(install()));
        ASSERT_TRUE(QDir().mkpath(root.filePath("data")));
        qputenv("XDG_DATA_HOME", root.filePath("data").toLocal8Bit());
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", savedXdg);
        qputenv("HOME", savedHome);
    }

    QString install() const { return root.filePath("opt/krvclient"); }
    QString user() const { return root.filePath("data/krvclient"); }

    QTemporaryDir root;
    QByteArray savedXdg;
    QByteArray savedHome;
};

TEST_F(Folders, AFolderTheUserMayWriteToKeepsEverythingBesideThePrograms) {
    ASSERT_TRUE(QDir().mkpath(user()));
    ASSERT_TRUE(writeFile(user() + "/krvclient.ini", "[general]\n"));
    EXPECT_TRUE(IsFolderWritable(install()));
    EXPECT_EQ(WritableFolder(install()), install());
    // The portable layout never looks into the user's folder.
    EXPECT_EQ(SettingsFilePath(install()), install() + "/krvclient.ini");
    EXPECT_EQ(InstalledFile(install(), "krvclient.txt"), install() + "/krvclient.txt");
}

TEST_F(Folders, AnInstallationTheUserMayNotWriteToSendsThemToTheUsersFolder) {
    const struct {
        const char* what;
        bool shipped; // the installation brings a settings file along
        bool own;     // the user has one already
        QString expected;
    } cases[] = {
        {"neither", false, false, user() + "/krvclient.ini"},
        {"only the installation's", true, false, install() + "/krvclient.ini"},
        {"only the user's", false, true, user() + "/krvclient.ini"},
        {"both: the user's", true, true, user() + "/krvclient.ini"},
    };
    for (const auto& c : cases) {
        QFile::remove(install() + "/krvclient.ini");
        QDir(user()).removeRecursively();
        if (c.shipped) {
            ASSERT_TRUE(writeFile(install() + "/krvclient.ini", "[general]\n"));
        }
        if (c.own) {
            ASSERT_TRUE(QDir().mkpath(user()));
            ASSERT_TRUE(writeFile(user() + "/krvclient.ini", "[general]\n"));
        }
        krvtest::ReadOnlyFolder readOnly(install());
        if (!readOnly.ok())
            GTEST_SKIP() << "the folder cannot be made read-only for this user here";
        EXPECT_FALSE(IsFolderWritable(install())) << c.what;
        EXPECT_EQ(WritableFolder(install()), user()) << c.what;
        EXPECT_EQ(SettingsFilePath(install()), c.expected) << c.what;
    }
}

TEST_F(Folders, TheUsersFolderFollowsTheXdgRule) {
    EXPECT_EQ(UserDataFolder(), root.filePath("data/krvclient"));
    // Unset, or not an absolute path: the default below the home folder.
    qputenv("HOME", root.path().toLocal8Bit());
    for (const QByteArray& value : {QByteArray(), QByteArray("relative/data")}) {
        if (value.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", value);
        EXPECT_EQ(UserDataFolder(), root.filePath(".local/share/krvclient")) << value.constData();
    }
    EXPECT_FALSE(IsFolderWritable(root.filePath("missing")));
}

TEST_F(Folders, APlugInTakesItsHostsLanguageFileElseTheClients) {
    // The host is this test program: its language file is named after it, beside it.
    const QString hostFile = LangFileName();
    ASSERT_TRUE(IsFolderWritable(QFileInfo(hostFile).absolutePath()));
    QFile::remove(hostFile);
    const QString plugins = install();
    EXPECT_EQ(PluginLangFilePath(plugins), hostFile) << "none at all: the host's name";
    ASSERT_TRUE(writeFile(plugins + "/krvclient.lang.ini", "[1]\n"));
    EXPECT_EQ(PluginLangFilePath(plugins), plugins + "/krvclient.lang.ini");
    {
        // A packaged plug-in takes the client's file from the user's folder.
        ASSERT_TRUE(QDir().mkpath(user()));
        ASSERT_TRUE(writeFile(user() + "/krvclient.lang.ini", "[1]\n"));
        krvtest::ReadOnlyFolder readOnly(plugins);
        if (readOnly.ok()) {
            EXPECT_EQ(PluginLangFilePath(plugins), user() + "/krvclient.lang.ini");
        }
    }
    ASSERT_TRUE(writeFile(hostFile, "[1]\n"));
    EXPECT_EQ(PluginLangFilePath(plugins), hostFile);
    QFile::remove(hostFile);
}

} // namespace
