#include "print/printer_factory.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "data/file_system.h"
#include "print/pdf_printer.h"
#include "print/printer_sink.h"
#include "print/text_printer.h"

namespace billhour {
namespace {

// Whether `name` ends in `suffix` (lower case), in any case.
bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  name.remove_prefix(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != suffix[i])
      return false;
  return true;
}

}  // namespace

std::unique_ptr<Printer> MakePrinter(const char* setting,
                                     const std::string& dir) {
  if (setting == nullptr || *setting == '\0')
    return std::make_unique<FilePrinter>(
        dir == "." ? std::string("BILLHOUR.PRN") : JoinPath(dir, "BILLHOUR.PRN"));
  if (*setting == '|') return std::make_unique<SpoolerPrinter>(setting + 1);
  if (EndsWithNoCase(setting, ".txt"))
    return std::make_unique<TextPrinter>(setting);
  if (EndsWithNoCase(setting, ".pdf"))
    return std::make_unique<PdfPrinter>(setting);
  return std::make_unique<FilePrinter>(setting);
}

std::unique_ptr<Printer> MakePrinterFromEnvironment(const std::string& dir) {
  return MakePrinter(std::getenv("BILLHOUR_PRINTER"), dir);
}

}  // namespace billhour
