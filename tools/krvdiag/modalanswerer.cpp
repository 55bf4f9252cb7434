/*
 * Acts as the user of the plug-in's windows. A 10 ms timer calls look, which first serves the
 * boxes that count failures and then the active modal window: a message box, the receipt-cancel
 * dialog or a preview. What was seen goes into two tallies under one mutex: seen_, emptied by
 * TakeSeen, and problems_, which runs on for the object's life. Widgets are touched on the
 * object's own thread, so TakeSeen and CloseLastingBoxes, when called from another thread, hand
 * their work over and wait. That needs the object's event loop to be running.
 */
#include "tools/krvdiag/modalanswerer.h"

#include "tools/krvdiag/diagcommand.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <utility>

QList<krvtool::Option> AnswerOptionList() {
    return {{"--confirm", "yes|no",
             "the answer to the plug-in's questions; a receipt cancel refused once is confirmed "
             "the next time; default yes"},
            {"--receipt", "R", "the receipt number typed into the receipt-cancel dialog"},
            {"--serial", "S",
             "the fiscal memory serial typed into that dialog; without both it is cancelled"},
            {"--close-after", "MS",
             "milliseconds a preview stays open before it is closed, and a box counting the "
             "documents that fail for one cause after it counted the last; default 0"}};
}

AnswerOptions ReadAnswerOptions(const krvtool::Arguments& a) {
    AnswerOptions answers;
    // Choice gives back the word, and anything but "yes" leaves confirm false; "yes" is the
    // default.
    answers.confirm = a.Choice(QStringLiteral("--confirm"), {"yes", "no"}, "yes") == u"yes";
    answers.receipt = a.Value(QStringLiteral("--receipt"));
    answers.serial = a.Value(QStringLiteral("--serial"));
    answers.closeAfterMs =
        static_cast<int>(a.Integer(QStringLiteral("--close-after"), 0, 3600000, 0));
    return answers;
}

ModalAnswerer::ModalAnswerer(const AnswerOptions& options, QObject* parent)
    : QObject(parent), options_(options) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::look);
    timer_.start();
}

SeenWindows ModalAnswerer::TakeSeen() {
    // A blocking queued call to one's own thread would deadlock, hence the direct call there. The
    // look beforehand brings in failures counted since the last tick.
    if (QThread::currentThread() == thread())
        lookAtLastingBoxes();
    else
        QMetaObject::invokeMethod(this, &ModalAnswerer::lookAtLastingBoxes,
                                  Qt::BlockingQueuedConnection);
    std::lock_guard lock(mutex_);
    // Returns what was seen since the previous call and leaves an empty record; problems_ is not
    // reset.
    return std::exchange(seen_, {});
}

int ModalAnswerer::Problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

// Pressed from the event loop, not from inside the timer, so a box's own loop can end.
void ModalAnswerer::press(QAbstractButton* button) {
    // Holds look back until the click has been delivered; otherwise the next tick could find the
    // same window still open and print and answer it again.
    busy_ = true;
    // The window may be gone by the time the event loop gets here, and the guarded pointer is then
    // null. busy_ is cleared before the click, because a click can open another modal window whose
    // nested loop needs look to work.
    QPointer<QAbstractButton> target = button;
    QTimer::singleShot(0, this, [this, target] {
        busy_ = false;
        if (target)
            target->click();
    });
}

// Tells whether a question came up over the receipt-cancel dialog, which is then no longer the
// active modal window but is still visible.
bool ModalAnswerer::fiscalOpen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("OKCDaisyFX1200CF"))
            return true;
    return false;
}

