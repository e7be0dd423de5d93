/*
 * Decodes a fuzz input into a record type, option flags, a seed and a list of damage steps. It
 * builds a valid data and key file pair in one in-memory file system, copies them out through a
 * keep-all crash image, damages the copies and loads them into a second file system. The fatal
 * handler is swapped for one that throws, so a fatal storage error unwinds to Probe, which records
 * it and checks the data file. Probe walks an opened file in record and key order, changes it,
 * closes it and reopens it to survey what it holds.
 */
#include "testing/mem_fs_probe.h"

#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "data/crc32c.h"
#include "data/open_files.h"
#include "data/storage.h"
#include "testing/mem_fs.h"

namespace billhour {
namespace {

struct Fatal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Input {
 public:
  Input(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  // Past the end every byte reads as 0, so any input, however short, is a complete script.
  uint8_t Byte() { return at_ < n_ ? p_[at_++] : 0; }
  bool More() const { return at_ < n_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

template <class T>
void Put(std::string& s, size_t at, T v) {
  // Skips a write that would run past the end, so checksums are refitted only where a cut file
  // still holds the whole field.
  if (at + sizeof v <= s.size()) std::memcpy(&s[at], &v, sizeof v);
}

// Makes the checksums of a damaged file fit again, so that the checks
// behind them get tested too.
void FixDataChecksums(std::string& d) {
  auto crc = [&](size_t from, size_t len) {
    return Crc32c(d.data() + from, len);
  };
  // Each region gets the Crc32c of its covered bytes stored at its checksum offset; regions a cut
  // has shortened are left alone, and all-zero 128-byte slots are skipped.
  for (size_t h : {0u, 512u})
    if (h + 128 <= d.size()) Put<uint32_t>(d, h + 124, crc(h, 124));
  for (size_t r : {1024u, 1536u})
    if (r + 160 <= d.size() && d[r + 4] == 'R') Put<uint32_t>(d, r, crc(r + 4, 156));
  for (size_t s = 4096; s + 128 <= d.size(); s += 128) {
    bool zero = true;
    for (size_t i = s; i < s + 128 && zero; ++i) zero = d[i] == 0;
    if (!zero) Put<uint32_t>(d, s, crc(s + 4, 124));
  }
}

void FixKeyChecksum(std::string& k) {
  // Stores the Crc32c of all but the last four bytes in those four; a key shorter than four bytes
  // is left as is.
  if (k.size() >= 4) Put<uint32_t>(k, k.size() - 4, Crc32c(k.data(), k.size() - 4));
}

template <class R>
R MakeRecord(std::mt19937& rng);

template <>
LogRecord MakeRecord(std::mt19937& rng) {
  LogRecord r;
  // Dates and ids come from small pools, so keys repeat and Duplicate is exercised.
  r.date = static_cast<int32_t>(rng() % 5);
  const char* ids[] = {"", "a", "B", "cc"};
  r.id = ids[rng() % 4];
  r.amount = Amount::FromScaled(rng() % 1000);
  r.activity = std::to_string(rng());
  return r;
}

template <>
ClientRecord MakeRecord(std::mt19937& rng) {
  ClientRecord c;
  // One client in four gets a default-constructed id.
  c.id = rng() % 4 == 0 ? std::string() : std::to_string(rng() % 100000);
  c.name = std::to_string(rng());
  return c;
}

template <class R>
ProbeResult Probe(Input& in, uint8_t flags) {
  ProbeResult result;
  // Bits 2, 4, 8, 16 and 32 choose a clean close, checksum refitting, damaging the key, damaging
  // both, and writing an empty key file.
  const bool clean_close = flags & 2;
  const bool fix_checksums = flags & 4;
  const bool damage_key = flags & 8;
  const bool damage_both = flags & 16;
  const std::string data_name = std::string("p/") + RecordFile<R>::FileName();
  const std::string key_name = std::string("p/") + RecordFile<R>::KeyFileName();

  // A valid pair of files.
  MemFileSystem base;
  std::mt19937 rng(in.Byte());
  {
    ErrorState errors;
    RecordFile<R> f(base, errors, "p");
    if (!f.Create()) return result;
    // The seed and the record count each take one input byte; n runs from 0 to 39.
    const int n = in.Byte() % 40;
    for (int i = 0; i < n; ++i) {
      f.buffer() = MakeRecord<R>(rng);
      if (!f.Duplicate()) f.Add();
      if (rng() % 5 == 0) f.Delete();
    }
    if (clean_close) f.Close();
  }
  std::unique_ptr<MemFileSystem> image =
      base.CrashImage(MemFileSystem::CrashMode::kKeepAll);
  std::string data = image->Contents(data_name);
  std::string key = image->Contents(key_name);

  // The damage.
  for (int m = 0; m < 16 && in.More(); ++m) {
    // With damage_both, odd steps hit the key file and even steps the data file; otherwise every
    // step hits the file damage_key picks.
    std::string& target = (damage_both ? (m % 2 != 0) : damage_key) ? key : data;
    // The offset stays below 2^18 and is then taken modulo the file size, so any bytes name a
    // valid place.
    const uint32_t at = in.Byte() | (in.Byte() << 8) | ((in.Byte() & 0x3) << 16);
    const uint8_t x = in.Byte();
    // A step on an empty file still consumes its bytes, keeping later steps aligned.
    if (target.empty()) continue;
    // An x of 0 cuts the file to at modulo size+1, anywhere from empty to untouched; any other x
    // flips bits of one byte.
    if (x == 0) {
      target.resize(at % (target.size() + 1));
    } else {
      target[at % target.size()] ^= static_cast<char>(x);
    }
  }
  if (fix_checksums) {
    FixDataChecksums(data);
    FixKeyChecksum(key);
  }

  MemFileSystem fs;
  fs.SetContents(data_name, data);
  // An empty key file is written only with flag 32, so a missing and an empty key file both get
  // tested.
  if (!key.empty() || (flags & 32)) fs.SetContents(key_name, key);
  SetFatalHandler([](const std::string& m) { throw Fatal(m); });
  ErrorState errors;
  std::string after_open;
  try {
    RecordFile<R> f(fs, errors, "p");
    bool ok = MakeReady(f, errors, {.create_missing = false}).ok;
    result.open_code = errors.code;
    result.opened = ok;
    if (!ok) {
      // A refused open must have left the data file exactly as damaged.
      result.left_alone = fs.Contents(data_name) == data;
    } else {
      // Baseline for a fatal met while reading, compared against the opened file rather than the
      // damaged input.
      after_open = fs.Contents(data_name);
      const uint32_t extent = f.Extent();
      // Record numbers reached in record order; the survey below must find none of them damaged.
      std::set<uint32_t> live;
      f.SetRecordOrder();
      while (!f.Eof() && f.Next()) {
        ++result.records_read;
        live.insert(f.Pointer());
      }
      // The forward walk must count exactly what RecordCount reports.
      if (result.records_read != f.RecordCount()) result.extent_ok = false;
      f.SetRecordOrder();
      while (!f.Bof() && f.Previous()) {
      }
      f.SetKeyOrder();
      std::vector<R> seen;
      while (!f.Eof() && f.Next()) seen.push_back(f.buffer());
      f.SetKeyOrder();
      while (!f.Bof() && f.Previous()) {
      }
      // Each record seen in key order is sought again by key position, by key and by Duplicate, so
      // damage reachable through the key file is met.
      for (const R& r : seen) {
        f.buffer() = r;
        f.SetKeyAt(f.Pointer());
        f.Next();
        f.buffer() = r;
        f.GetByKey();
        f.Duplicate();
      }
      // Goes up to two past the records read, so fetches past the end are driven too.
      for (uint32_t p = 0; p <= result.records_read + 2; ++p) f.Get(p);
      // A change on a file that opened: it is good enough to be written.
      f.buffer() = MakeRecord<R>(rng);
      uint32_t added = 0;
      // An added record is deleted again, so the extent grows by one while the live count stays
      // the same.
      if (!f.Duplicate() && f.Add()) {
        added = 1;
        f.Delete();
      }
      f.Close();
      // Read back as a reading command would: whole, every number in use.
      // (A deleted record's slot is read by no operation, so the program
      // does not meet damage there; check does, and it loses nothing.)
      RecordFile<R> check(fs, errors, "p");
      // After closing, the reopened file must show an intact header, the extent plus any added
      // slot, and the same live count as the walk.
      if (!check.OpenForReading() || check.Survey().header_damaged ||
          check.Survey().extent != extent + added ||
          check.Survey().live != result.records_read)
        result.extent_ok = false;
      for (const DamagedRecord& d : check.Survey().damaged)
        if (live.count(d.recno)) result.extent_ok = false;
    }
  } catch (const Fatal& e) {
    result.fatal = e.what();
    // When the fatal came before open returned, after_open is empty and left_alone keeps its
    // default.
    if (!after_open.empty()) result.left_alone = fs.Contents(data_name) == after_open;
  }
  SetFatalHandler(nullptr);
  return result;
}

}  // namespace

ProbeResult ProbeDamagedFiles(const uint8_t* data, size_t size) {
  Input in(data, size);
  // The first byte is the flags; its lowest bit picks client records over log records.
  const uint8_t flags = in.Byte();
  if (flags & 1) return Probe<ClientRecord>(in, flags);
  return Probe<LogRecord>(in, flags);
}

}  // namespace billhour
