// PDF documents drawn by the tests that show, print or hand one on.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <functional>

// A PDF document of what `draw` paints; it may start further pages on the writer.
inline QByteArray DrawnPdf(const std::function<void(QPdfWriter&, QPainter&)>& draw) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        draw(writer, painter);
    }
    return bytes;
}

// A one-page PDF document with `text` near its top-left corner.
inline QByteArray OnePagePdf(const QString& text) {
    return DrawnPdf(
        [&text](QPdfWriter&, QPainter& painter) { painter.drawText(QPointF(100, 100), text); });
}

// Two pages, each with "<title> N" framed in large type.
inline QByteArray TwoPagePdf(const QString& title) {
    return DrawnPdf([&title](QPdfWriter& writer, QPainter& painter) {
        QFont font = painter.font();
        font.setPixelSize(600);
        painter.setFont(font);
        painter.setPen(QPen(Qt::black, 40));
        for (int page = 1; page <= 2; ++page) {
            if (page > 1)
                writer.newPage();
            painter.drawRect(QRect(600, 600, 8000, 1600));
            painter.drawText(QRect(600, 600, 8000, 1600), Qt::AlignCenter,
                             QStringLiteral("%1 %2").arg(title).arg(page));
        }
    });
}
