#include "bench/rdp/roadbench.h"

#include "bench/support/benchsupport.h"

#include <QDir>

#include <algorithm>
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
            PrintFreeRdpEngine();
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

void Series::Add(double value) {
    if (value >= 0)
        values.push_back(value);
}

double Series::Median() const {
    return krvbench::Median(values);
}

std::string Series::Range() const {
    if (values.empty())
        return "-";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QString::asprintf("%.1f-%.1f", *low, *high).toStdString();
}

bool Series::Complete(int rounds) const {
    return static_cast<int>(values.size()) == rounds;
}

bool RoadFigures::Complete(int rounds) const {
    return rdpMs.Complete(rounds) && floorMs.Complete(rounds);
}

RoadFigures RunRounds(int rounds, const std::function<RdpRound()>& rdpRound,
                      const std::function<double()>& floorRound) {
    RoadFigures figures;
    for (int round = 0; round < rounds; ++round) {
        const RdpRound r = rdpRound();
        figures.connectMs.Add(r.connectMs);
        figures.rdpMs.Add(r.rdpMs);
        figures.floorMs.Add(floorRound());
    }
    krv::RdpControl::WaitForEndedSessions(10000);
    return figures;
}

void RoadFigures::Print(const std::string& rdpNote, const std::string& floorNote) const {
    const double rdp = rdpMs.Median();
    const double floor = floorMs.Median();
    std::printf("rdp loopback:   %8.1f ms  %s\n", rdp, rdpNote.c_str());
    std::printf("tcp floor:      %8.1f ms  %s\n", floor, floorNote.c_str());
    std::printf("ratio rdp/floor: %.2f\n", rdp / floor);
    std::printf("connect time:   %8.1f ms\n", connectMs.Median());
}

} // namespace krvbench
