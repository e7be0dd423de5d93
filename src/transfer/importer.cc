#include "transfer/importer.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "shell/picture.h"
#include "transfer/csv.h"
#include "transfer/fields.h"

namespace billhour {
namespace {

struct ColumnSpec {
  const char* name;
  bool required;
};

constexpr ColumnSpec kEntryColumns[] = {
    {"date", true},  {"client_id", true}, {"client_name", false},
    {"hours", true}, {"amount", false},   {"activity", false},
};
enum EntryColumn { kDate, kClientId, kClientName, kHours, kAmount, kActivity };

constexpr ColumnSpec kClientColumns[] = {
    {"id", true},    {"name", false}, {"address", false}, {"city", false},
    {"state", false}, {"zip", false}, {"rate", false},
};
enum ClientColumn { kId, kName, kAddress, kCity, kState, kZip, kRate };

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
// the header is unusable; the problems say why.
template <size_t N>
bool ReadHeader(CsvReader& reader, const ColumnSpec (&specs)[N],
                int (&index)[N], size_t* width,
                std::vector<ImportProblem>* problems) {
  for (int& i : index) i = -1;
  std::vector<std::string_view> fields;
  int line = 1;
  if (!reader.Next(&fields, &line)) {
    if (!reader.error().empty()) {
      problems->push_back({reader.error_line(), reader.error()});
    } else {
      problems->push_back({1, "the file is empty: a header row is needed"});
    }
    return false;
  }
  const size_t before = problems->size();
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
      problems->push_back(
          {line, "unknown column " + Quoted(fields[f]) + " (columns: " +
                     known + ")"});
    } else if (index[k] >= 0) {
      problems->push_back({line, "column " + Quoted(name) + " appears twice"});
    } else {
      index[k] = static_cast<int>(f);
    }
  }
  for (size_t k = 0; k < N; ++k) {
    if (specs[k].required && index[k] < 0)
      problems->push_back(
          {line, "column " + Quoted(specs[k].name) + " is missing"});
  }
  *width = fields.size();
  return problems->size() == before;
}

// Reads the rows after the header; `row` checks one and returns whether it
// was good.
template <class RowFn>
void ReadRows(CsvReader& reader, size_t width,
              std::vector<ImportProblem>* problems, RowFn row) {
  std::vector<std::string_view> fields;
  int line = 0;
  while (reader.Next(&fields, &line)) {
    if (fields.size() != width) {
      problems->push_back(
          {line, std::to_string(fields.size()) + " fields where the header has " +
                     std::to_string(width)});
      continue;
    }
    row(fields, line);
  }
  if (!reader.error().empty())
    problems->push_back({reader.error_line(), reader.error()});
}

std::string_view Field(const std::vector<std::string_view>& fields,
                       int index) {
  return index < 0 ? std::string_view() : fields[static_cast<size_t>(index)];
}

void UpperAscii(char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<char>(p[i] - 'a' + 'A');
}

// Checks a row's fields one by one, collecting problems for its line.
class RowChecker {
 public:
  // `raw`: texts are taken as they are, without undoing the apostrophe an
  // export puts before a text a spreadsheet would run as a formula.
  RowChecker(int line, bool raw, std::vector<ImportProblem>* problems)
      : line_(line), raw_(raw), problems_(problems) {}

  bool good() const { return good_; }

  template <size_t N>
  void TextField(const char* column, std::string_view value, Text<N>* out,
                 bool upper = false) {
    if (!raw_) value = UnguardText(value);
    if (!TextFromUtf8(value, N, &scratch_, &why_)) {
      Fail(std::string(column) + " " + why_);
      return;
    }
    out->Assign(scratch_);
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

  void Fail(std::string message) {
    good_ = false;
    problems_->push_back({line_, std::move(message)});
  }

 private:
  int line_;
  bool raw_;
  std::vector<ImportProblem>* problems_;
  bool good_ = true;
  std::string scratch_;
  std::string why_;
};

uint32_t PackId(const Text<4>& id) {
  const Text<4> up = id.Upper();
  uint32_t v;
  std::memcpy(&v, up.data(), 4);
  return v;
}

}  // namespace

