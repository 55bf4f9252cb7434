// The program's life from the single-instance check to the last session's end, for the
// installed program and for builds that take their options from elsewhere (tests, benchmarks).
#pragma once

#include "client/uclientdm.h"

#include <functional>

class TfMain;

// Runs the client with these options inside the application object the caller made; returns
// the exit code. `mainWindowCreated` sees the main window before it is first shown.
int RunProgram(TClientDMOptions options,
               const std::function<void(TfMain&)>& mainWindowCreated = {});
