// The page-image exports: a PDF document of all pages, a JPEG file per page.
#include "platform/report/reportexport.h"

#include "platform/files/writtenfile.h"
#include "platform/report/reportrender.h"
#include "platform/report/reporttable.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QXmlStreamWriter>

namespace krv::report {

namespace {

// Builds the whole XMP packet, which Qt then embeds as given. Qt does not fill in the values from
// setTitle and the like, so the title and author have to be repeated here. The prefixes are part
// of the plain names, so each xmlns attribute is written by hand.
QByteArray xmpMetadata(const PdfExportSettings& s) {
    QByteArray xmp;
    QXmlStreamWriter w(&xmp);
    w.writeProcessingInstruction(QStringLiteral("xpacket"),
                                 QStringLiteral("begin='' id='W5M0MpCehiHzreSzNTczkc9d'"));
    w.writeStartElement(QStringLiteral("x:xmpmeta"));
    w.writeAttribute(QStringLiteral("xmlns:x"), QStringLiteral("adobe:ns:meta/"));
    w.writeStartElement(QStringLiteral("rdf:RDF"));
    w.writeAttribute(QStringLiteral("xmlns:rdf"),
                     QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"));
    w.writeStartElement(QStringLiteral("rdf:Description"));
    w.writeAttribute(QStringLiteral("rdf:about"), QString());
    w.writeAttribute(QStringLiteral("xmlns:dc"),
                     QStringLiteral("http://purl.org/dc/elements/1.1/"));
    // XMP holds the title and description as language alternatives, so the text goes into an
    // rdf:Alt with one x-default entry.
    auto alt = [&w](const QString& element, const QString& value) {
        w.writeStartElement(element);
        w.writeStartElement(QStringLiteral("rdf:Alt"));
        w.writeStartElement(QStringLiteral("rdf:li"));
        w.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("x-default"));
        w.writeCharacters(value);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    };
    alt(QStringLiteral("dc:title"), s.title);
    alt(QStringLiteral("dc:description"), s.subject);
    // Creators form an ordered list in XMP, hence rdf:Seq here and not rdf:Alt.
    w.writeStartElement(QStringLiteral("dc:creator"));
    w.writeStartElement(QStringLiteral("rdf:Seq"));
    w.writeTextElement(QStringLiteral("rdf:li"), s.author);
    w.writeEndElement();
    w.writeEndElement();
    // Description, RDF and xmpmeta have to be closed before the trailing xpacket instruction,
    // which stands outside them.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeProcessingInstruction(QStringLiteral("xpacket"), QStringLiteral("end='w'"));
    return xmp;
}

// Converts the page's size from template units to millimetres. Qt's default matching may take a
// size very near a standard paper as that paper.
QPageSize pageSizeOf(const PreparedReport& report, int page) {
    return QPageSize(report.pageSize(page) / kUnitsPerMm, QPageSize::Millimeter);
}

} // namespace

void ExportPdf(const PreparedReport& report, const QString& file, const PdfExportSettings& s,
               const PageProgress& progress) {
    if (report.empty())
        throw ReportWriteError(file, QStringLiteral("The report has no pages"));
    ReplacementFile out(file);
    if (!out.Open(WrittenFileMode(file)))
        throw ReportWriteError(file, out.ErrorString());
    {
        // The block ends the painter and then the writer, which completes the PDF on the device,
        // before Commit is called.
        QPdfWriter pdf(&out.Device());
        pdf.setResolution(600);
        pdf.setCreator(s.author);
        pdf.setTitle(s.title);
        pdf.setDocumentXmpMetadata(xmpMetadata(s));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The painter opens the first page as it begins, so that page's size must be set before;
        // later pages set theirs before newPage.
        pdf.setPageSize(pageSizeOf(report, 0));
        QPainter painter(&pdf);
        for (int p = 0; p < int(report.pages.size()); ++p) {
            // Asked before each page is drawn, with an index from 0; without a callback the export
            // just runs on.
            if (progress && !progress(p, int(report.pages.size()))) {
                // The painter ends first, so that nothing is drawn to the device after Discard.
                painter.end();
                out.Discard();
                throw ReportWriteError(file, QStringLiteral("The export was stopped"));
            }
            if (p > 0) {
                pdf.setPageSize(pageSizeOf(report, p));
                pdf.newPage();
            }
            // Save and restore keep one page's transform and painter state from carrying over into
            // the next.
            painter.save();
            PaperTransform(painter, pdf.resolution());
            RenderPage(painter, report, p);
            painter.restore();
        }
    }
    if (!out.Commit())
        throw ReportWriteError(file, out.ErrorString());
}

// Writes one file per page and returns their names in page order. The encoder's quality and the
// zoom of the rendered image both come from the settings.
QStringList ExportJpeg(const PreparedReport& report, const QString& file,
                       const ImageExportSettings& s, const PageProgress& progress) {
    if (report.empty())
        throw ReportWriteError(file, QStringLiteral("The report has no pages"));
    QStringList files;
    const QFileInfo info(file);
    for (int p = 0; p < int(report.pages.size()); ++p) {
        if (progress && !progress(p, int(report.pages.size()))) {
            // A stop removes the pages this call has already written, so no partial set remains
            // from it.
            for (const QString& written : files)
                QFile::remove(written);
            throw ReportWriteError(file, QStringLiteral("The export was stopped"));
        }
        // A single page keeps the given name. Otherwise the number goes before the suffix: out.jpg
        // becomes out.1.jpg, out.2.jpg. arg works on the short literal alone, so a percent sign in
        // the path is left as it is.
        const QString name = report.pages.size() == 1
                                 ? file
                                 : info.path() + QLatin1Char('/') + info.completeBaseName() +
                                       QStringLiteral(".%1.").arg(p + 1) + info.suffix();
        // The image is encoded in memory first, so an encoding error is thrown before this page's
        // file is written.
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(s.quality);
        if (!writer.write(RenderPageImage(report, p, s.zoom)))
            throw ReportWriteError(name, writer.errorString());
        WriteWhole(name, data);
        files.append(name);
    }
    return files;
}

} // namespace krv::report
