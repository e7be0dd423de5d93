/*
 * Chooses the Printer that the BILLHOUR_PRINTER setting names and the PDF paper that
 * BILLHOUR_PAPER names. MakePrinterFromEnvironment builds the settings for the data folder, fills
 * in the paper, and then hands the raw setting to MakePrinter. MakePrinter tries its forms in a
 * fixed order, so the earlier tests win over the later ones.
 */
#include "print/printer_factory.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "data/file_system.h"
#include "data/storage.h"
#include "print/pdf_printer.h"
#include "print/printer_sink.h"
#include "print/text_printer.h"

namespace billhour {
namespace {

// Whether `name` ends in `suffix` (lower case), in any case.
bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  // A suffix longer than the name cannot match, and this test also keeps the count passed to
  // remove_prefix from wrapping below zero.
  if (name.size() < suffix.size()) return false;
  name.remove_prefix(name.size() - suffix.size());
  // Only the name is folded to lower case, so every suffix passed in must already be lower case.
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != suffix[i])
      return false;
  return true;
}

}  // namespace

PrinterSettings PrinterSettingsFor(const std::string& dir) {
  PrinterSettings settings;
  settings.dir = dir;
  // Each own file is joined to dir; FilePrinter later matches them by device and inode, not by
  // this path text.
  for (const char* name : {LogFile::FileName(), LogFile::KeyFileName(),
                           ClientFile::FileName(), ClientFile::KeyFileName()})
    settings.own_files.push_back(JoinPath(dir, name));
  return settings;
}

std::unique_ptr<Printer> MakePrinter(const char* setting,
                                     const PrinterSettings& settings) {
  // An empty value counts as unset. With the default "." folder, the bare name is used.
  if (setting == nullptr || *setting == '\0')
    return std::make_unique<FilePrinter>(
        settings.dir == "." ? std::string("BILLHOUR.PRN")
                            : JoinPath(settings.dir, "BILLHOUR.PRN"),
        settings.own_files);
  // The '|' test comes before the extension tests, so "|lpr out.pdf" runs a command and does not
  // make a PDF.
  if (*setting == '|') return std::make_unique<SpoolerPrinter>(setting + 1);
  if (EndsWithNoCase(setting, ".txt"))
    return std::make_unique<TextPrinter>(setting, settings.own_files);
  if (EndsWithNoCase(setting, ".pdf"))
    return std::make_unique<PdfPrinter>(setting, SheetOf(settings.paper));
  // The setting is not empty here, so back() reads a real last character.
  if (std::string_view(setting).back() == '/')
    return std::make_unique<PdfFolderPrinter>(setting, SheetOf(settings.paper));
  return std::make_unique<FilePrinter>(setting, settings.own_files);
}

bool PrinterPaperFromEnvironment(Paper* paper, std::string* error) {
  const char* setting = std::getenv("BILLHOUR_PAPER");
  if (setting == nullptr || *setting == '\0') {
    *paper = SystemPaper();
    return true;
  }
  if (ParsePaper(setting, paper)) return true;
  *paper = Paper::kLetter;
  if (error != nullptr)
    *error = "BILLHOUR_PAPER is letter or a4, not \"" + std::string(setting) +
             "\"";
  return false;
}

std::unique_ptr<Printer> MakePrinterFromEnvironment(const std::string& dir) {
  PrinterSettings settings = PrinterSettingsFor(dir);
  // The result is ignored: a bad BILLHOUR_PAPER leaves Letter here, and the message is dropped.
  PrinterPaperFromEnvironment(&settings.paper, nullptr);
  return MakePrinter(std::getenv("BILLHOUR_PRINTER"), settings);
}

}  // namespace billhour
