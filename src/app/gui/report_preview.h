// Report painting: a laid-out report's pages drawn with QPainter, in a print preview from which
// the user prints, and to a PDF file.
#pragma once

#include <QString>
#include <string>

class QPainter;
class QPrinter;
class QWidget;

namespace kalvo::report {
class Document;
}

namespace kalvo::app::gui {

// Paints page `index` of the document with its top-left corner at the painter's origin;
// `dotsPerMm` converts the document's millimetres to the painter's device units.
void paintPage(QPainter& painter, const report::Document& document, int index, double dotsPerMm);

// Sets the printer's page to the document's paper (no margins: the document places its items
// from the page's corner) and prints every page. Throws kalvo::Error when printing cannot start.
void printDocument(const report::Document& document, QPrinter& printer);

// Writes the document to a PDF file. Throws kalvo::Error naming the file when it cannot be
// written.
void savePdf(const report::Document& document, const QString& path);

// The modal print preview (maximised) with printing to the chosen printer and "Save as PDF".
// Returns when the preview closes.
void showPreview(const report::Document& document, QWidget* parent);

// Where "Save as PDF" proposes to save the report `title`: in the folder last saved to while it
// exists, else in the user's documents folder (the home folder when there is none).
QString pdfStartPath(const std::string& title);
// Keeps the folder of `path` as the folder last saved to.
void rememberPdfFolder(const QString& path);

// The program's current printer: the first installed printer whose name equals `name`; when
// none matches (or no printer is installed) the current printer stays. Returns whether it
// changed.
bool chooseCurrentPrinter(const std::string& name);
// The name of the current printer ("" for the system's default).
QString currentPrinterName();

}  // namespace kalvo::app::gui
