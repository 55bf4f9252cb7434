// Whether a window's faces draw the Turkish letters whole where the window draws its texts:
// for every control that shows text, "İĞŞÇÖÜ ığşçöü" in the control's font, drawn into the
// rectangle and with the alignment the control draws a line of its text in, loses no ink to
// the rectangle's edges (the dot of "İ", the accents of "Ğ", "Ö", "Ü" above, the cedillas
// below), and its "İ" keeps a dot apart from the stem, so that it does not read as "I". The
// rows are kept in one picture to be looked at, each row's room in light blue.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStringList>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

namespace krvtest {

inline const QString kTurkishLetters = QStringLiteral("İĞŞÇÖÜ ığşçöü");

// One line of text as a control draws it: in `textRect`, clipped to `clip` (both in the
// control's coordinates).
struct TextRow {
    QString where;
    QFont font;
    QRect clip;
    QRect textRect;
    Qt::Alignment alignment;
};

namespace letters {

constexpr int kInk = 200; // a grey darker than this is ink

inline QImage draw(const TextRow& row, const QString& text, bool clipped, QPoint offset) {
    QImage image(row.clip.size() + QSize(80, 80), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(offset - row.clip.topLeft());
    if (clipped) {
        painter.fillRect(row.clip, QColor(225, 238, 255));
        painter.setClipRect(row.clip);
    }
    painter.setFont(row.font);
    painter.setPen(Qt::black);
    // Where the text is taller or wider than its rectangle, Qt clips it to the rectangle; the
    // whole text is drawn without.
    const int flags = int(row.alignment | Qt::TextSingleLine) | (clipped ? 0 : Qt::TextDontClip);
    painter.drawText(row.textRect, flags, text);
    return image;
}

inline bool inkRow(const QImage& image, int y) {
    for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < kInk)
            return true;
    return false;
}

inline int firstInkRow(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        if (inkRow(image, y))
            return y;
    return -1;
}

// "İ" has rows of ink above the stem of "I", and a row without ink between them.
inline bool dotApart(const QFont& font) {
    TextRow alone{{}, font, QRect(0, 0, 40, 40), QRect(0, 0, 40, 40), Qt::AlignCenter};
    const QImage dotted = draw(alone, QStringLiteral("İ"), false, QPoint(40, 40));
    const QImage plain = draw(alone, QStringLiteral("I"), false, QPoint(40, 40));
    const int dot = firstInkRow(dotted);
    const int stem = firstInkRow(plain);
    if (dot < 0 || stem <= dot)
        return false;
    for (int y = dot; y < stem; ++y)
        if (!inkRow(dotted, y))
            return true;
    return false;
}

inline QString describe(const QWidget& widget, const QString& part = {}) {
    return QString::fromLatin1(widget.metaObject()->className()) + u' ' + widget.objectName() +
           part;
}

} // namespace letters

// The rectangles in which the controls of `window` (shown) draw a line of their text.
inline QList<TextRow> TextRows(const QWidget& window) {
    QList<TextRow> rows;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || widget->window() != &window)
            continue;
        const QString where = letters::describe(*widget);
        if (auto* label = qobject_cast<const QLabel*>(widget)) {
            if (label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            // A wrapped text's first line, where the label puts its block (the later lines
            // have a line's height above them).
            rows.append(
                {where, label->font(), label->rect(), label->contentsRect(), label->alignment()});
        } else if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            if (!button->text().isEmpty())
                rows.append(
                    {where, button->font(), button->rect(), button->rect(), Qt::AlignCenter});
        } else if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, combo);
            rows.append(
                {where, combo->font(), combo->rect(), field, Qt::AlignLeft | Qt::AlignVCenter});
            // The lines of its drop-down list.
            if (combo->count() > 0) {
                const int height = combo->view()->sizeHintForRow(0);
                const QRect line(0, 0, combo->width(), height);
                rows.append({where + QStringLiteral(" (list)"), combo->view()->font(), line,
                             line.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter});
            }
        } else if (auto* list = qobject_cast<const QListWidget*>(widget)) {
            if (list->count() > 0) {
                const QRect line = list->visualItemRect(list->item(0));
                rows.append({where, list->font(), line, line, Qt::AlignLeft | Qt::AlignVCenter});
            }
        } else if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            rows.append({where, edit->font(), edit->rect(), edit->rect().adjusted(2, 0, -2, 0),
                         Qt::AlignLeft | Qt::AlignVCenter});
        } else if (auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                rows.append({where + QStringLiteral(" (tab %1)").arg(i), tabs->font(),
                             tabs->tabRect(i), tabs->tabRect(i), Qt::AlignCenter});
        } else if (auto* text = qobject_cast<const QTextEdit*>(widget)) {
            const QRect room = text->viewport()->rect();
            const int margin = int(text->document()->documentMargin());
            rows.append({where, text->font(), room, room.adjusted(margin, margin, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop});
        }
    }
    return rows;
}

// The rows of `rows` that cut the letters (or, for a row whose `texts` entry names its own
// text, that text) or lose the dot of "İ", each described. All rows are drawn, one under the
// other, into the picture `picturePath`.
inline QStringList LettersCut(const QList<TextRow>& rows, const QString& picturePath,
                              const QHash<QString, QString>& ownTexts = {}) {
    QStringList cut;
    QList<QImage> pictures;
    for (const TextRow& row : rows) {
        const QString text = ownTexts.value(row.where, kTurkishLetters);
        const QImage whole = letters::draw(row, text, false, QPoint(40, 40));
        const QImage shown = letters::draw(row, text, true, QPoint(40, 40));
        int lost = 0;
        for (int y = 0; y < whole.height(); ++y)
            // Above and below: what runs past the row's sides is the widths' check's.
            for (int x = 40; x < 40 + row.clip.width(); ++x)
                if (qGray(whole.pixel(x, y)) < letters::kInk &&
                    qGray(shown.pixel(x, y)) >= letters::kInk)
                    ++lost;
        const QString face = QStringLiteral(" (%1 %2 px%3, row of %4 px)")
                                 .arg(QFontInfo(row.font).family())
                                 .arg(row.font.pixelSize())
                                 .arg(row.font.bold() ? QStringLiteral(" bold") : QString())
                                 .arg(row.clip.height());
        if (lost > 0)
            cut << row.where + face + QStringLiteral(": %1 pixels of ink cut off").arg(lost);
        if (text.contains(u'İ') && !letters::dotApart(row.font))
            cut << row.where + face + QStringLiteral(": \"İ\" without its dot");
        // A tall room (the news box) is kept only as far as its first line.
        const QSize kept(row.clip.width(), std::min(row.clip.height(), 40));
        pictures.append(shown.copy(QRect(QPoint(36, 36), kept + QSize(8, 8))));
    }
    int width = 0, height = 0;
    for (const QImage& picture : pictures) {
        width = std::max(width, picture.width());
        height += picture.height() + 2;
    }
    QImage sheet(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    sheet.fill(Qt::gray);
    QPainter painter(&sheet);
    int y = 0;
    for (const QImage& picture : pictures) {
        painter.drawImage(0, y, picture);
        y += picture.height() + 2;
    }
    painter.end();
    sheet.save(picturePath);
    return cut;
}

} // namespace krvtest
