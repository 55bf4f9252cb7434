// Built on FreeRDP 2.11 only: its connection sequence sleeps 100 ms between reads (FreeRDP 3
// waits for the transport instead), so there the session thread's Sleep waits for the server.
#include "platform/rdp/rdpwait.h"

#include <winpr/synch.h>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

// WinPR's Sleep, as every caller in the process sees it: the program's own definition comes
// before the library's for FreeRDP's calls too. Without a session socket it is WinPR's own.
// With one it waits for that socket instead: FreeRDP only sleeps there between reading what the
// server sent and reading again, so the server's answer is what it waits for. A socket that
// closes or fails ends the wait too; FreeRDP's next read then reports it.
extern "C" VOID Sleep(DWORD dwMilliseconds) {
    const int fd = krv::SessionSocket();
    if (fd < 0 || dwMilliseconds == 0) {
        usleep(dwMilliseconds * 1000);
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return;
        pollfd watched = {fd, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left));
        if (ready != 0 && !(ready < 0 && errno == EINTR))
            return;
    }
}
