// The built Debian package as an administrator and Debian's tools see it: what it holds and
// where, its control fields, lintian, the desktop entry and AppStream validators, and the
// version its stripped programs still carry.
#include "generated/buildconfig.h"
#include "shared/ulib.h"
#include "tests/package/packagetools.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using krvtest::PackageFile;
using krvtest::RunProgram;

const QString kInstall = QStringLiteral(KRV_INSTALL_DIR);
const QString kAddins = QStringLiteral(KRV_FREERDP_ADDIN_DIR);

class Package : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo::exists(PackageFile()))
            << "the package_build test makes " << PackageFile().toStdString();
    }
    // The package unpacked into `dir`, as dpkg would lay it out.
    static bool unpack(const QTemporaryDir& dir) {
        return RunProgram(QStringLiteral("dpkg-deb"), {"-x", PackageFile(), dir.path()}).exitCode ==
               0;
    }
    static QString field(const QString& name) {
        return RunProgram(QStringLiteral("dpkg-deb"), {"--field", PackageFile(), name})
            .output.trimmed();
    }
};

TEST_F(Package, HoldsTheInstallationFolderTheCommandAndTheDesktopFilesOwnedByRoot) {
    const krvtest::Run listing = RunProgram(QStringLiteral("dpkg-deb"), {"-c", PackageFile()});
    ASSERT_EQ(listing.exitCode, 0) << listing.output.toStdString();
    krvtest::SaveArtifact(QStringLiteral("package-contents.txt"), listing.output);

    // Each file and link: its mode and, for a link, where it points.
    QMap<QString, QString> found;
    for (const QString& line : listing.output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.simplified().split(u' ');
        ASSERT_GE(words.size(), 6) << line.toStdString();
        EXPECT_EQ(words[1], "root/root") << line.toStdString();
        if (words[0].startsWith(u'd'))
            continue;
        const QString path = words[5].mid(1); // "./opt/..." as "/opt/..."
        found[path] = words[0] + (words.size() > 7 ? u' ' + words[7] : QString());
    }
    const QString exe = QStringLiteral("-rwxr-xr-x");
    const QString data = QStringLiteral("-rw-r--r--");
    const QString apps = QStringLiteral("/usr/share/icons/hicolor/%1/apps/krvclient.%2");
    const QMap<QString, QString> expected = {
        {kInstall + "/krvclient", exe},
        {kInstall + "/krvdiag", exe},
        {kInstall + "/krvrdpplugin.so", data},
        {"/usr/bin/krvclient", "lrwxrwxrwx " + kInstall + "/krvclient"},
        {kAddins + "/libKRVRdp-client.so", data},
        {"/usr/share/applications/krvclient.desktop", data},
        {"/usr/share/metainfo/" KRV_APPSTREAM_ID ".metainfo.xml", data},
        {apps.arg("scalable", "svg"), data},
        {apps.arg("48x48", "png"), data},
        {apps.arg("128x128", "png"), data},
        {"/usr/share/man/man1/krvclient.1.gz", data},
        {"/usr/share/doc/krvclient/copyright", data},
        {"/usr/share/doc/krvclient/changelog.gz", data},
        {"/usr/share/lintian/overrides/krvclient", data},
    };
    EXPECT_EQ(found, expected);
}

