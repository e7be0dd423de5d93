// The printer that BILLHOUR_PRINTER names.
//
//   unset or empty  the file BILLHOUR.PRN in the data folder;
//   a path          that file or device; each run opens it for appending
//                   and the bytes go to it unchanged (FilePrinter);
//   |command        one run of the command through /bin/sh per report run,
//                   fed the run's bytes on its standard input
//                   (SpoolerPrinter);
//   a path ending in .txt (any case)
//                   that file, with the reports appended as UTF-8 text
//                   (TextPrinter, print/text_printer.h);
//   a path ending in .pdf (any case)
//                   that file, rewritten by each report run as a PDF
//                   (PdfPrinter, print/pdf_printer.h).
#ifndef BILLHOUR_PRINT_PRINTER_FACTORY_H_
#define BILLHOUR_PRINT_PRINTER_FACTORY_H_

#include <memory>
#include <string>
#include <vector>

#include "print/printer.h"

namespace billhour {

struct PrinterSettings {
  // The data folder, where BILLHOUR.PRN is kept.
  std::string dir = ".";
  // The program's own files (data and key files): a file or text printer
  // aimed at one of them, through any name, refuses to write (EPERM).
  std::vector<std::string> own_files;
};

// The printer named by `setting` (the value of BILLHOUR_PRINTER, nullptr
// when unset); the file BILLHOUR.PRN it falls back to is in the data
// folder, `settings.dir`.
std::unique_ptr<Printer> MakePrinter(const char* setting,
                                     const PrinterSettings& settings = {});
std::unique_ptr<Printer> MakePrinterFromEnvironment(
    const PrinterSettings& settings = {});

}  // namespace billhour

#endif  // BILLHOUR_PRINT_PRINTER_FACTORY_H_
