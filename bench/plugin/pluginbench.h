// What the plug-in benchmarks share: a private CUPS scheduler with capture queues, and the plug-in
// installed beside its settings, started in a channel host and connected, as a host without Qt
// runs it.
#pragma once

#include "bench/support/benchsupport.h"
#include "tests/fixtures/cups/cupsfixture.h"
#include "tools/support/tooloptions.h"

#include <QTemporaryDir>
#include <cstdio>

namespace krvbench {

// The option that names another plug-in library to measure (an older build, say).
inline krvtool::Option PluginOption() {
    return {QStringLiteral("--plugin"), QStringLiteral("FILE"),
            QStringLiteral("the plug-in library to measure; default the built one")};
}

class PluginBench {
public:
    PluginBench() = default;
    PluginBench(const PluginBench&) = delete;
    PluginBench& operator=(const PluginBench&) = delete;
    ~PluginBench() {
        if (connected_) {
            host_.Event(CHANNEL_EVENT_DISCONNECTED);
            host_.Terminate();
        }
    }

    // Starts the scheduler with `queues`, installs the plug-in (--plugin, or the built one) with
    // `settings` and connects it. False, with the reason on standard error, when it cannot.
    bool Start(const krvtool::Arguments& arguments, const QStringList& queues,
               const QByteArray& settings) {
        if (!cups_.Start(queues)) {
            std::fprintf(stderr, "bench: %s\n", cups_.Error().toLocal8Bit().constData());
            return false;
        }
        const QString plugin =
            InstallPlugin(arguments.Value(QStringLiteral("--plugin"),
                                          QStringLiteral(KRV_STAGE_DIR "/krvrdpplugin.so")),
                          folder_.path(), settings);
        // The plug-in's own application, in a host without one, draws nowhere.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const PVIRTUALCHANNELENTRY entry = plugin.isEmpty() ? nullptr : LoadEntry(plugin);
        if (!entry || !host_.Enter(entry)) {
            std::fprintf(stderr, "bench: the plug-in did not start\n");
            return false;
        }
        host_.Connect();
        connected_ = true;
        return true;
    }

    CupsFixture& Cups() { return cups_; }
    // The session the plug-in runs in, and a whole message to it in chunks of 1600 bytes.
    krvhost::ChannelHost& Host() { return host_; }
    void Send(const QByteArray& message) {
        host_.Send(message.constData(), static_cast<std::size_t>(message.size()));
    }

private:
    CupsFixture cups_;
    krvhost::ChannelHost host_;
    QTemporaryDir folder_;
    bool connected_ = false;
};

} // namespace krvbench
