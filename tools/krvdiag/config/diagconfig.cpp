// `krvdiag config`: runs the client's start-up in a folder without windows of its own and
// prints what it got and where from, so support can see what a workstation would load.
#include "client/uclientdm.h"
#include "texts/uorvekinilang.h"
#include "tools/krvdiag/diagcommand.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSslCertificate>

namespace {

// Exit statuses of run, also listed in configUsage: a change here reaches the help text, but a new
// status needs its own entry there.
constexpr int kFresh = 0;
constexpr int kNoStart = 1;
constexpr int kCachedCopy = 3;

// Builds the usage on demand; the registration at the end of the file passes this function, not
// its result. The part of the program name after the first space, "config", becomes the
// subcommand's name.
krvtool::Usage configUsage() {
    return krvtool::Usage{
        .program = QStringLiteral("krvdiag config"),
        .description = QStringLiteral(
            "Runs the client's start-up as if the client stood in a folder: downloads the remote "
            "configuration and the language file, reads them as the client does, and prints where "
            "each came from (\"configuration: \" and \"language file: \": downloaded, or the "
            "cached copy and its age when the download failed), then the build, every firm the "
            "client will offer and the first line of each news text. Each message box is printed "
            "as a \"message: \" line. Passwords are never printed."),
        .options =
            {{"--folder", "DIR", "the installation folder; default krvdiag's own"},
             {"--base-url", "URL",
              "scheme, host and port of the configuration server; default the build's"},
             {"--ca-file", "FILE",
              "a PEM file of CA certificates trusted besides the system's; default the build's"}},
        .exitStatuses = {
            {kFresh, "the start-up went through on fresh downloads"},
            {kNoStart, "the client would end: no usable configuration, downloaded or cached"},
            {kCachedCopy, "the start-up went through, but a download failed and a cached copy (or, "
                          "for the language file, the built-in texts) stood in"}}};
}

// The start-up's downloads, counted as they open, so a failure can be told to the one running.
class DownloadWatch : public TClientProgress {
public:
    // Only openings matter to run, which uses the count to tell which download a message box
    // belongs to; the remaining notifications are deliberately empty.
    void DownloadOpen(const QString&, bool) override { ++opened; }
    void DownloadWorkBegin(qint64) override {}
    void DownloadWork(qint64) override {}
    void DownloadClose() override {}
    void ShowStatus(const QString&) override {}
    void CloseStatus() override {}

    // 0 before any download, 1 once the configuration's has opened, 2 once the language file's
    // has.
    int opened = 0;
};

// Gives an age in units that grow with it, each starting at twice its size so that small counts
// keep some precision. 90 gives "90 s", 150 gives "2 min", 7500 gives "2 h 5 min" and 180000 gives
// "2 d 2 h". Remainders are cut off, not rounded. The caller passes no negative value.
QString ageText(qint64 seconds) {
    if (seconds < 120)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 2 * 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    if (seconds < 2 * 86400)
        return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60);
    return QStringLiteral("%1 d %2 h").arg(seconds / 86400).arg(seconds / 3600 % 24);
}

// Where a downloaded file of the start-up came from.
QString sourceText(bool failed, const QString& url, const QString& file, const QString& none) {
    // The failure flag decides, not the file: a file in the folder is described as a cached copy
    // only when the download failed. Its age is taken from its modification time, and a time in
    // the future counts as 0 s old.
    if (!failed)
        return QStringLiteral("downloaded from %1").arg(url);
    const QFileInfo info(file);
    if (!info.exists())
        return QStringLiteral("the download from %1 failed; %2").arg(url, none);
    const QDateTime stamp = info.lastModified();
    return QStringLiteral("the download from %1 failed; cached copy %2 of %3 (%4 old)")
        .arg(url, file, stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             ageText(std::max<qint64>(0, stamp.secsTo(QDateTime::currentDateTime()))));
}

