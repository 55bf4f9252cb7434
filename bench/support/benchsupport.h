// What the benchmarks share: a minimal host for a channel plug-in (the entry points it calls and
// the events it is handed), feeding it a message over loopback TCP, medians, small files.
#pragma once

#include <QByteArray>
#include <QString>

#include <freerdp/svc.h>

#include <functional>
#include <vector>

namespace krvbench {

// The middle value (the upper one of an even count); -1 for none.
double Median(std::vector<double> values);

// Writes `bytes` to `path`, replacing what was there.
bool WriteFile(const QString& path, const QByteArray& bytes);

// Loads a channel plug-in and returns its VirtualChannelEntry; null when it does not load.
PVIRTUALCHANNELENTRY LoadEntry(const QString& plugin);

// Debian's own RDP client, xfreerdp (freerdp2-x11), installed with apt-get when it is missing
// (which needs root); empty when it cannot be had. `bench` names the benchmark in the note
// printed before installing.
QString StockRdpClient(const char* bench);

// Copies the plug-in library `built` into `folder` beside a settings file holding `settings`,
// as an installation has it; returns the copy's path, empty when it could not be made.
QString InstallPlugin(const QString& built, const QString& folder, const QByteArray& settings);

// This process's resident set and its peak since the last ResetPeakResident, in kB; -1 when
// the system does not say.
long ResidentKb();
long PeakResidentKb();
void ResetPeakResident();
// The heap memory this process has allocated and not freed, in kB (the sanitizer's count in a
// sanitizer build): unlike the resident set it does not move with pages the allocator keeps.
long HeapInUseKb();

// One channel host per process, as a remote-desktop client is for its plug-ins: it marks every
// channel initialised, opens them all, writes nothing back.
namespace host {

// The entry points to hand to VirtualChannelEntry.
CHANNEL_ENTRY_POINTS EntryPoints();

// True once the plug-in has registered its init and open events.
bool Initialised();
bool Opened();

// Hands the plug-in an init event (INITIALIZED, CONNECTED, DISCONNECTED, TERMINATED).
void Event(UINT event);

// Hands the plug-in `length` bytes of a `total`-byte message with their CHANNEL_FLAG_ flags.
void Data(const char* data, UINT32 length, UINT32 total, UINT32 flags);

// The first and last flags of the chunk at `offset` of `length` bytes in a `total`-byte message.
UINT32 ChunkFlags(qsizetype offset, qsizetype length, qsizetype total);

// Sends `message` over a loopback TCP socket from a thread of its own and hands what arrives to
// the plug-in in chunks of `chunk` bytes. `beforeSending` runs on the sending thread once it is
// connected, just before the first byte.
void FeedOverLoopback(const QByteArray& message, int chunk,
                      const std::function<void()>& beforeSending = {});

} // namespace host
} // namespace krvbench
