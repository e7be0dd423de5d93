/*
 * Reads entries or clients from CSV into records ready to store. ReadEntries and ReadClients first
 * map the header's column names to field positions with ReadHeader, then hand each row to
 * ReadRows, whose lambda converts the fields through a RowChecker that reports every fault with
 * its line through ProblemFn. Records are kept only while no line has been bad; the first bad line
 * frees them, so the caller gets either every record or a count of bad lines. ClientsOnFile reads
 * the client file once, in key order, to know which ids exist and each rate as its field reads
 * back, so an entry without an amount gets the amount the entry form would work out.
 */
#include "transfer/importer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "shell/picture.h"
#include "transfer/csv.h"
#include "transfer/fields.h"

namespace billhour {
namespace {

// A required column must appear in the header; an absent optional one reads as an empty field in
// every row.
struct ColumnSpec {
  const char* name;
  bool required;
};

// The order must match EntryColumn, because index[] is indexed by those enum values.
constexpr ColumnSpec kEntryColumns[] = {
    {"date", true},  {"client_id", true}, {"client_name", false},
    {"hours", true}, {"amount", false},   {"activity", false},
};
enum EntryColumn { kDate, kClientId, kClientName, kHours, kAmount, kActivity };

// The order must match ClientColumn, for the same reason.
constexpr ColumnSpec kClientColumns[] = {
    {"id", true},    {"name", false}, {"address", false}, {"city", false},
    {"state", false}, {"zip", false}, {"rate", false},
};
enum ClientColumn { kId, kName, kAddress, kCity, kState, kZip, kRate };

// Header names are matched with outer spaces trimmed and ASCII letters lowered, so " Date "
// matches "date".
std::string Lower(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string Quoted(std::string_view s) {
  std::string r;
  r.reserve(s.size() + 2);
  r.push_back('"');
  r.append(s);
  r.push_back('"');
  return r;
}

// Maps each known column to its field index (-1 when absent). False when
// the header is unusable; its faults have been reported.
template <size_t N>
bool ReadHeader(CsvReader& reader, const ColumnSpec (&specs)[N],
                int (&index)[N], size_t* width, const ProblemFn& problem) {
  // Absent columns keep -1, which Field turns into an empty value.
  for (int& i : index) i = -1;
  std::vector<std::string_view> fields;
  int line = 1;
  if (!reader.Next(&fields, &line)) {
    if (reader.read_errno() != 0) {
      // A fault of the input, not of its content: the caller says so.
    } else if (!reader.error().empty()) {
      problem(reader.error_line(), reader.error());
    } else {
      // No record, no syntax error and no read error means the input has no header at all.
      problem(1, "the file is empty: a header row is needed");
    }
    return false;
  }
  bool good = true;
  auto fail = [&](const std::string& message) {
    good = false;
    problem(line, message);
  };
  // A fault does not stop the loop, so every unknown, repeated or missing column is reported at
  // once.
  for (size_t f = 0; f < fields.size(); ++f) {
    const std::string name = Lower(fields[f]);
    size_t k = 0;
    while (k < N && name != specs[k].name) ++k;
    if (k == N) {
      std::string known;
      for (const ColumnSpec& s : specs) {
        if (!known.empty()) known += ",";
        known += s.name;
      }
      fail("unknown column " + Quoted(fields[f]) + " (columns: " + known +
           ")");
    } else if (index[k] >= 0) {
      // Names are compared after lowering, so "Date" and "date" count as the same column.
      fail("column " + Quoted(name) + " appears twice");
    } else {
      index[k] = static_cast<int>(f);
    }
  }
  for (size_t k = 0; k < N; ++k) {
    if (specs[k].required && index[k] < 0)
      fail("column " + Quoted(specs[k].name) + " is missing");
  }
  *width = fields.size();
  return good;
}

std::string_view Field(const std::vector<std::string_view>& fields,
                       int index) {
  // An empty value is what the parsers read as date 0, number 0 or a blank text.
  return index < 0 ? std::string_view() : fields[static_cast<size_t>(index)];
}

// Only a to z change; bytes of 128 and above are left as they are.
void UpperAscii(char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<char>(p[i] - 'a' + 'A');
}

// Checks a row's fields one by one, reporting the faults of its line.
class RowChecker {
 public:
  // `raw`: texts are taken as they are, without undoing the apostrophe an
  // export puts before a text a spreadsheet would run as a formula.
  RowChecker(int line, bool raw, const ProblemFn& problem)
      : line_(line), raw_(raw), problem_(problem) {}

  bool good() const { return good_; }

  template <size_t N>
  void TextField(const char* column, std::string_view value, Text<N>* out,
                 bool upper = false) {
    // The apostrophe is taken off before conversion, so the width check sees the text without it.
    if (!raw_) value = UnguardText(value);
    if (!TextFromUtf8(value, N, &scratch_, &why_)) {
      Fail(std::string(column) + " " + why_);
      return;
    }
    // scratch_ is reused for each text field of the row.
    out->Assign(scratch_);
    // Upper-casing covers all N bytes of the field, padding included.
    if (upper) UpperAscii(out->data(), N);
  }

  // A decimal with `places` places between 0 and max_scaled.
  void Number(const char* column, std::string_view value, int places,
              int64_t max_scaled, int64_t* out) {
    int64_t v = 0;
    switch (ParseScaled(value, places, &v)) {
      case NumberStatus::kBad:
        Fail(std::string(column) + " " + Quoted(value) + " is not a number");
        return;
      case NumberStatus::kTooManyPlaces:
        Fail(std::string(column) + " " + Quoted(value) + " has more than " +
             (places == 1 ? std::string("one decimal")
                          : std::to_string(places) + " decimals"));
        return;
      case NumberStatus::kOk:
        break;
    }
    // Negatives are refused here as well; the maximum is written back with the same places, so max
    // 999 with 1 place reads "outside 0 to 99.9".
    if (v < 0 || v > max_scaled) {
      std::string range;
      AppendScaled(max_scaled, places, &range);
      Fail(std::string(column) + " " + Quoted(value) + " is outside 0 to " +
           range);
      return;
    }
    *out = v;
  }

  void Date(std::string_view value, bool keep_century, int32_t* out) {
    if (!ParseDate(value, keep_century, out, &why_)) Fail("date " + why_);
  }

  // Fail does not stop the row, so each field is still checked and every fault in a line is
  // reported.
  void Fail(const std::string& message) {
    good_ = false;
    problem_(line_, message);
  }

 private:
  int line_;
  bool raw_;
  // Held by reference: the checker must not outlive the ProblemFn it was given.
  const ProblemFn& problem_;
  bool good_ = true;
  std::string scratch_;
  std::string why_;
};

// Keeps a good row's record while every row has been good. The vector
// grows towards the number of rows the rest of the input promises at the
// rate seen so far (never more than doubling, never by less than an
// eighth), so a large import does not end with a vector twice its size.
template <class R>
void Keep(const R& record, const CsvReader& reader,
          const ImportOptions& options, ImportRows<R>* out) {
  // After the first bad line nothing more is kept, because the import will write nothing.
  if (out->bad_lines > 0) return;
  std::vector<R>& v = out->records;
  // The vector grows only when it is full and the input size is known; otherwise push_back grows
  // it as usual. Example: 9000 records after 900000 of 1000000 bytes promise 9000 + 1020 + 16 =
  // 10036, which is raised to the floor 9000 + 1125 + 16 = 10141.
  if (v.size() == v.capacity() && options.input_size > 0) {
    const uint64_t done = reader.consumed();
    const size_t n = v.size();
    size_t want = std::max<size_t>(16, 2 * n);
    if (done > 0 && done < options.input_size && n > 0) {
      const double rest =
          static_cast<double>(n) *
          static_cast<double>(options.input_size - done) /
          static_cast<double>(done);
      const size_t promised = n + static_cast<size_t>(rest * 1.02) + 16;
      want = std::clamp(promised, n + n / 8 + 16, want);
    }
    v.reserve(want);
  }
  v.push_back(record);
}

// Reads the rows after the header; `row` checks one, reporting its faults
// through the checker, and keeps its record when it is good.
template <class R, class RowFn>
void ReadRows(CsvReader& reader, size_t width, const ImportOptions& options,
              const ProblemFn& problem, ImportRows<R>* out, RowFn row) {
  std::vector<std::string_view> fields;
  int line = 0;
  while (reader.Next(&fields, &line)) {
    RowChecker check(line, options.raw, problem);
    // A row with the wrong field count is not checked further, which avoids indexing past its
    // fields.
    if (fields.size() != width) {
      check.Fail(std::to_string(fields.size()) +
                 " fields where the header has " + std::to_string(width));
    } else {
      row(fields, line, check);
    }
    // The post-increment compares the old count, so the records are freed only on the first bad
    // line.
    if (!check.good() && out->bad_lines++ == 0) {
      // Nothing will be written: give the records' memory back.
      std::vector<R>().swap(out->records);
    }
  }
  // A read failure is counted as a bad line but not reported here; only syntax errors go to
  // `problem`.
  if (!reader.error().empty()) {
    if (reader.read_errno() == 0) problem(reader.error_line(), reader.error());
    ++out->bad_lines;
    std::vector<R>().swap(out->records);
  }
}

uint32_t PackId(const Text<4>& id) {
  // Upper-casing first gives ids that differ only in case the same key.
  const Text<4> up = id.Upper();
  uint32_t v;
  std::memcpy(&v, up.data(), 4);
  return v;
}

// The rate as its field reads back: too large for the picture, it shows
// asterisks and reads 0.
double RateAsRead(ClientRate rate) {
  // The rate goes through the rate picture and is read back, so the amount uses the value the
  // field would show.
  return ReadNumber(
      PictureKind::kRate,
      FormatScaled(PictureKind::kRate, rate.scaled(), ClientRate::kPlaces));
}

Amount AmountAtRate(Hours hours, double rate_read) {
  // The amount is formatted through the amount picture and read back, so it is the value the
  // amount field would hold.
  const int64_t cents = AmountFromProduct(hours.ToDouble() * rate_read);
  return Amount::FromScaled(ReadScaled(
      PictureKind::kAmount, FormatScaled(PictureKind::kAmount, cents, 2)));
}

}  // namespace

// Works the amount out afresh on each call, unlike ClientsOnFile::AmountFor, which keeps results
// per client.
Amount EntryFormAmount(Hours hours, ClientRate rate) {
  return AmountAtRate(hours, RateAsRead(rate));
}

ClientsOnFile::ClientsOnFile(ClientFile* file) {
  // Without a client file no id is known, and every amount comes out as zero.
  if (file == nullptr) return;
  file->SetKeyOrder();
  while (!file->Eof()) {
    if (!file->Next()) break;
    // emplace keeps the first of any repeated id.
    rates_.emplace(PackId(file->buffer().id),
                   Rate{RateAsRead(file->buffer().rate), {}});
  }
}

bool ClientsOnFile::Has(const Text<4>& id) const {
  return rates_.count(PackId(id)) != 0;
}

Amount ClientsOnFile::AmountFor(const Text<4>& id, Hours hours) {
  // A blank or unknown id gets a default Amount.
  if (id.IsBlank()) return Amount();
  auto it = rates_.find(PackId(id));
  if (it == rates_.end()) return Amount();
  Rate& rate = it->second;
  // Hours are 0.0 to 99.9: each amount is worked out once per client.
  const int64_t tenths = hours.scaled();
  // Hours outside the 1000 table slots are worked out on each call without being kept.
  if (tenths < 0 || tenths > 999) return AmountAtRate(hours, rate.read);
  // The table is filled only on first use, with -1 marking an amount not yet worked out. Example:
  // 500 entries of 8.0 hours for one client work out slot 80 once.
  if (rate.amounts.empty()) rate.amounts.assign(1000, -1);
  int64_t& known = rate.amounts[static_cast<size_t>(tenths)];
  if (known < 0) known = AmountAtRate(hours, rate.read).scaled();
  return Amount::FromScaled(known);
}

void ReadEntries(CsvReader& csv, const ImportOptions& options,
                 ClientsOnFile& clients, const ProblemFn& problem,
                 EntryImport* out) {
  int index[std::size(kEntryColumns)];
  size_t width = 0;
  if (!ReadHeader(csv, kEntryColumns, index, &width, problem)) {
    // A header that cannot be used counts as one bad line and no rows are read.
    ++out->bad_lines;
    return;
  }
  ReadRows(csv, width, options, problem, out,
           [&](const std::vector<std::string_view>& f, int line,
               RowChecker& check) {
             LogRecord r;
             check.Date(Field(f, index[kDate]), options.keep_century, &r.date);
             check.TextField("client_id", Field(f, index[kClientId]), &r.id,
                             /*upper=*/true);
             int64_t hours = 0;
             // 999 tenths is the largest value, 99.9 hours.
             check.Number("hours", Field(f, index[kHours]), Hours::kPlaces,
                          999, &hours);
             r.hours = Hours::FromScaled(hours);
             const std::string_view amount_text = Field(f, index[kAmount]);
             // An amount of only blanks or tabs counts as absent and is worked out from the
             // client's rate once the row is good.
             const bool has_amount =
                 amount_text.find_first_not_of(" \t") != std::string_view::npos;
             if (has_amount) {
               int64_t amount = 0;
               check.Number("amount", amount_text, Amount::kPlaces,
                            Amount::kMaxScaled, &amount);
               r.amount = Amount::FromScaled(amount);
             }
             check.TextField("activity", Field(f, index[kActivity]),
                             &r.activity);
             if (!check.good()) return;
             if (!has_amount) r.amount = clients.AmountFor(r.id, r.hours);
             // An unknown client does not make the row bad: it is kept, counted, and the first
             // kUnknownLinesKept such lines are listed.
             if (!r.id.IsBlank() && !clients.Has(r.id)) {
               if (out->unknown_clients++ < EntryImport::kUnknownLinesKept)
                 out->unknown_client_lines.push_back(line);
             }
             Keep(r, csv, options, out);
           });
}

void ReadClients(CsvReader& csv, const ImportOptions& options,
                 const ClientsOnFile& clients, const ProblemFn& problem,
                 ClientImport* out) {
  int index[std::size(kClientColumns)];
  size_t width = 0;
  if (!ReadHeader(csv, kClientColumns, index, &width, problem)) {
    ++out->bad_lines;
    return;
  }
  // Keyed by PackId, so "ab" and "AB" count as the same id.
  std::unordered_map<uint32_t, int> first_line;  // by upper-cased id
  ReadRows(csv, width, options, problem, out,
           [&](const std::vector<std::string_view>& f, int line,
               RowChecker& check) {
             ClientRecord c;
             check.TextField("id", Field(f, index[kId]), &c.id,
                             /*upper=*/true);
             check.TextField("name", Field(f, index[kName]), &c.name);
             check.TextField("address", Field(f, index[kAddress]),
                             &c.address);
             check.TextField("city", Field(f, index[kCity]), &c.city);
             check.TextField("state", Field(f, index[kState]), &c.state,
                             /*upper=*/true);
             int64_t zip = 0, rate = 0;
             check.Number("zip", Field(f, index[kZip]), 0, 99999, &zip);
             c.zip = static_cast<int32_t>(zip);
             check.Number("rate", Field(f, index[kRate]), ClientRate::kPlaces,
                          9999, &rate);
             c.rate = ClientRate::FromScaled(rate);
             // Repeats are checked only for rows that are otherwise good and have a non-blank id;
             // blank ids may repeat.
             if (check.good() && !c.id.IsBlank()) {
               // A row that fails as "already on file" is still recorded here, so a later row with
               // the same id is reported as repeating it.
               auto [it, fresh] = first_line.emplace(PackId(c.id), line);
               if (!fresh) {
                 check.Fail("id " + Quoted(c.id.Trimmed()) + " repeats line " +
                            std::to_string(it->second));
               } else if (clients.Has(c.id)) {
                 check.Fail("id " + Quoted(c.id.Trimmed()) +
                            " is already on file");
               }
             }
             if (!check.good()) return;
             Keep(c, csv, options, out);
           });
}

}  // namespace billhour
