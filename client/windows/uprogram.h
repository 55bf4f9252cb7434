// The program's life from the single-instance check to the last session's end, for the
// installed program and for builds that take their options from elsewhere (tests, benchmarks).
#pragma once

#include "uclientdm.h"

#include <functional>

class TfMain;

// Before the application object: FreeRDP logs only its fatal errors unless WLOG_LEVEL names a
// level. At its default it reports an ordinary logoff as errors on standard error, which no
// user can act on; the session window tells how each session ended.
void QuietFreeRDPLog();

// Runs the client with these options inside the application object the caller made; returns
// the exit code. `mainWindowCreated` sees the main window before it is first shown.
int RunProgram(TClientDMOptions options,
               const std::function<void(TfMain&)>& mainWindowCreated = {});
