/*
 * Exports entries or clients as CSV or JSON through a sink. RowWriter appends each row to the
 * buffer owned by Output, which hands it to the sink whenever it reaches about a megabyte and once
 * more at the end. Entries first load client names into a map, then read the log in key order over
 * the selected stretch, then read it in record order for entries that carry no key. Clients are
 * read in key order, then those with a blank id in record order.
 */
#include "transfer/exporter.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "transfer/csv.h"
#include "transfer/fields.h"

namespace billhour {
namespace {

// The buffer reserves 4096 bytes beyond this, so a chunk plus a row shorter than that fits without
// growing.
constexpr size_t kChunk = 1 << 20;

// The four bytes of id.Upper() form the map key, so ids that Upper maps alike share one name.
uint32_t PackId(const Text<4>& id) {
  const Text<4> up = id.Upper();
  uint32_t v;
  std::memcpy(&v, up.data(), 4);
  return v;
}

// Gathers output and hands it to the sink in large chunks.
class Output {
 public:
  explicit Output(const ExportSink& sink) : sink_(sink) {
    buf_.reserve(kChunk + 4096);
  }
  std::string& buf() { return buf_; }
  void MaybeFlush() {
    if (buf_.size() >= kChunk) Flush();
  }
  bool Flush() {
    // Once the sink has failed it is not called again, but the buffer is still cleared so memory
    // stays bounded.
    if (ok_ && !buf_.empty()) ok_ = sink_(buf_);
    buf_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  const ExportSink& sink_;
  std::string buf_;
  bool ok_ = true;
};

// One value as a CSV field or a JSON member.
class RowWriter {
 public:
  // `guard`: texts in CSV are kept from being read as formulas
  // (transfer/fields.h).
  RowWriter(const ExportOptions& options, std::string* out)
      : json_(options.format == TransferFormat::kJson),
        guard_(!json_ && !options.raw),
        out_(out) {}

  // count_ is reset so the first field gets no comma; in JSON every row after the first is
  // preceded by a comma and newline.
  void Begin(bool first_row) {
    count_ = 0;
    if (json_) out_->append(first_row ? "\n{" : ",\n{");
  }
  void End() { out_->append(json_ ? "}" : "\r\n"); }

  // A text already in UTF-8.
  void Utf8(const char* name, std::string_view utf8) {
    Sep(name);
    if (json_) {
      AppendJsonString(utf8, out_);
    } else {
      AppendCsvField(utf8, out_);
    }
  }
  // A text a user typed, in UTF-8.
  void Text(const char* name, std::string_view utf8) {
    if (!guard_) return Utf8(name, utf8);
    guarded_.clear();
    AppendGuardedText(utf8, &guarded_);
    Utf8(name, guarded_);
  }
  // A stored (code page 437) text.
  void Stored(const char* name, std::string_view stored) {
    // Text copies into guarded_ while reading from scratch_, so the two buffers must stay
    // separate.
    scratch_.clear();
    AppendStoredText(stored, &scratch_);
    Text(name, scratch_);
  }
  // A number written as it stands (JSON: a number, not a string).
  void Number(const char* name, int64_t scaled, int places) {
    Sep(name);
    AppendScaled(scaled, places, out_);
  }
  void Date(const char* name, int32_t day, bool iso) {
    scratch_.clear();
    AppendDate(day, iso, &scratch_);
    Utf8(name, scratch_);
  }

 private:
  // The comma goes before every field but the first; JSON also writes the quoted member name.
  void Sep(const char* name) {
    if (json_) {
      if (count_ > 0) out_->push_back(',');
      out_->push_back('"');
      out_->append(name);
      out_->append("\":");
    } else if (count_ > 0) {
      out_->push_back(',');
    }
    ++count_;
  }

