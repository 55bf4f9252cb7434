// What the benchmarks share: feeding a channel plug-in in its host a message over loopback TCP,
// the process's memory, medians, small files.
#pragma once

#include "tools/support/channelhost/channelhost.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace krvbench {

// The middle value (the upper one of an even count); -1 for none.
double Median(std::vector<double> values);

// A prepared report of `pages` pages on the ticket fixture's template (`fixture`, the text of
// tests/report/fixtures/ticket.fp3), each with five bands and eight memos, the first headed
// `title`, as a long cash-book report has them; empty when the fixture is not a report.
QByteArray TicketReport(QByteArray fixture, int pages, const QByteArray& title);

// Writes `bytes` to `path`, replacing what was there.
bool WriteFile(const QString& path, const QByteArray& bytes);

// The program `program` of Debian's `packages`, installed with apt-get when it is missing
// (which needs root); empty when it cannot be had. `bench` names the benchmark in the note
// printed before installing.
QString ProgramFromPackages(const char* bench, const QString& program, const QStringList& packages);
// The stock client of the FreeRDP the build is on (xfreerdp from freerdp2-x11, xfreerdp3 from
// freerdp3-x11).
QString StockRdpClient(const char* bench);
// Remmina with its RDP plug-in, the peer program the client's figures stand beside.
QString Remmina(const char* bench);
// A folder for Remmina's settings and profiles, as a first start of it finds them, with its
// calls for news and statistics off; what its environment needs to use the folder.
void PrepareRemminaHome(const QString& folder, QProcessEnvironment& environment);
// A Remmina connection profile for `server` ("host:port") at the desktop size `size` ("WxH"),
// user T01 with the password "secret" (kept as Remmina keeps one under the secret of the home
// PrepareRemminaHome made), TLS, the certificate taken as it is, no reconnection; false when it
// cannot be written.
bool WriteRemminaProfile(const QString& file, const QString& server, const QString& size);

// The key=value line that says which FreeRDP the figures were measured on: "freerdp=3.10.3".
void PrintFreeRdpEngine();

// The VirtualChannelEntry of the plug-in library `plugin`, loaded for the rest of the process;
// null when it does not load.
PVIRTUALCHANNELENTRY LoadEntry(const QString& plugin);

// Copies the plug-in library `built` into `folder` beside a settings file holding `settings`,
// as an installation has it; returns the copy's path, empty when it could not be made.
QString InstallPlugin(const QString& built, const QString& folder, const QByteArray& settings);

// This process's resident set and its peak since the last ResetPeakResident, and the resident
// set of the process `pid`, in kB; -1 when the system does not say.
long ResidentKb();
long ResidentKb(qint64 pid);
long PeakResidentKb();
void ResetPeakResident();
// The part of this process's resident set that is its own memory rather than files mapped into
// it, in kB; -1 when the system does not say.
long AnonymousResidentKb();
// The heap memory this process has allocated and not freed, in kB (the sanitizer's count in a
// sanitizer build): unlike the resident set it does not move with pages the allocator keeps.
long HeapInUseKb();

// Sends `message` over a loopback TCP socket from a thread of its own and hands what arrives to
// the plug-in in `host` in chunks of `chunk` bytes. `beforeSending` runs on the sending thread
// once it is connected, just before the first byte.
void FeedOverLoopback(krvhost::ChannelHost& host, const QByteArray& message, int chunk,
                      const std::function<void()>& beforeSending = {});

} // namespace krvbench
