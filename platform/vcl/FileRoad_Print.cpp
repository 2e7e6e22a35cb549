// The road's printer: a printer that writes a file writes it whole or not at all.
#include <QtPrintSupport/QPrinter>

#include "platform/vcl/FileRoad.h"

bool FileRoad_Print(QPrinter& Printer, const std::function<bool()>& Paint, QString* Why) {
  const QString final = Printer.outputFileName();
  if (final.isEmpty()) return Paint();
  // The printer opens its file by name itself: it is given a file of memory, which the save road
  // then puts in place (a full disc leaves nothing, a link at the name is refused).
  TStagedFile staged(final);
  if (!staged.Open(Why)) return false;
  const QPrinter::OutputFormat format = Printer.outputFormat();
  Printer.setOutputFileName(staged.Path());
  Printer.setOutputFormat(format);
  const bool painted = Paint();
  Printer.setOutputFileName(final);
  Printer.setOutputFormat(format);
  if (!painted) {
    if (Why) *Why = QString();
    return false;
  }
  // The printer says nothing of a write that failed; a PDF that does not end as one ends is cut.
  if (format == QPrinter::PdfFormat && !staged.Tail(16).trimmed().endsWith("%%EOF")) {
    if (Why) *Why = FileFault_SaveText(final, 0, QStringLiteral("the printer's output was cut short"));
    return false;
  }
  return staged.Commit(Why);
}
