// The names of the procedures, by which they call one another through the
// context's table (context.h). Every call and every registration uses these
// constants; the app checks at start that each one is registered.
#ifndef BILLHOUR_SHELL_PROCEDURE_NAMES_H_
#define BILLHOUR_SHELL_PROCEDURE_NAMES_H_

#include <string_view>

namespace billhour::procedure {

inline constexpr char kMoLog[] = "MO_LOG";            // home screen: this month
inline constexpr char kMenu[] = "MENU";               // main menu
inline constexpr char kAbout[] = "ABOUT";             // about box
inline constexpr char kShowDates[] = "SHOW_DATES";    // activity of a date range
inline constexpr char kShowClient[] = "SHOW_CLIENT";  // one client in a date range
inline constexpr char kLuId[] = "LU_ID";              // client list / lookup
inline constexpr char kUdLog[] = "UD_LOG";            // activity entry form
inline constexpr char kAddClient[] = "ADD_CLIENT";    // client form
inline constexpr char kPrnMonth[] = "PRN_MONTH";      // month report
inline constexpr char kPrnDates[] = "PRN_DATES";      // date-range report
inline constexpr char kPrnClient[] = "PRN_CLIENT";    // client report

// Every procedure called by name.
inline constexpr std::string_view kAll[] = {kMoLog,  kMenu,      kAbout,    kShowDates,
                                            kShowClient, kLuId,  kUdLog,    kAddClient,
                                            kPrnMonth,   kPrnDates, kPrnClient};

}  // namespace billhour::procedure

#endif  // BILLHOUR_SHELL_PROCEDURE_NAMES_H_