  bool json_;
  bool guard_;
  std::string* out_;
  int count_ = 0;
  std::string scratch_;
  std::string guarded_;
};

void BeginDocument(TransferFormat format, const char* csv_header,
                   std::string* out) {
  if (format == TransferFormat::kJson) {
    out->append("[");
  } else {
    out->append(csv_header);
    out->append("\r\n");
  }
}

void EndDocument(TransferFormat format, uint64_t rows, std::string* out) {
  // CSV needs no closing; JSON closes an empty export as []\n and others with the brackets on
  // their own lines.
  if (format == TransferFormat::kJson) out->append(rows ? "\n]\n" : "]\n");
}

// Reads `file` in the order set and calls `fn` for every record.
template <class R, class Fn>
void ForEach(RecordFile<R>& file, Fn fn) {
  // Eof is checked before each Next, and a failed Next also ends the walk.
  while (!file.Eof()) {
    if (!file.Next()) break;
    fn(file.buffer());
  }
}

}  // namespace

ExportResult ExportEntries(LogFile& log, ClientFile* client,
                           const ExportOptions& options, Clock& clock,
                           const ExportSink& sink) {
  // Client names by id, written once as UTF-8.
  std::unordered_map<uint32_t, std::string> names;
  // Without a client file the map stays empty and every client_name is written blank.
  if (client != nullptr) {
    client->SetKeyOrder();
    ForEach(*client, [&](const ClientRecord& c) {
      std::string name;
      AppendStoredText(c.name.view(), &name);
      // emplace keeps the first name seen for an id that occurs twice.
      names.emplace(PackId(c.id), std::move(name));
    });
  }

  ExportResult result;
  Output out(sink);
  BeginDocument(options.format,
                "date,client_id,client_name,hours,amount,activity",
                &out.buf());
  RowWriter row(options, &out.buf());
  const EntrySelection& sel = options.selection;
  TodaysMonth today(&clock);
  const std::string no_name;

  auto emit = [&](const LogRecord& r) {
    row.Begin(result.rows == 0);
    row.Date("date", r.date, options.iso_dates);
    row.Stored("client_id", r.id.view());
    const std::string* name = &no_name;
    if (!r.id.IsBlank()) {
      auto it = names.find(PackId(r.id));
      if (it != names.end()) name = &it->second;
    }
    row.Text("client_name", *name);
    row.Number("hours", r.hours.scaled(), Hours::kPlaces);
    row.Number("amount", r.amount.scaled(), Amount::kPlaces);
    row.Stored("activity", r.activity.view());
    row.End();
    ++result.rows;
    // Dates not written in ISO form lose their century, so every valid date outside 1900 to 1999
    // is counted; an entry of 2026 adds one.
    if (!options.iso_dates && IsValidDay(r.date)) {
      const int year = CivilFromDay(r.date).year;
      if (year < 1900 || year > 1999) ++result.century_lost;
    }
    out.MaybeFlush();
  };

  // Only the stretch of the key that can hold selected entries is read.
  bool more = true;
  // With a date range or month set, reading starts at the first key that can match; otherwise the
  // whole key is walked.
  if (sel.has_range() || sel.month) {
    more = PositionAtSelection(log, sel, today, true);
  } else {
    log.SetKeyOrder();
  }
  while (more && !log.Eof()) {
    if (!log.Next()) break;
    if (Selects(sel, log.buffer(), today)) {
      emit(log.buffer());
    } else if (SkipUnselectable(log, sel, today, true) == KeyStep::kEnd) {
      break;
    }
  }
  // The entries without a key entry, when the selection can take them.
  if (sel.CanTakeUnkeyed()) {
    log.SetRecordOrder();
    ForEach(log, [&](const LogRecord& r) {
      // The second pass emits only entries with date 0 and a blank id.
      if (r.date == 0 && r.id.IsBlank() && Selects(sel, r, today)) emit(r);
    });
  }
  EndDocument(options.format, result.rows, &out.buf());
  result.ok = out.Flush();
  return result;
}

ExportResult ExportClients(ClientFile& client, const ExportOptions& options,
                           const ExportSink& sink) {
  ExportResult result;
  Output out(sink);
  BeginDocument(options.format, "id,name,address,city,state,zip,rate",
                &out.buf());
  RowWriter row(options, &out.buf());
  auto emit = [&](const ClientRecord& c) {
    row.Begin(result.rows == 0);
    row.Stored("id", c.id.view());
    row.Stored("name", c.name.view());
    row.Stored("address", c.address.view());
    row.Stored("city", c.city.view());
    row.Stored("state", c.state.view());
    char zip[16];
    // Zips from 0 to 99999 are padded to five digits, 501 becoming 00501; any other value is
    // written as it stands.
    if (c.zip >= 0 && c.zip <= 99999) {
      std::snprintf(zip, sizeof zip, "%05d", static_cast<int>(c.zip));
    } else {
      std::snprintf(zip, sizeof zip, "%d", static_cast<int>(c.zip));
    }
    row.Utf8("zip", zip);
    row.Number("rate", c.rate.scaled(), ClientRate::kPlaces);
    row.End();
    ++result.rows;
    out.MaybeFlush();
  };
  client.SetKeyOrder();
  ForEach(client, emit);
  // The blank-id clients are emitted in a second pass, in record order.
  client.SetRecordOrder();
  ForEach(client, [&](const ClientRecord& c) {
    if (c.id.IsBlank()) emit(c);
  });
  EndDocument(options.format, result.rows, &out.buf());
  result.ok = out.Flush();
  return result;
}

}  // namespace billhour
