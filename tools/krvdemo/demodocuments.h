// The documents of the demonstration firms' ticketing application, one for each button of its
// screen, and what a sales office must make of each: the bytes its printer gets, the text a
// printed report holds, or the fiscal program's command line.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

struct DemoDocument {
    QString caption; // the button on the firm's screen
    QString file;    // the name of its files: FILE.msg (the channel message), FILE.printed
    int kind = 0;    // the content kind
    QByteArray message;
    // The printer's bytes, exactly (raw text after the plug-in's line rules, a PDF as sent);
    // empty when the report engine draws the document or it goes to the fiscal register.
    QByteArray printed;
    QString reportText;      // a report: a text of its printed page
    QString fiscalArguments; // a fiscal command: the program's arguments after "-c PORT"
};

// What a user types into the plug-in's receipt-cancel dialog in the headless demonstration.
inline constexpr const char* kCancelReceiptNo = "1234";
inline constexpr const char* kCancelFiscalSerial = "DM00012345";

// The six documents of the firm called `firm`, in the order of the screen's buttons. A PDF is
// drawn anew at each call, so its bytes differ from one call to the next.
std::vector<DemoDocument> DemoDocuments(const QString& firm);
