// Waiting for the server instead of for the clock. FreeRDP 2.11 drives the connection sequence
// (and a reactivation later in the session) as a loop that reads what has arrived and then
// sleeps 100 ms, so each of the sequence's ten or so round trips costs a tenth of a second even
// on loopback. This unit gives WinPR's Sleep a form that, on a session thread that has named
// its connection's socket, returns as soon as the server's next bytes arrive (and at the latest
// when the time is up); everywhere else it sleeps as WinPR does. FreeRDP 3 waits for the
// transport itself: on it the program keeps WinPR's Sleep (compat/connectsleep.cpp is built for
// FreeRDP 2.11 only), and the session socket is named to no effect.
#pragma once

namespace krv {

// The calling thread's connection socket, or -1 for none: from now on Sleep on this thread
// also ends when data arrives on it.
void SetSessionSocket(int fd);

// The socket named by this thread, -1 when none.
int SessionSocket();

} // namespace krv
