// The paper a PDF is drawn on: US Letter or A4.
//
// Chosen by an option where a command has one, else by the system's paper
// setting as Debian's paper tools keep it: the PAPERSIZE variable, else the
// file named by PAPERCONF, else /etc/papersize (the first word that is not
// a comment); Letter when none names a size. Names are read without regard
// to case; a size other than Letter and A4 counts as Letter.
#ifndef BILLHOUR_PRINT_PAPER_H_
#define BILLHOUR_PRINT_PAPER_H_

#include <string>
#include <string_view>

#include "print/pdf_printer.h"

namespace billhour {

enum class Paper { kLetter, kA4 };

// "letter" or "a4", any case. False for anything else.
bool ParsePaper(std::string_view text, Paper* paper);

// From the values of the settings (nullptr: not set) and the text of the
// paper file (empty when there is none).
Paper PaperFromSettings(const char* papersize, std::string_view paper_file);

// The system's paper, read now.
Paper SystemPaper();

// Letter: 612 x 792 points, 66 lines; A4: 595.28 x 841.89 points, 70 lines.
Sheet SheetOf(Paper paper);

}  // namespace billhour

#endif  // BILLHOUR_PRINT_PAPER_H_
