// What bench_rdp and bench_road share: the test server and the control of an RDP round, the
// figures of the rounds and how they are printed.
#pragma once

#include "platform/rdp/rdpcontrol.h"
#include "tests/rdp/rdptestsupport.h"
#include "tools/support/tooloptions.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace krvbench {

// QT_QPA_PLATFORM=offscreen unless one is set already.
void PreferOffscreen();

// The main of a benchmark of rounds, whose command line is [ROUNDS] (1 to 100, `fallback` when
// absent): runs `run` with the rounds, or answers --help, --version and a bad command line.
int RoundsMain(int argc, char** argv, const QString& program, const QString& description,
               int fallback, const std::function<int(int argc, char** argv, int rounds)>& run);

// Starts krvtestserver with the certificate "server" in `dir`, `arguments`, then the message.
bool StartServer(krvtest::TestServer& server, const QString& dir, const QStringList& arguments,
                 const QString& messageFile);

// Aims `control` at the server on loopback, with `plugin` loaded and its known hosts in `dir`.
void AimControl(krv::RdpControl& control, const QString& dir, const QString& plugin, int port);

// What an RDP round gives: the connect time and the time of the message's road, -1 when not.
struct RdpRound {
    double connectMs = -1;
    double rdpMs = -1;
};

// The rounds' figures of one measure; a negative one (a round that failed) is left out.
struct Series {
    std::vector<double> values;

    void Add(double value);
    double Median() const;
    // The lowest and the highest figure ("12.3-45.6"), "-" without any.
    std::string Range() const;
    // Every one of `rounds` rounds gave its figure.
    bool Complete(int rounds) const;
};

// The figures of all rounds.
struct RoadFigures {
    Series connectMs, rdpMs, floorMs;

    // Every round gave both its rdp and its floor figure.
    bool Complete(int rounds) const;
    // The medians, each rdp and floor line followed by its note.
    void Print(const std::string& rdpNote, const std::string& floorNote) const;
};

// Runs `rounds` rounds, each an RDP round then a floor round (its figure, -1 when it failed),
// then waits for the sessions to end.
RoadFigures RunRounds(int rounds, const std::function<RdpRound()>& rdpRound,
                      const std::function<double()>& floorRound);

} // namespace krvbench
