// The consultant's own name and address, printed at the top of a statement.
//
// They come from the settings file BILLHOUR.CFG in the data folder, a
// UTF-8 text of `key = value` lines:
//
//   # Lines starting with # are comments; blank lines are ignored.
//   name = Jane Doe Consulting
//   address = 12 Main Street          (one line each, as many as needed)
//   address = Springfield, IL 62701
//   phone = 555-0100
//   email = jane@example.com
//
// Blanks around keys and values do not count. A missing file gives no
// consultant block; a line that is no setting is reported as a warning and
// skipped, so the statement still comes out.
#ifndef BILLHOUR_BILLING_CONSULTANT_H_
#define BILLHOUR_BILLING_CONSULTANT_H_

#include <string>
#include <string_view>
#include <vector>

#include "data/file_system.h"

namespace billhour {

inline constexpr char kSettingsFileName[] = "BILLHOUR.CFG";

struct Consultant {
  std::string name;
  std::vector<std::string> address;
  std::string phone;
  std::string email;

  bool empty() const {
    return name.empty() && address.empty() && phone.empty() && email.empty();
  }
  // Name, address lines, "Phone ...", "Email ...", in that order.
  std::vector<std::string> Lines() const;
};

// Reads settings text; each line that is not understood adds a warning
// ("line 3: unknown setting \"fax\"").
Consultant ParseConsultant(std::string_view text,
                           std::vector<std::string>* warnings);

// Reads BILLHOUR.CFG of `dir`. Returns 0 (also when there is no file: then
// *consultant is empty) or the errno of a file that could not be read.
int ReadConsultant(FileSystem& fs, const std::string& dir,
                   Consultant* consultant, std::vector<std::string>* warnings);

}  // namespace billhour

#endif  // BILLHOUR_BILLING_CONSULTANT_H_
