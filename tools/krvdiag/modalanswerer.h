// Answers the windows a plug-in opens during a headless session (krvdiag replay, connect): each
// message box is printed as a "message: " line and answered (questions with the --confirm
// answer, a refused receipt cancel confirmed the next time), the receipt-cancel dialog is
// filled from --receipt and --serial or cancelled, and a preview is closed after --close-after
// milliseconds with a "preview: " line. A box that tells of documents without holding the
// session (one that counts the documents failing for one cause) is left open until it has
// counted none for --close-after milliseconds, then printed as a "message: " line and closed.
// What it met is kept for the session's thread to take: the boxes that are no question and the
// documents a counting box told of (each a document that did not come out), and the previews
// shown.
#pragma once

#include "tools/support/tooloptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <mutex>

class QAbstractButton;

struct AnswerOptions {
    bool confirm = true;
    QString receipt;
    QString serial;
    int closeAfterMs = 0;
};

// The options that set the answers (--confirm, --receipt, --serial, --close-after), and
// reading them.
QList<krvtool::Option> AnswerOptionList();
AnswerOptions ReadAnswerOptions(const krvtool::Arguments& arguments);

// What the plug-in showed since the last TakeSeen().
struct SeenWindows {
    int problems = 0;              // boxes other than questions
    QStringList previews;          // object names of the previews shown
    bool receiptCancelled = false; // the receipt-cancel dialog was cancelled
};

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    explicit ModalAnswerer(const AnswerOptions& options, QObject* parent = nullptr);

    // Called from any thread; the windows a call of the plug-in opened are all answered before
    // that call returns, and the boxes it left open are looked at first, so they are in what
    // the calling thread takes afterwards.
    SeenWindows TakeSeen();
    // The boxes other than questions of the whole run.
    int Problems() const;
    // Counts, prints and closes the counting boxes still open: the run is at its end.
    void CloseLastingBoxes();
    // Looks at the counting boxes at once (on the GUI thread), so that what a session's call
    // opened is printed before what comes after it.
    void lookAtLastingBoxes();

private:
    void look();
    void press(QAbstractButton* button);
    static bool fiscalOpen();

    AnswerOptions options_;
    QTimer timer_;
    bool busy_ = false;
    bool refusedCancel_ = false;
    QPointer<QWidget> preview_;
    // The receipt-cancel dialog the answers were typed into: when it refuses them and stays
    // open, it is cancelled rather than given the same answers again.
    QPointer<QWidget> typedInto_;
    // The counting boxes open: how many documents each has been counted for, and since when it
    // counted none more.
    struct Lasting {
        QPointer<QWidget> box;
        int counted = 0;
        int printed = 1; // the documents it told of when it was printed last
        QElapsedTimer quiet;
    };
    QList<Lasting> lasting_;
    bool closing_ = false;
    QElapsedTimer shown_;
    mutable std::mutex mutex_;
    SeenWindows seen_;
    int problems_ = 0;
};
