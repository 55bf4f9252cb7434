// What the plug-in benchmarks share: a private CUPS scheduler with capture queues, and the plug-in
// installed beside its settings, started in the process's one channel host and connected, as a
// host without Qt runs it.
#pragma once

#include "benchsupport.h"
#include "cupsfixture.h"
#include "tooloptions.h"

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
            host::Event(CHANNEL_EVENT_DISCONNECTED);
            host::Event(CHANNEL_EVENT_TERMINATED);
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
        CHANNEL_ENTRY_POINTS points = host::EntryPoints();
        if (!entry || !entry(&points)) {
            std::fprintf(stderr, "bench: the plug-in did not start\n");
            return false;
        }
        host::Event(CHANNEL_EVENT_INITIALIZED);
        host::Event(CHANNEL_EVENT_CONNECTED);
        connected_ = true;
        return true;
    }

    CupsFixture& Cups() { return cups_; }

private:
    CupsFixture cups_;
    QTemporaryDir folder_;
    bool connected_ = false;
};

} // namespace krvbench
