// Termination requests from the desktop (SIGTERM at logout, SIGINT in a terminal) reach the
// program as an ordinary quit of its event loop, so it ends its sessions and exits cleanly.
#pragma once

void QuitOnTerminationSignals();

// True once such a request came; one that came during start-up (while a message box of the
// start-up was open, say) stops the program before its main window.
bool TerminationSignalled();
