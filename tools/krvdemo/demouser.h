// The user of the headless demonstration: on a private desktop (Xvfb with a session bus and
// the accessibility bus) it starts the workstation's client, looks at its main window, connects
// to the first firm, clicks each button of the firm's screen inside the session and waits for
// what each document must become (a print job in its queue, a line of the fiscal program), keeps
// screenshots of both windows, and tells what arrived.
#pragma once

#include <QString>

struct DemoUserOptions {
    QString client;      // the program, in the workstation's folder beside its krvclient.ini
    QString documents;   // the firm's documents, as `krvdemo documents` wrote them
    QString out;         // the queues' folders and fiscal.log; the screenshots go here too
    QString firmLog;     // what the firm's server prints (the places of its buttons)
    QString firmPicture; // the first picture the firm's server drew
    QString clientLog;   // where the client's own output goes
};

// Prints its steps and the summary; 0 only when every document arrived as it must.
int RunDemoUser(const DemoUserOptions& options);
