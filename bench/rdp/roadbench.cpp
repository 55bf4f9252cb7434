#include "roadbench.h"

#include "benchsupport.h"

#include <QDir>

#include <cstdio>

namespace krvbench {

void PreferOffscreen() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

int RoundsMain(int argc, char** argv, const QString& program, const QString& description,
               int fallback, const std::function<int(int argc, char** argv, int rounds)>& run) {
    const krvtool::Usage usage{
        .program = program,
        .description = description,
        .operands = {{"ROUNDS", QStringLiteral("rounds, 1 to 100; default %1").arg(fallback),
                      true}},
        .exitStatuses = {{0, "every round gave its figures, printed as medians"},
                         {1, "a round failed (the figures of the others are printed)"}}};
    return krvtool::Run(
        usage, krvtool::CommandLineWords(argc, argv), [&](const krvtool::Arguments& arguments) {
            return run(argc, argv, static_cast<int>(arguments.OperandInteger(0, 1, 100, fallback)));
        });
}

bool StartServer(krvtest::TestServer& server, const QString& dir, const QStringList& arguments,
                 const QString& messageFile) {
    return server.Start(QStringList{QStringLiteral("--cert"), QDir(dir).filePath("server.pem"),
                                    QStringLiteral("--key"), QDir(dir).filePath("server.key")} +
                        arguments + QStringList{messageFile});
}

void AimControl(krv::RdpControl& control, const QString& dir, const QString& plugin, int port) {
    control.setCertificateStoreFile(QDir(dir).filePath(QStringLiteral("known")));
    control.setServer(QStringLiteral("127.0.0.1"));
    control.setUserName(QStringLiteral("BENCH"));
    control.AdvancedSettings()->setPluginDlls(plugin);
    control.AdvancedSettings6()->setRDPPort(port);
    control.AdvancedSettings6()->setClearTextPassword(QStringLiteral("bench"));
}

void RoadFigures::Add(double connect, double rdp, double floor) {
    if (connect >= 0)
        connectMs.push_back(connect);
    if (rdp >= 0)
        rdpMs.push_back(rdp);
    if (floor >= 0)
        floorMs.push_back(floor);
}

bool RoadFigures::Complete(int rounds) const {
    return rdpMs.size() == static_cast<size_t>(rounds) &&
           floorMs.size() == static_cast<size_t>(rounds);
}

RoadFigures RunRounds(int rounds, const std::function<RdpRound()>& rdpRound,
                      const std::function<double()>& floorRound) {
    RoadFigures figures;
    for (int round = 0; round < rounds; ++round) {
        const RdpRound r = rdpRound();
        const double f = floorRound();
        figures.Add(r.connectMs, r.rdpMs, f);
    }
    krv::RdpControl::WaitForEndedSessions(10000);
    return figures;
}

void RoadFigures::Print(const std::string& rdpNote, const std::string& floorNote) const {
    const double rdp = Median(rdpMs);
    const double floor = Median(floorMs);
    std::printf("rdp loopback:   %8.1f ms  %s\n", rdp, rdpNote.c_str());
    std::printf("tcp floor:      %8.1f ms  %s\n", floor, floorNote.c_str());
    std::printf("ratio rdp/floor: %.2f\n", rdp / floor);
    std::printf("connect time:   %8.1f ms\n", Median(connectMs));
}

} // namespace krvbench
