#include "bench/support/benchsupport.h"

#include "generated/buildconfig.h"
#include "tests/support/remminapassword.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KRV_BENCH_ASAN 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace krvbench {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

QByteArray TicketReport(QByteArray fixture, int pages, const QByteArray& title) {
    const qsizetype from = fixture.indexOf("<previewpages>");
    const qsizetype to = fixture.indexOf("</previewpages>");
    if (from < 0 || to < from)
        return QByteArray();
    QByteArray previews = "<previewpages>\n";
    for (int page = 0; page < pages; ++page) {
        const QByteArray n = QByteArray::number(page);
        previews += "<page" + n + "><b n=\"b1\" t=\"0\"><m n=\"m2\" u=\"" + title + "\"/></b>";
        for (int row = 0; row < 3; ++row)
            previews += "<b n=\"b5\" t=\"" + QByteArray::number(70 + row * 40) +
                        "\"><m n=\"m6\" u=\"Yolcu " + n + "." + QByteArray::number(row) +
                        "\"/><m n=\"m7\" u=\"PNR" + n + QByteArray::number(row) + "\"/></b>";
        previews += "<b n=\"PageFooter1\" t=\"200\"><m n=\"m13\" u=\"" +
                    QByteArray::number(page + 1) + "\"/></b></page" + n + ">\n";
    }
    return fixture.replace(from, to - from, previews);
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString ProgramFromPackages(const char* bench, const QString& program,
                            const QStringList& packages) {
    const QString found = QStandardPaths::findExecutable(program);
    if (!found.isEmpty())
        return found;
    std::fprintf(stderr, "%s: installing %s from Debian's archive for %s\n", bench,
                 packages.join(u' ').toLocal8Bit().constData(), program.toLocal8Bit().constData());
    QProcess apt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    apt.setProcessEnvironment(environment);
    apt.setProcessChannelMode(QProcess::ForwardedChannels);
    apt.start(QStringLiteral("apt-get"),
              QStringList{"install", "-y", "-qq", "--no-install-recommends"} + packages);
    apt.waitForFinished(600000);
    return QStandardPaths::findExecutable(program);
}

QString StockRdpClient(const char* bench) {
    return ProgramFromPackages(bench, QString::fromLatin1(krv::build::StockRdpClient),
                               {QString::fromLatin1(krv::build::StockRdpClientPackage)});
}

QString Remmina(const char* bench) {
    return ProgramFromPackages(bench, QStringLiteral("remmina"),
                               {QStringLiteral("remmina"), QStringLiteral("remmina-plugin-rdp")});
}

namespace {

// The secret Remmina's preferences give, under which its profiles keep passwords.
const QByteArray& remminaSecret() {
    static const QByteArray secret =
        QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    return secret;
}

} // namespace

void PrepareRemminaHome(const QString& folder, QProcessEnvironment& environment) {
    const QDir home(folder);
    home.mkpath(QStringLiteral(".config/remmina"));
    home.mkpath(QStringLiteral(".local/share/remmina"));
    // Nothing asks the user or the network at its start.
    WriteFile(home.filePath(QStringLiteral(".config/remmina/remmina.pref")),
              "[remmina_pref]\nperiodic_news_permitted=false\n"
              "periodic_usage_stats_permitted=false\ndisable_tray_icon=true\nsecret=" +
                  remminaSecret().toBase64() + "\n");
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
}

bool WriteRemminaProfile(const QString& file, const QString& server, const QString& size) {
    const QByteArray profile =
        "[remmina]\nname=bench\nprotocol=RDP\nserver=" + server.toUtf8() +
        "\nusername=T01\npassword=" + krvtest::RemminaPassword(remminaSecret(), "secret") +
        "\ncert_ignore=1\nsecurity=tls\n"
        "colordepth=32\nresolution_mode=0\nresolution_width=" +
        size.section(u'x', 0, 0).toUtf8() +
        "\nresolution_height=" + size.section(u'x', 1, 1).toUtf8() + "\ndisableautoreconnect=1\n";
    return WriteFile(file, profile);
}

void PrintFreeRdpEngine() {
    std::printf("freerdp=%s\n", krv::build::FreeRdpVersion);
}

PVIRTUALCHANNELENTRY LoadEntry(const QString& plugin) {
    return krvhost::LoadEntry(QFile::encodeName(plugin).toStdString()).entry;
}

QString InstallPlugin(const QString& built, const QString& folder, const QByteArray& settings) {
    const QString plugin = QDir(folder).filePath(QStringLiteral("krvrdpplugin.so"));
    QFile::remove(plugin);
    if (!QFile::copy(built, plugin) ||
        !WriteFile(QDir(folder).filePath(QStringLiteral("krvclient.ini")), settings))
        return QString();
    return plugin;
}

namespace {

long statusKb(const std::string& process, const std::string& field) {
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    return -1;
}

} // namespace

long ResidentKb() {
    return statusKb("self", "VmRSS:");
}

long ResidentKb(qint64 pid) {
    return statusKb(std::to_string(pid), "VmRSS:");
}

long PeakResidentKb() {
    return statusKb("self", "VmHWM:");
}

long AnonymousResidentKb() {
    return statusKb("self", "RssAnon:");
}

void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

long HeapInUseKb() {
#ifdef KRV_BENCH_ASAN
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
#endif
}

void FeedOverLoopback(krvhost::ChannelHost& host, const QByteArray& message, int chunk,
                      const std::function<void()>& beforeSending) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread sender([&] {
        const int out = socket(AF_INET, SOCK_STREAM, 0);
        ::connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (beforeSending)
            beforeSending();
        for (qsizetype sent = 0; sent < message.size();) {
            const ssize_t n = ::send(out, message.constData() + sent, message.size() - sent, 0);
            if (n <= 0)
                break;
            sent += n;
        }
        close(out);
    });
    const int in = accept(listener, nullptr, nullptr);
    std::vector<char> buffer(chunk);
    const UINT32 total = static_cast<UINT32>(message.size());
    for (UINT32 offset = 0; offset < total && host.Opened();) {
        const UINT32 want = std::min<UINT32>(chunk, total - offset);
        UINT32 got = 0;
        while (got < want) {
            const ssize_t n = recv(in, buffer.data() + got, want - got, 0);
            if (n <= 0)
                break;
            got += static_cast<UINT32>(n);
        }
        host.Chunk(buffer.data(), want, total,
                   krvhost::ChannelHost::ChunkFlags(offset, want, total));
        offset += want;
    }
    sender.join();
    close(in);
    close(listener);
}

} // namespace krvbench