// A counting box holds the number of documents it tells of and the text it opened with in
// properties of the plug-in's. It is printed as it opened when first seen, and as it stands when
// it is closed if it counted more documents since.
void ModalAnswerer::lookAtLastingBoxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Skips hidden widgets, those without the counting property and those already followed, so
        // each box is taken up once.
        if (!w->isVisible() || !w->property("krvFailures").isValid() ||
            std::any_of(lasting_.begin(), lasting_.end(),
                        [w](const Lasting& l) { return l.box == w; }))
            continue;
        PrintMessageLine(w->property("krvFailureText").toString());
        // Starts with 0 documents counted and 1 printed. The loop below therefore adds the box's
        // first failure to the problems, while the text just printed already covers one document.
        lasting_.append({w, 0, 1, {}});
        lasting_.last().quiet.start();
    }
    // Runs backwards so that removeAt does not shift entries still to be visited.
    for (qsizetype i = lasting_.size() - 1; i >= 0; --i) {
        Lasting& l = lasting_[i];
        // A box already destroyed keeps its last count, so it adds nothing more and is dropped
        // below.
        const int count = l.box ? l.box->property("krvFailures").toInt() : l.counted;
        if (count != l.counted) {
            std::lock_guard lock(mutex_);
            // Only the growth is added. A box that shows 1 and later 4 adds 1 and then 3, and each
            // growth restarts the quiet time.
            seen_.problems += count - l.counted;
            problems_ += count - l.counted;
            l.counted = count;
            l.quiet.restart();
        }
        // A visible box stays until its count has been still for closeAfterMs. closing_ overrides
        // the wait; a hidden or destroyed box is let go at once.
        if (l.box && l.box->isVisible() && l.quiet.elapsed() < options_.closeAfterMs && !closing_)
            continue;
        // Printed a second time only if the count rose above 1, since the text then differs from
        // the one it opened with.
        if (auto* box = qobject_cast<QMessageBox*>(l.box.data()); box && l.counted > l.printed)
            PrintMessageLine(box->text());
        if (l.box)
            l.box->close();
        lasting_.removeAt(i);
    }
}

void ModalAnswerer::CloseLastingBoxes() {
    const auto closeAll = [this] {
        // Makes the next look close every counting box without its quiet time. Reset straight
        // after, so boxes that open later get the normal wait.
        closing_ = true;
        lookAtLastingBoxes();
        closing_ = false;
    };
    if (QThread::currentThread() == thread())
        closeAll();
    else
        QMetaObject::invokeMethod(this, closeAll, Qt::BlockingQueuedConnection);
}

void ModalAnswerer::look() {
    // Done even while a click is pending, as these boxes need not be modal and their counts go on
    // rising.
    lookAtLastingBoxes();
    if (busy_)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        PrintMessageLine(box->text());
        // Every box of the plug-in but a question tells of something that did not happen: its
        // plain information boxes as much as an error or a warning.
        if (box->icon() != QMessageBox::Question) {
            std::lock_guard lock(mutex_);
            ++seen_.problems;
            ++problems_;
        }
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        QAbstractButton* no = box->button(QMessageBox::No);
        // Only a box with both buttons is treated as a question to decide; others get OK or,
        // failing that, their first button.
        if (yes && no) {
            // A receipt cancel that was refused once is confirmed the next time.
            const bool answer = options_.confirm || refusedCancel_;
            // With --confirm no, the first question over the receipt dialog gets No and sets this;
            // the next gets Yes, which clears it again. A No given without that dialog open does
            // not set it.
            refusedCancel_ = !answer && fiscalOpen();
            press(answer ? yes : no);
        } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            press(ok);
        } else if (!box->buttons().isEmpty()) {
            press(box->buttons().first());
        }
        return;
    }
    if (modal->objectName() == QLatin1String("OKCDaisyFX1200CF")) {
        auto* save = modal->findChild<QPushButton*>(QStringLiteral("btnSave"));
        auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("btnCancel"));
        // The dialog is still here after its data was typed in and saved, so the save did not go
        // through; it is cancelled this time instead of being tried forever.
        const bool refused = typedInto_ == modal;
        // Both values are needed. With either one empty, or without a save button, the dialog is
        // cancelled and that is recorded for TakeSeen.
        if (!refused && !options_.receipt.isEmpty() && !options_.serial.isEmpty() && save) {
            typedInto_ = modal;
            if (auto* e = modal->findChild<QLineEdit*>(QStringLiteral("eReceiptNo")))
                e->setText(options_.receipt);
            if (auto* e = modal->findChild<QLineEdit*>(QStringLiteral("eFiscalSerial")))
                e->setText(options_.serial);
            press(save);
        } else if (cancel) {
            {
                std::lock_guard lock(mutex_);
                seen_.receiptCancelled = true;
            }
            press(cancel);
        }
        return;
    }
    // A preview: closed once it has been open for the time asked.
    if (preview_ != modal) {
        // A different window starts the clock anew. With closeAfterMs at 0 it is closed in this
        // same tick.
        preview_ = modal;
        shown_.start();
    }
    if (shown_.elapsed() >= options_.closeAfterMs) {
        // Forgotten before it is closed, so that a later preview that happens to get the same
        // address is timed from its own opening.
        preview_ = nullptr;
        PrintLine(QStringLiteral("preview: ") + modal->objectName());
        {
            std::lock_guard lock(mutex_);
            seen_.previews << modal->objectName();
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}
