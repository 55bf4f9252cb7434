// Where the plug-in's windows live. In a host with a QApplication that is the host's GUI
// thread; in a host without Qt the plug-in starts one application on a thread of its own and
// keeps it for the life of the process. Host threads hand window work over and wait for it.
#pragma once

#include <functional>

namespace plugin_gui {

// True when windows can be shown (the host has a QApplication, or none and ours started).
bool Available();

// True when the windows live in the plug-in's own application (a host without Qt, such as a
// stock remote-desktop client), which the plug-in then sets up like a program of its own.
bool OwnApplication();

// Runs `work` on the GUI thread and returns when it is done; an exception it raises is raised
// again here. Without a GUI `work` is not run and false is returned.
bool Run(const std::function<void()>& work);

// Queues `work` for the GUI thread without waiting; calls keep their order.
void Post(std::function<void()> work);

} // namespace plugin_gui