// Lets the TClientDM constructor do the whole start-up with options pointed at the chosen folder,
// gathers failures from the message boxes it shows meanwhile, then prints what the object holds.
int run(const krvtool::Arguments& a) {
    TClientDMOptions options = TClientDMOptions::FromBuild();
    const QString folder =
        a.Value(QStringLiteral("--folder"), QCoreApplication::applicationDirPath());
    // The build's value is the fallback, so an option left out changes nothing.
    options.baseUrl = a.Value(QStringLiteral("--base-url"), options.baseUrl);
    options.caFile = a.Value(QStringLiteral("--ca-file"), options.caFile);
    // Checked before the start-up begins, so a mistyped folder is reported as a usage error and
    // not as a failed download or a missing configuration.
    if (!QFileInfo(folder).isDir())
        throw krvtool::UsageError(QStringLiteral("no folder \"%1\"").arg(folder));
    // A CA file that trusts nothing would turn every download into a certificate failure.
    if (!options.caFile.isEmpty() &&
        (!QFileInfo(options.caFile).isFile() ||
         QSslCertificate::fromPath(options.caFile, QSsl::Pem).isEmpty()))
        throw krvtool::UsageError(
            QStringLiteral("--ca-file \"%1\" is not a readable file of PEM certificates")
                .arg(options.caFile));
    // The start-up runs as if the client program stood in that folder.
    options.programPath = QDir(folder).absoluteFilePath(QStringLiteral("krvclient"));
    // Declared before dm because the options carry a plain pointer to it.
    DownloadWatch watch;
    options.progress = &watch;
    // The start-up downloads the configuration first, then the language file; each failure
    // shows one box, the warning with its cause below, while its download is the latest opened.
    const QString downloadFail = GetLangText(QStringLiteral("Client_Warning_DownloadFail"));
    // Indexed by the number of downloads opened: 1 is the configuration, 2 the language file, and
    // 0 stays unused.
    bool failed[3] = {false, false, false};
    // Stands in for the message boxes, so nothing waits for a click: each text is printed and
    // answered with false. It has to be set before dm is constructed, since the boxes come up
    // during construction.
    SetMessageBoxHandler([&](TMessageBoxKind, const QString& text) {
        PrintMessageLine(text);
        // The text must go on with a carriage return after the warning, which is where the cause
        // follows. The bounds on opened keep the index inside the array. A warning shown while
        // opened is 2, for instance, marks the language file.
        if (text.startsWith(downloadFail + u'\r') && watch.opened >= 1 && watch.opened <= 2)
            failed[watch.opened] = true;
        return false;
    });
    const TClientDM dm(options);
    // The handler refers to locals of this function, so it is taken off as soon as the start-up is
    // over.
    SetMessageBoxHandler({});
    // Comes before the sources are printed: with no usable configuration there is nothing to list,
    // and this status wins over the cached-copy one. The message lines already printed tell the
    // cause.
    if (dm.TerminationRequested())
        return kNoStart;

    PrintLine(QStringLiteral("configuration: ") +
              sourceText(failed[1], dm.ConfigUrl(), dm.ConfigFileName(), QStringLiteral("none")));
    PrintLine(QStringLiteral("language file: ") +
              sourceText(failed[2], dm.LangFileUrl(), dm.LangFileName(),
                         QStringLiteral("none, the built-in texts stand in")));
    PrintLine(QStringLiteral("build: %1").arg(dm.wBuild));
    for (const auto& firm : dm.oFirmList)
        PrintLine(QStringLiteral("firm: %1 %2 %3:%4")
                      .arg(firm->Id)
                      .arg(firm->Name, firm->Host)
                      .arg(firm->Port));
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // Languages without a news text are skipped. A text that is not empty splits into at least one
    // part, so first() has something to return, though that part is empty when the text opens with
    // a line break.
    for (unsigned language = 0; language < 6; ++language) {
        const QString& news = MainMessage(dm, language);
        if (!news.isEmpty())
            PrintLine(
                QStringLiteral("news %1: %2").arg(language).arg(news.split(lineBreak).first()));
    }
    // One failed download is enough for the cached-copy status, even when the other file came
    // fresh.
    return failed[1] || failed[2] ? kCachedCopy : kFresh;
}

} // namespace

// Defines a static object whose constructor adds the command before main runs; nothing else has to
// name this file's functions.
KRV_DIAG_COMMAND(config, configUsage, run);