void ReadEntries(std::string_view csv, const ImportOptions& options,
                 EntryImport* out) {
  CsvReader reader(csv);
  int index[std::size(kEntryColumns)];
  size_t width = 0;
  if (!ReadHeader(reader, kEntryColumns, index, &width, &out->problems))
    return;
  ReadRows(reader, width, &out->problems,
           [&](const std::vector<std::string_view>& f, int line) {
             RowChecker check(line, options.raw, &out->problems);
             LogRecord r;
             check.Date(Field(f, index[kDate]), options.keep_century, &r.date);
             check.TextField("client_id", Field(f, index[kClientId]), &r.id,
                             /*upper=*/true);
             int64_t hours = 0;
             check.Number("hours", Field(f, index[kHours]), Hours::kPlaces,
                          999, &hours);
             r.hours = Hours::FromScaled(hours);
             const std::string_view amount_text = Field(f, index[kAmount]);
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
             out->records.push_back(r);
             out->lines.push_back(line);
             out->has_amount.push_back(has_amount);
           });
}

void ReadClients(std::string_view csv, const ImportOptions& options,
                 ClientImport* out) {
  CsvReader reader(csv);
  int index[std::size(kClientColumns)];
  size_t width = 0;
  if (!ReadHeader(reader, kClientColumns, index, &width, &out->problems))
    return;
  std::unordered_map<uint32_t, int> first_line;  // by upper-cased id
  ReadRows(reader, width, &out->problems,
           [&](const std::vector<std::string_view>& f, int line) {
             RowChecker check(line, options.raw, &out->problems);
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
             if (check.good() && !c.id.IsBlank()) {
               auto [it, fresh] = first_line.emplace(PackId(c.id), line);
               if (!fresh)
                 check.Fail("id " + Quoted(c.id.Trimmed()) + " repeats line " +
                            std::to_string(it->second));
             }
             if (!check.good()) return;
             out->records.push_back(c);
             out->lines.push_back(line);
           });
}

namespace {

// The rate as its field reads back: too large for the picture, it shows
// asterisks and reads 0.
double RateAsRead(ClientRate rate) {
  return ReadNumber(
      PictureKind::kRate,
      FormatScaled(PictureKind::kRate, rate.scaled(), ClientRate::kPlaces));
}

Amount AmountAtRate(Hours hours, double rate_read) {
  const int64_t cents = AmountFromProduct(hours.ToDouble() * rate_read);
  return Amount::FromScaled(ReadScaled(
      PictureKind::kAmount, FormatScaled(PictureKind::kAmount, cents, 2)));
}

}  // namespace

Amount EntryFormAmount(Hours hours, ClientRate rate) {
  return AmountAtRate(hours, RateAsRead(rate));
}

void PriceEntries(ClientFile* client, EntryImport* entries) {
  // Per client its rate as read back, and the amounts worked out so far
  // for each hours value (hours are 0.0 to 99.9: 1000 values).
  struct Rate {
    double read = 0;
    std::vector<int64_t> amounts;  // by hours in tenths; -1 not yet known
  };
  std::unordered_map<uint32_t, Rate> rates;
  if (client != nullptr) {
    client->SetKeyOrder();
    while (!client->Eof()) {
      if (!client->Next()) break;
      rates.emplace(PackId(client->buffer().id),
                    Rate{RateAsRead(client->buffer().rate), {}});
    }
  }
  for (size_t i = 0; i < entries->records.size(); ++i) {
    if (entries->has_amount[i]) continue;
    LogRecord& r = entries->records[i];
    r.amount = Amount();
    if (r.id.IsBlank()) continue;
    auto it = rates.find(PackId(r.id));
    if (it == rates.end()) continue;
    Rate& rate = it->second;
    const int64_t tenths = r.hours.scaled();
    if (tenths < 0 || tenths > 999) {
      r.amount = AmountAtRate(r.hours, rate.read);
      continue;
    }
    if (rate.amounts.empty()) rate.amounts.assign(1000, -1);
    int64_t& known = rate.amounts[static_cast<size_t>(tenths)];
    if (known < 0) known = AmountAtRate(r.hours, rate.read).scaled();
    r.amount = Amount::FromScaled(known);
  }
}

void CheckClientsAgainstFile(ClientFile* client, ClientImport* clients) {
  if (client == nullptr || clients->records.empty()) return;
  std::unordered_map<uint32_t, bool> on_file;
  client->SetKeyOrder();
  while (!client->Eof()) {
    if (!client->Next()) break;
    on_file.emplace(PackId(client->buffer().id), true);
  }
  for (size_t i = 0; i < clients->records.size(); ++i) {
    const ClientRecord& c = clients->records[i];
    if (!c.id.IsBlank() && on_file.count(PackId(c.id)))
      clients->problems.push_back(
          {clients->lines[i],
           "id " + Quoted(c.id.Trimmed()) + " is already on file"});
  }
}

}  // namespace billhour
