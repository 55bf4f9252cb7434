// Rows and columns of the printed text, from where the memos' lines land on the page.
#include "platform/report/reporttable.h"

#include "platform/files/writtenfile.h"

#include <algorithm>
#include <cmath>

namespace krv::report {

namespace {

// A control character becomes a space instead of vanishing, so the words on its two sides stay
// apart.
QString cleanText(QString text) {
    for (QChar& c : text)
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return text;
}

} // namespace

// A page without any memo text still adds an entry, so an index into the result is also the page's
// index in the report.
std::vector<PageRows> TableOf(const PreparedReport& report,
                              std::vector<std::vector<PlacedObject>>* pictures) {
    std::vector<PageRows> pages;
    if (pictures)
        pictures->resize(report.pages.size());
    for (int p = 0; p < int(report.pages.size()); ++p) {
        std::vector<Cell> cells;
        std::vector<PlacedObject> placed = PlacedObjects(report, p);
        if (pictures) {
            std::vector<PlacedObject>& kept = (*pictures)[size_t(p)];
            for (const PlacedObject& po : placed)
                if ((po.object->kind == ObjectKind::Picture && !po.object->picture.isNull()) ||
                    po.object->kind == ObjectKind::Barcode)
                    kept.push_back(po);
            // The cells point at the copies in kept, since placed is gone after this page. The
            // pointers are taken only once kept is full, because a later push_back could move its
            // elements.
            for (const PlacedObject& po : kept)
                cells.push_back({po.rect.left(), po.rect.top(), QString(), &po});
        }
        for (const PlacedObject& po : placed) {
            if (po.object->kind != ObjectKind::Memo)
                continue;
            QString text = po.text;
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            const QStringList lines = text.split(QLatin1Char('\n'));
            // The point size in template units plus 15 percent for line spacing: at 10 points a
            // line takes 10 / 72 * 1.15, about 0.16 inch. Blank lines give no cell but still count
            // in i, so the text below them keeps its height.
            const double lineHeight = po.object->font.pointSize * kUnitsPerInch / 72.0 * 1.15;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString line = cleanText(lines[i]).trimmed();
                if (!line.isEmpty())
                    cells.push_back({po.rect.left(), po.rect.top() + double(i) * lineHeight, line});
            }
        }
        std::stable_sort(cells.begin(), cells.end(),
                         [](const Cell& a, const Cell& b) { return a.top < b.top; });
        PageRows rows;
        double rowTop = -1e9;
        for (Cell& c : cells) {
            // rowTop stays at the row's first cell, so a row cannot creep down the page: of the
            // tops 10, 12 and 14, the first two share a row and 14 opens the next.
            if (rows.empty() || c.top > rowTop + kRowTolerance) {
                rows.emplace_back();
                rowTop = c.top;
            }
            rows.back().push_back(std::move(c));
        }
        for (Row& r : rows)
            std::stable_sort(r.begin(), r.end(),
                             [](const Cell& a, const Cell& b) { return a.left < b.left; });
        pages.push_back(std::move(rows));
    }
    return pages;
}

std::map<long, int> ColumnsOf(const std::vector<PageRows>& pages) {
    std::vector<long> lefts;
    for (const PageRows& rows : pages)
        for (const Row& r : rows)
            for (const Cell& c : r)
                lefts.push_back(std::lround(c.left));
    std::sort(lefts.begin(), lefts.end());
    std::map<long, int> columns;
    int column = -1;
    long last = -1000000;
    // Each edge is compared with the one before it, not with the column's first: 10, 12, 14 and 20
    // give columns 0, 0, 0 and 1.
    for (long l : lefts) {
        if (l > last + long(kRowTolerance))
            ++column;
        if (!columns.count(l))
            columns[l] = column;
        last = l;
    }
    return columns;
}

// The row must run left to right and its edges must be in columns, as at() throws for an unknown
// one. Cells at columns 0 and 2 give three strings, the middle one empty; a second cell in a
// column is joined to the first with a space.
QStringList RowCells(const Row& row, const std::map<long, int>& columns) {
    QStringList out;
    for (const Cell& c : row) {
        const int column = columns.at(std::lround(c.left));
        while (out.size() < column)
            out.append(QString());
        if (out.size() > column)
            out.last() += QLatin1Char(' ') + c.text;
        else
            out.append(c.text);
    }
    return out;
}

void WriteWhole(const QString& file, const QByteArray& data) {
    QString why;
    if (!ReplaceFile(file, data, WrittenFileMode(file), &why))
        throw ReportWriteError(file, why);
}

} // namespace krv::report
