// The names of the procedures, by which they call one another through the
// context's table (context.h). Every call and every registration uses these
// constants; the app checks at start that each one is registered.
#ifndef BILLHOUR_SHELL_PROCEDURE_NAMES_H_
#define BILLHOUR_SHELL_PROCEDURE_NAMES_H_

#include <string_view>

namespace billhour::procedure {

// Screens: the home screen (this month), the menu, the about box, the
// activity of a date range and of one client in a date range, the client
// list (or lookup), the activity entry form and the client form.
inline constexpr char kMoLog[] = "MO_LOG";
inline constexpr char kMenu[] = "MENU";
inline constexpr char kAbout[] = "ABOUT";
inline constexpr char kShowDates[] = "SHOW_DATES";
inline constexpr char kShowClient[] = "SHOW_CLIENT";
inline constexpr char kLuId[] = "LU_ID";
inline constexpr char kUdLog[] = "UD_LOG";
inline constexpr char kAddClient[] = "ADD_CLIENT";
// The month, date-range and client reports.
inline constexpr char kPrnMonth[] = "PRN_MONTH";
inline constexpr char kPrnDates[] = "PRN_DATES";
inline constexpr char kPrnClient[] = "PRN_CLIENT";

// Every procedure called by name.
inline constexpr std::string_view kAll[] = {
    kMoLog, kMenu,      kAbout,    kShowDates, kShowClient, kLuId,
    kUdLog, kAddClient, kPrnMonth, kPrnDates,  kPrnClient};

}  // namespace billhour::procedure

#endif  // BILLHOUR_SHELL_PROCEDURE_NAMES_H_
