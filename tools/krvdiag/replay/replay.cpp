// krvdiag replay: a stand-in remote-desktop host. It loads a channel plug-in, hands it its own
// entry points, connects, delivers message files in chunks from a session thread, and answers
// the plug-in's windows as a user would.
#include "diagcommand.h"
#include "modalanswerer.h"

#include <freerdp/svc.h>

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <thread>

namespace {

struct ReplayOptions {
    qsizetype chunkSize = 1600;
    AnswerOptions answers;
    QString plugin;
    QStringList files;
};

// The host side of the channel ABI, for one session.
struct Host {
    PCHANNEL_INIT_EVENT_FN initEvent = nullptr;
    PCHANNEL_OPEN_EVENT_FN openEvent = nullptr;
    int handle = 0; // the address is the init handle
};
Host gHost;
constexpr DWORD kOpenHandle = 7;

UINT VCAPITYPE hostInit(LPVOID* ppInitHandle, PCHANNEL_DEF pChannel, INT channelCount, ULONG,
                        PCHANNEL_INIT_EVENT_FN pChannelInitEventProc) {
    if (!ppInitHandle || !pChannel || channelCount <= 0)
        return CHANNEL_RC_BAD_CHANNEL;
    *ppInitHandle = &gHost.handle;
    for (INT i = 0; i < channelCount; ++i)
        pChannel[i].options |= CHANNEL_OPTION_INITIALIZED;
    gHost.initEvent = pChannelInitEventProc;
    return CHANNEL_RC_OK;
}

UINT VCAPITYPE hostOpen(LPVOID pInitHandle, LPDWORD pOpenHandle, PCHAR,
                        PCHANNEL_OPEN_EVENT_FN pChannelOpenEventProc) {
    if (pInitHandle != &gHost.handle || !pOpenHandle)
        return CHANNEL_RC_BAD_INIT_HANDLE;
    *pOpenHandle = kOpenHandle;
    gHost.openEvent = pChannelOpenEventProc;
    return CHANNEL_RC_OK;
}

UINT VCAPITYPE hostClose(DWORD) {
    return CHANNEL_RC_OK;
}

UINT VCAPITYPE hostWrite(DWORD, LPVOID, ULONG, LPVOID) {
    return CHANNEL_RC_NOT_OPEN;
}

// The session thread: the plug-in's whole life, as a remote-desktop client drives it.
int runSession(const ReplayOptions& options, PVIRTUALCHANNELENTRY entry,
               const QList<QByteArray>& messages) {
    CHANNEL_ENTRY_POINTS points{};
    points.cbSize = sizeof(points);
    points.protocolVersion = VIRTUAL_CHANNEL_VERSION_WIN2000;
    points.pVirtualChannelInit = hostInit;
    points.pVirtualChannelOpen = hostOpen;
    points.pVirtualChannelClose = hostClose;
    points.pVirtualChannelWrite = hostWrite;
    if (!entry(&points)) {
        std::fprintf(stderr, "replay: the plug-in refused to start\n");
        return 1;
    }
    if (!gHost.initEvent) {
        std::fprintf(stderr, "replay: the plug-in registered no channel\n");
        return 1;
    }
    gHost.initEvent(&gHost.handle, CHANNEL_EVENT_INITIALIZED, nullptr, 0);
    gHost.initEvent(&gHost.handle, CHANNEL_EVENT_CONNECTED, nullptr, 0);
    int status = 0;
    if (!gHost.openEvent) {
        std::fprintf(stderr, "replay: the plug-in opened no channel\n");
        status = 1;
    }
    for (const QByteArray& message : messages) {
        if (!gHost.openEvent)
            break;
        const auto total = static_cast<UINT32>(message.size());
        qsizetype offset = 0;
        do {
            const qsizetype length = std::min(options.chunkSize, message.size() - offset);
            UINT32 flags = 0;
            if (offset == 0)
                flags |= CHANNEL_FLAG_FIRST;
            if (offset + length >= message.size())
                flags |= CHANNEL_FLAG_LAST;
            gHost.openEvent(kOpenHandle, CHANNEL_EVENT_DATA_RECEIVED,
                            const_cast<char*>(message.constData() + offset),
                            static_cast<UINT32>(length), total, flags);
            offset += length;
        } while (offset < message.size());
    }
    gHost.initEvent(&gHost.handle, CHANNEL_EVENT_DISCONNECTED, nullptr, 0);
    gHost.initEvent(&gHost.handle, CHANNEL_EVENT_TERMINATED, nullptr, 0);
    return status;
}

int replay(const QStringList& arguments) {
    ReplayOptions options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        bool ok = true;
        if (a == QLatin1String("--chunk-size") && hasValue) {
            options.chunkSize = arguments[++i].toLongLong(&ok);
            ok = ok && options.chunkSize > 0;
        } else if (a == QLatin1String("--confirm") && hasValue) {
            const QString v = arguments[++i];
            ok = v == QLatin1String("yes") || v == QLatin1String("no");
            options.answers.confirm = v == QLatin1String("yes");
        } else if (a == QLatin1String("--receipt") && hasValue) {
            options.answers.receipt = arguments[++i];
        } else if (a == QLatin1String("--serial") && hasValue) {
            options.answers.serial = arguments[++i];
        } else if (a == QLatin1String("--close-after") && hasValue) {
            options.answers.closeAfterMs = arguments[++i].toInt(&ok);
            ok = ok && options.answers.closeAfterMs >= 0;
        } else if (a.startsWith(QLatin1String("--"))) {
            ok = false;
        } else if (options.plugin.isEmpty()) {
            options.plugin = a;
        } else {
            options.files.append(a);
        }
        if (!ok) {
            std::fprintf(stderr, "replay: bad argument %s\n", a.toLocal8Bit().constData());
            return 2;
        }
    }
    if (options.plugin.isEmpty() || options.files.isEmpty()) {
        std::fprintf(stderr, "replay: a plug-in and at least one message file are needed\n");
        return 2;
    }
    QList<QByteArray> messages;
    for (const QString& name : options.files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "replay: cannot read %s\n", name.toLocal8Bit().constData());
            return 1;
        }
        messages.append(file.readAll());
    }
    void* library = dlopen(options.plugin.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "replay: %s\n", dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<PVIRTUALCHANNELENTRY>(dlsym(library, "VirtualChannelEntry"));
    if (!entry) {
        std::fprintf(stderr, "replay: the plug-in has no VirtualChannelEntry\n");
        return 1;
    }

    ModalAnswerer answerer(options.answers);
    std::atomic<int> status{0};
    std::thread session;
    QTimer::singleShot(0, [&] {
        session = std::thread([&] {
            status = runSession(options, entry, messages);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });
    });
    qApp->setQuitOnLastWindowClosed(false);
    qApp->exec();
    session.join();
    return status;
}

} // namespace

KRV_DIAG_COMMAND(replay,
                 "replay [--chunk-size N] [--confirm yes|no] [--receipt R --serial S] "
                 "[--close-after MS] PLUGIN MESSAGE_FILE...",
                 replay);
