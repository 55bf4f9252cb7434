/*
 * Draws a screen of message buttons and turns pointer presses on it into the messages to send.
 * Picture and Press both take the layout from buttonPlaces, so a press is matched against the same
 * rectangles that were drawn. Picture has to come first, because Press lays the buttons out for
 * the size it stored. Press only queues button numbers; TakePressed empties the queue and moves
 * the highlight, which shows in the next Picture.
 */
#include "tools/krvtestserver/ticketingscreen.h"

#include "tools/krvtestserver/serverlog.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QRect>

#include <algorithm>

namespace {

const QColor kBackground(0xE9, 0xEE, 0xF3);
const QColor kHeader(0x1B, 0x3A, 0x5C);
const QColor kAccent(0xC8, 0x10, 0x2E);
const QColor kButtonFace(0xFF, 0xFF, 0xFF);
const QColor kButtonEdge(0x8A, 0x9B, 0xAE);
const QColor kText(0x1E, 0x27, 0x30);

constexpr int kHeaderHeight = 96;
constexpr int kStatusHeight = 44;
constexpr int kColumns = 3;
constexpr int kGap = 28;
constexpr int kButtonHeight = 92;
constexpr int kWidestButton = 280;

QFont font(int pixelSize, bool bold) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// Where `count` buttons lie on a desktop of `size`, in their order: rows of three, in the
// middle of the screen.
QList<QRect> buttonPlaces(QSize size, int count) {
    QList<QRect> places;
    if (count <= 0)
        return places;
    const int columns = std::min(kColumns, count);
    // Rounded up, so that a part-filled row counts: 4 buttons give (4 + 2) / 3 = 2 rows.
    const int rows = (count + kColumns - 1) / kColumns;
    // On a desktop 1024 wide with three columns, (1024 - 56 - 56) / 3 = 304 is cut to 280, and
    // `left` becomes (1024 - 840 - 56) / 2 = 64. The lower bound of 80 holds even where the row is
    // then wider than the desktop.
    const int width =
        std::clamp((size.width() - 2 * kGap - (columns - 1) * kGap) / columns, 80, kWidestButton);
    const int left = (size.width() - columns * width - (columns - 1) * kGap) / 2;
    // In the middle of what the header and the status line leave.
    const int height = rows * kButtonHeight + (rows - 1) * kGap;
    // Two rows are 212 high; on a desktop 768 high that gives 96 + (768 - 96 - 44 - 212) / 2 =
    // 304. The floor of kGap keeps the buttons clear of the header on a low desktop.
    const int top = kHeaderHeight +
                    std::max(kGap, (size.height() - kHeaderHeight - kStatusHeight - height) / 2);
    for (int n = 0; n < count; ++n)
        places << QRect(left + (n % kColumns) * (width + kGap),
                        top + (n / kColumns) * (kButtonHeight + kGap), width, kButtonHeight);
    return places;
}

} // namespace

QImage TicketingScreen::Picture(QSize size) {
    const QList<QRect> places = buttonPlaces(size, int(options_.buttons.size()));
    // Where the buttons are, once for each size: a user on the client's side clicks there.
    if (size != size_) {
        for (int n = 0; n < places.size(); ++n)
            Say("button %d %d %d %d %s", places[n].x(), places[n].y(), places[n].width(),
                places[n].height(), options_.buttons[n].caption.toUtf8().constData());
    }
    // Stored only after the comparison above, which needs the size of the previous picture.
    size_ = size;
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(kBackground);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QRect header(0, 0, size.width(), kHeaderHeight);
    painter.fillRect(header, kHeader);
    painter.fillRect(QRect(0, kHeaderHeight - 5, size.width(), 5), kAccent);
    painter.setPen(Qt::white);
    painter.setFont(font(30, true));
    painter.drawText(header.adjusted(48, 10, -48, -40), Qt::AlignLeft | Qt::AlignVCenter,
                     options_.title);
    painter.setFont(font(16, false));
    painter.drawText(header.adjusted(48, 52, -48, -12), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Bilet satış ekranı · bir belgeye tıklayın, "
                                    "satış ofisinizin yazıcısından çıkar"));

    for (int n = 0; n < places.size(); ++n) {
        const bool last = n == last_;
        painter.setPen(QPen(last ? kAccent : kButtonEdge, 2));
        painter.setBrush(last ? kAccent : kButtonFace);
        // The pen is 2 wide and centred on the outline, so the inset of 1 keeps its stroke inside
        // the button's rectangle.
        painter.drawRoundedRect(QRectF(places[n]).adjusted(1, 1, -1, -1), 10, 10);
        painter.setPen(last ? Qt::white : kText);
        painter.setFont(font(22, true));
        painter.drawText(places[n], Qt::AlignCenter | Qt::TextWordWrap,
                         options_.buttons[n].caption);
    }

    const QRect status(0, size.height() - kStatusHeight, size.width(), kStatusHeight);
    painter.fillRect(status, kHeader);
    painter.setPen(Qt::white);
    painter.setFont(font(16, false));
    // last_ is -1 until a press has been taken, so it is tested before it indexes the buttons.
    painter.drawText(status.adjusted(48, 0, -48, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     last_ < 0 ? QStringLiteral("Hazır")
                               : QStringLiteral("Gönderildi: %1 (%2 bayt)")
                                     .arg(options_.buttons[last_].caption)
                                     .arg(options_.buttons[last_].message.size()));
    return picture;
}

void TicketingScreen::Press(QPoint where) {
    const QList<QRect> places = buttonPlaces(size_, int(options_.buttons.size()));
    // The places lie kGap apart, so a point falls in one button at most; a press elsewhere queues
    // nothing, and two presses on one button queue it twice.
    for (int n = 0; n < places.size(); ++n)
        if (places[n].contains(where))
            pressed_.push_back(n);
}

std::vector<QByteArray> TicketingScreen::TakePressed() {
    std::vector<QByteArray> messages;
    for (const int n : pressed_) {
        Say("pressed %s", options_.buttons[n].caption.toUtf8().constData());
        messages.push_back(options_.buttons[n].message);
        // The newest press wins: after buttons 0 and 2, button 2 is highlighted.
        last_ = n;
    }
    pressed_.clear();
    return messages;
}
