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
//                   (PdfPrinter, print/pdf_printer.h);
//   a path ending in /
//                   that folder, receiving each report run as a PDF file
//                   of its own, named by date, time and report
//                   (PdfFolderPrinter). A folder collects finished
//                   documents, so it gets the format that keeps the
//                   printed page; raw bytes need a printer to read them,
//                   and text loses the sheets.
//
// The PDF's paper: BILLHOUR_PAPER (letter or a4, any case), else the
// system's paper setting (print/paper.h), else Letter.
#ifndef BILLHOUR_PRINT_PRINTER_FACTORY_H_
#define BILLHOUR_PRINT_PRINTER_FACTORY_H_

#include <memory>
#include <string>
#include <vector>

#include "print/paper.h"
#include "print/printer.h"

namespace billhour {

struct PrinterSettings {
  // The data folder: the file BILLHOUR.PRN, the printer when none is
  // named, is there.
  std::string dir = ".";
  // The program's own files (data and key files): a file or text printer
  // aimed at one of them, through any name, refuses to write (EPERM).
  std::vector<std::string> own_files;
  // The sheet the PDF printers draw on.
  Paper paper = Paper::kLetter;
};

// The settings for the data folder `dir`: its BILLHOUR.PRN, and its data
// and key files as the files never to print into.
PrinterSettings PrinterSettingsFor(const std::string& dir);

// The printer named by `setting` (the value of BILLHOUR_PRINTER, nullptr
// when unset).
std::unique_ptr<Printer> MakePrinter(const char* setting,
                                     const PrinterSettings& settings = {});
// The paper BILLHOUR_PAPER names, else the system's. False, with a message
// in *error, when BILLHOUR_PAPER names no paper the printers know.
bool PrinterPaperFromEnvironment(Paper* paper, std::string* error);

// The printer BILLHOUR_PRINTER names, for the data folder `dir`, on the
// paper of PrinterPaperFromEnvironment (Letter if BILLHOUR_PAPER is wrong;
// the program checks it at start).
std::unique_ptr<Printer> MakePrinterFromEnvironment(
    const std::string& dir = ".");

}  // namespace billhour

#endif  // BILLHOUR_PRINT_PRINTER_FACTORY_H_
