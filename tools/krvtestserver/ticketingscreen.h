// A firm's ticketing screen on the session's desktop: the firm's name, a button for each
// document its application sends, and a line that tells what went last. A press of the first
// mouse button on a button hands that button's message to the channel, as the application
// writes a document when its user asks for one. Where the buttons lie is printed for whoever
// clicks them from the client's side (the demonstration's user).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <vector>

struct TicketingButton {
    QString caption;
    QByteArray message; // the channel message, as the application writes it
};

struct TicketingOptions {
    QString title; // the firm's name, at the top of the screen
    std::vector<TicketingButton> buttons;
};

class TicketingScreen {
public:
    explicit TicketingScreen(const TicketingOptions& options) : options_(options) {}

    // The screen has buttons (--button was given).
    bool Active() const { return !options_.buttons.empty(); }

    // The screen as it is now, on a desktop of `size` (the size the presses are read against).
    // At the first picture of a size, prints "button LEFT TOP WIDTH HEIGHT CAPTION" for each.
    QImage Picture(QSize size);

    // The first mouse button went down at `where`; a press on a button queues its message.
    void Press(QPoint where);

    // The messages of the buttons pressed since the last call, oldest first; each noted as the
    // last document on the screen and printed as "pressed CAPTION".
    std::vector<QByteArray> TakePressed();

private:
    const TicketingOptions& options_;
    QSize size_;
    std::vector<int> pressed_;
    int last_ = -1; // the button whose document went last
};
