// The printed texts of a report laid out as rows and columns, which the text-like and office
// exports write; and writing an export's file whole.
#pragma once

#include "platform/report/reportrender.h"

#include <QByteArray>
#include <QStringList>
#include <map>
#include <vector>

namespace krv::report {

struct Cell {
    double left = 0;
    double top = 0;
    QString text;
    const PlacedObject* picture = nullptr; // a picture or barcode, for the documents that hold them
};
using Row = std::vector<Cell>;
using PageRows = std::vector<Row>;

inline constexpr double kRowTolerance = 3.0; // template units: tops this close share a row

// The rows of each page, each row's cells left to right. With `pictures`, the page's pictures
// and barcodes become cells too; they point into it.
std::vector<PageRows> TableOf(const PreparedReport& report,
                              std::vector<std::vector<PlacedObject>>* pictures = nullptr);

// Column of each distinct left edge over the whole report.
std::map<long, int> ColumnsOf(const std::vector<PageRows>& pages);

// Cells of one row at their columns, empty strings between.
QStringList RowCells(const Row& row, const std::map<long, int>& columns);

// Replaces the file only once all of `data` is written.
void WriteWhole(const QString& file, const QByteArray& data);

} // namespace krv::report
