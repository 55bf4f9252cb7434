/*
 * Lays out widgets from left to right and wraps them into further rows. One routine, arrange, both
 * measures and places: heightForWidth runs it without moving anything, setGeometry runs it to
 * place the items, so the height asked for and the height used come from the same arithmetic. The
 * layout owns its items until takeAt hands one out, and items that report themselves empty take up
 * no space.
 */
#include "platform/report/buttonrows.h"

#include <QWidget>
#include <algorithm>

namespace krv::report {

ButtonRows::ButtonRows(QWidget* parent) : QLayout(parent) {
    setContentsMargins(4, 2, 4, 2);
    setSpacing(2);
}

// QLayout leaves its items to the subclass, so they are deleted here; takeAt gives null once the
// list is empty, which ends the loop.
ButtonRows::~ButtonRows() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void ButtonRows::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* ButtonRows::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int ButtonRows::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize ButtonRows::sizeHint() const {
    QSize row;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) {
            const QSize size = item->sizeHint();
            row = QSize(row.width() + size.width() + (row.width() ? spacing() : 0),
                        std::max(row.height(), size.height()));
        }
    return row.grownBy(contentsMargins());
}

QSize ButtonRows::minimumSize() const {
    QSize widest;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            widest = widest.expandedTo(item->minimumSize());
    return widest.grownBy(contentsMargins());
}

void ButtonRows::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ButtonRows::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // The items of one row at their places across it, placed once the row's height is known so
    // that they share its middle.
    QList<QPair<QLayoutItem*, QRect>> row;
    int x = area.x(), y = area.y(), rowHeight = 0;
    auto endRow = [&] {
        if (place)
            for (const auto& [item, across] : row)
                item->setGeometry(across.translated(0, y + (rowHeight - across.height()) / 2));
        row.clear();
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        // The first test keeps a row's first item from wrapping. With an area of 100 from x 4 and
        // spacing 2, items of 60 and 50 wrap: the second would run from 66 to 116, past 104.
        if (x > area.x() && x + size.width() > area.x() + area.width()) {
            // endRow reads y and rowHeight by reference, so it must run before they move on.
            endRow();
            x = area.x();
            y += rowHeight + spacing();
            rowHeight = 0;
        }
        row.append({item, QRect(QPoint(x, 0), size)});
        x += size.width() + spacing();
        rowHeight = std::max(rowHeight, size.height());
    }
    endRow();
    // y began below the top margin, so only the bottom one is still to be added.
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}

} // namespace krv::report
