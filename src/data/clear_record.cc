// CLEAR_RECORD: a buffer cleared, or set below or above every key value.
#include "data/storage.h"

namespace billhour {

namespace {

// how picks the fill: 0 blanks with spaces, a negative value fills with '\0' to sort below every
// key, and a positive value fills with '\xFF' to sort above.
template <size_t N>
void FillText(Text<N>& t, int how) {
  t.Fill(how == 0 ? ' ' : how < 0 ? '\0' : '\xFF');
}

template <class D>
D DecimalFor(int how) {
  return how == 0 ? D() : how < 0 ? D::Lowest() : D::Highest();
}

int32_t Int32For(int how) {
  // A negative how gives -2147483647, one above the int32 minimum; a positive how gives the
  // maximum.
  return how == 0 ? 0 : how < 0 ? -2147483647 : 2147483647;
}

}  // namespace

void ClearRecord(LogRecord& r, int how) {
  r.date = Int32For(how);
  FillText(r.id, how);
  r.hours = DecimalFor<Hours>(how);
  r.rate = DecimalFor<LogRate>(how);
  r.amount = DecimalFor<Amount>(how);
  FillText(r.activity, how);
}

void ClearRecord(ClientRecord& r, int how) {
  FillText(r.id, how);
  FillText(r.name, how);
  FillText(r.address, how);
  FillText(r.city, how);
  FillText(r.state, how);
  r.zip = Int32For(how);
  // The phone bounds are the largest finite double and its negative.
  r.phone = how == 0 ? 0.0 : how < 0 ? -1.7976931348623157e308
                                     : 1.7976931348623157e308;
  r.rate = DecimalFor<ClientRate>(how);
}

}  // namespace billhour