TEST_F(Package, ControlFieldsNameTheBuildAndWhatTheProgramsNeed) {
    EXPECT_EQ(field("Package"), "krvclient");
    EXPECT_EQ(field("Version"), KRV_PACKAGE_VERSION);
    EXPECT_EQ(field("Architecture"),
              RunProgram(QStringLiteral("dpkg"), {"--print-architecture"}).output.trimmed());
    const QString depends = field("Depends");
    krvtest::SaveArtifact(QStringLiteral("package-control.txt"),
                          RunProgram(QStringLiteral("dpkg-deb"), {"-I", PackageFile()}).output);
    EXPECT_TRUE(
        field("Version").endsWith(QStringLiteral("+freerdp%1").arg(krv::build::FreeRdpMajor)));
    // What dpkg-shlibdeps found in the programs, and what they need besides: the libraries of
    // the FreeRDP the build is on, and the names of the release (Debian 13 renamed a few for
    // its 64-bit time).
    const QString freerdp = QString::number(krv::build::FreeRdpMajor);
    for (const QString& package :
         {QStringLiteral("libc6"), QStringLiteral("libqt6widgets6"),
          QStringLiteral("libqt6network6"), QStringLiteral("libqt6pdf6"),
          "libfreerdp" + freerdp + '-' + freerdp, "libfreerdp-client" + freerdp + '-' + freerdp,
          "libwinpr" + freerdp + '-' + freerdp, QStringLiteral("libcups2(t64)?"),
          QStringLiteral("libzip[45]"), QStringLiteral("libssl3(t64)?"), QStringLiteral("zlib1g"),
          QStringLiteral("cups-client"), QStringLiteral("fonts-dejavu-extra"),
          QStringLiteral("fonts-dejavu-core")}) {
        const QRegularExpression entry(QStringLiteral("(^|, )%1( \\(|,|$)").arg(package));
        EXPECT_TRUE(entry.match(depends).hasMatch())
            << package.toStdString() << " in " << depends.toStdString();
    }
    EXPECT_FALSE(depends.contains("-dev")) << depends.toStdString();
}

TEST_F(Package, LintianAndTheDesktopAndAppStreamValidatorsFindNoFault) {
    const krvtest::Run lintian =
        RunProgram(QStringLiteral("lintian"), {"--fail-on", "error", "--info", PackageFile()});
    krvtest::SaveArtifact(QStringLiteral("package-lintian.txt"), lintian.output);
    EXPECT_EQ(lintian.exitCode, 0) << lintian.output.toStdString();
    EXPECT_FALSE(QRegularExpression(QStringLiteral("(^|\n)E: ")).match(lintian.output).hasMatch())
        << lintian.output.toStdString();

    QTemporaryDir tree;
    ASSERT_TRUE(unpack(tree));
    const krvtest::Run desktop =
        RunProgram(QStringLiteral("desktop-file-validate"),
                   {tree.filePath("usr/share/applications/krvclient.desktop")});
    krvtest::SaveArtifact(QStringLiteral("package-desktop-file-validate.txt"), desktop.output);
    EXPECT_EQ(desktop.exitCode, 0) << desktop.output.toStdString();
    EXPECT_EQ(desktop.output, "") << "not even a hint";

    // The whole tree: the metainfo, its desktop entry and the icons together. Without a
    // network, the home page is not fetched.
    const krvtest::Run appstream = RunProgram(
        QStringLiteral("appstreamcli"), {"validate-tree", "--no-net", "--pedantic", tree.path()});
    krvtest::SaveArtifact(QStringLiteral("package-appstreamcli.txt"), appstream.output);
    EXPECT_EQ(appstream.exitCode, 0) << appstream.output.toStdString();
}

TEST_F(Package, TheStrippedProgramsStillCarryTheBuildsVersion) {
    QTemporaryDir tree;
    ASSERT_TRUE(unpack(tree));
    // The package's version is the programs' own and then the FreeRDP it is for:
    // "1.0.0.7+freerdp3".
    const QStringList parts = QStringLiteral(KRV_PACKAGE_VERSION).section(u'+', 0, 0).split(u'.');
    ASSERT_EQ(parts.size(), 4);
    for (const QString& file : {kInstall + "/krvclient", kInstall + "/krvrdpplugin.so",
                                kAddins + "/libKRVRdp-client.so"}) {
        std::uint16_t major = 0, minor = 0, release = 0, build = 0;
        ASSERT_TRUE(GetFileVersion(tree.path() + file, major, minor, release, build))
            << file.toStdString();
        EXPECT_EQ(QStringList({QString::number(major), QString::number(minor),
                               QString::number(release), QString::number(build)}),
                  parts)
            << file.toStdString();
        // Stripped, as Debian ships programs: no symbol table is left.
        const krvtest::Run sections =
            RunProgram(QStringLiteral("readelf"), {"-S", "-W", tree.path() + file});
        EXPECT_FALSE(sections.output.contains(".symtab")) << file.toStdString();
    }
}

} // namespace
