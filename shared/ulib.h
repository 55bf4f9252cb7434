// Firm records, status-code texts and the small system helpers both deliverables share.
#pragma once

#include "texts/ulib_boxes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMessageBox;
class QWidget;

// ---- Firm records -------------------------------------------------------------------------

// One firm as the maker's remote configuration describes it. `Pass` goes to the remote-desktop
// control and nowhere else.
class TFirmObject {
public:
    TFirmObject(std::uint16_t wId, QString sName, QString sHost, std::uint16_t wPort, QString sPass)
        : Id(wId), Name(std::move(sName)), Host(std::move(sHost)), Port(wPort),
          Pass(std::move(sPass)) {}

    std::uint16_t Id;
    QString Name;
    QString Host;
    std::uint16_t Port;
    QString Pass;
};

// One firm entry registered on this workstation: which firm, and the terminal code (also the
// remote-desktop user name).
class TLocalFirmObject {
public:
    TLocalFirmObject(std::uint16_t wHostId, QString sTerminal)
        : HostId(wHostId), Terminal(std::move(sTerminal)) {}

    std::uint16_t HostId;
    QString Terminal;
};

// Owning lists: removing or clearing an element frees it.
using TFirmList = std::vector<std::unique_ptr<TFirmObject>>;
using TLocalFirmList = std::vector<std::unique_ptr<TLocalFirmObject>>;

// The first firm of the list with that id, or none.
TFirmObject* firmFromId(const TFirmList& list, std::uint16_t wId);

// ---- Status-code texts --------------------------------------------------------------------

// Text of a remote-desktop disconnect reason; only the low 16 bits are compared.
QString DisconnectReasonText(std::uint32_t code);
// Text of a remote-desktop fatal-error code.
QString FatalErrorText(std::int32_t code);

// ---- Programs and documents ---------------------------------------------------------------

// Opens a file, folder or link the way the desktop does, without waiting. An executable file
// is started.
void ShellOpen(const QString& file);

enum TRunProcessFlags : unsigned { rpHidden = 1, rpWait = 2, rpElevate = 4 };
inline constexpr std::int32_t kStillActive = 259;

// Starts `file` with the words of `parameters` (split as a shell would, never run through
// one). Result: -1 when it cannot start; 0 when started without waiting; otherwise its exit
// code, or 259 when the application was told to end during the wait.
std::int32_t RunProcess(const QString& file, const QString& parameters, unsigned flags);

// Whether RunProcess's elevation asks the user for an administrator's rights: true when
// polkit's pkexec is there to ask; without it a program to elevate starts as it is.
bool IsUACEnabled();

// Asking the application to end; RunProcess's wait stops early once it is asked.
void TerminateApplication();
bool ApplicationTerminated();

// ---- Files and text -----------------------------------------------------------------------

// The four version numbers the build wrote into an executable or library. False, with the
// outputs untouched, for a file without them.
bool GetFileVersion(const QString& file, std::uint16_t& major, std::uint16_t& minor,
                    std::uint16_t& release, std::uint16_t& build);

// The part after the last "/"; else after the last "\"; else empty.
QString UrlFileName(const QString& text);

// ---- Windows and display ------------------------------------------------------------------

// Restores, raises and activates a window; true when it is the active window afterwards.
bool BringToForeground(QWidget* window);

// Switches a monitor to a mode for this session; false, with nothing changed, when the monitor
// has no output or the mode cannot be set.
bool SetDisplayMode(int monitor, int width, int height, int bitsPerPixel);

// ---- Stream scrambler ---------------------------------------------------------------------

// Rewrites every byte in place: byte p becomes ~byte ^ low 8 bits of (key >> (p mod 32)).
// Its own inverse.
void DescrambleStream(QByteArray& stream, std::uint16_t key);
