// Random operation sequences on both files, checked step by step against a
// plain model: a map of records and linear searches over a sorted copy of
// the key, with the positioning rules written out directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "data/record_codec.h"
#include "data/storage.h"
#include "testing/mem_fs.h"

namespace billhour {
namespace {

using KeyT = std::pair<int64_t, std::string>;  // (date or 0, upper id)

// Key comparison ignores case: both model and file compare ids by their uppercase form, and
// PickKeyBuffer flips case to exercise this.
std::string UpperId(const Text<4>& t) { return t.Upper().str(); }

// Key fields of a record, whether empty or not; `keyed` says whether it
// has an entry.
KeyT KeyFields(const LogRecord& r, bool* keyed) {
  *keyed = !(r.date == 0 && r.id.IsBlank());
  // A log record has a key entry unless its date is 0 and its id is blank, so a dated record with
  // a blank id is still keyed.
  return {r.date, UpperId(r.id)};
}
KeyT KeyFields(const ClientRecord& r, bool* keyed) {
  *keyed = !r.id.IsBlank();
  // Client keys order by id alone; the fixed 0 date lets both record types share KeyT and its
  // ordering.
  return {0, UpperId(r.id)};
}

template <class R>
std::string Bytes(const R& r) {
  // The payload must fit the 128 zeroed bytes; only kPayloadSize bytes are compared, so the unused
  // tail never affects equality.
  uint8_t buf[128] = {};
  RecordCodec<R>::Encode(r, buf);
  return std::string(reinterpret_cast<char*>(buf), RecordCodec<R>::kPayloadSize);
}

// A point in key order: -1 below everything, +1 above, 0 at (key, recno).
struct Bound {
  // -1 sorts below every entry and +1 above; with either set, key and recno are ignored.
  int inf = 0;
  KeyT key;
  int64_t recno = 0;
};
struct Entry {
  KeyT key;
  uint32_t recno;
};
// For example, entry (k, 5) is below bound (k, 6) but not below (k, 5), so a bound at an entry's
// own recno still admits that entry.
bool EntryBelow(const Entry& e, const Bound& b) {  // e < b
  if (b.inf != 0) return b.inf > 0;
  return std::tie(e.key, e.recno) < std::tie(b.key, b.recno) ||
         (e.key == b.key && static_cast<int64_t>(e.recno) < b.recno);
}
// The mirror of EntryBelow: entry (k, 5) is above bound (k, 4) but not above (k, 5).
bool EntryAbove(const Entry& e, const Bound& b) {  // e > b
  if (b.inf != 0) return b.inf < 0;
  if (e.key != b.key) return e.key > b.key;
  return static_cast<int64_t>(e.recno) > b.recno;
}

template <class R>
struct Model {
  // Only a unique file rejects a second record with an equal key (code 40).
  static constexpr bool kUnique = RecordCodec<R>::kUnique;
  // Records by record number; deleted numbers are never reused, since ADD always takes next_recno
  // and increments it.
  std::map<uint32_t, R> records;
  uint32_t next_recno = 1;
  uint32_t current = 0;
  bool key_order = false;
  // Key-order position: NEXT reads the first sorted entry not below next_lb, PREVIOUS the last
  // entry not above prev_ub.
  Bound next_lb{-1}, prev_ub{1};  // key order
  // Record-order position: NEXT reads the lowest record number at or above rnext, PREVIOUS the
  // highest at or below rprev.
  int64_t rnext = 1, rprev = INT64_MAX;
  R buffer;

  // Rebuilt on each call from the records; unkeyed records are left out, and equal keys are
  // ordered by record number.
  std::vector<Entry> Sorted() const {
    std::vector<Entry> v;
    for (const auto& [n, r] : records) {
      bool keyed;
      KeyT k = KeyFields(r, &keyed);
      if (keyed) v.push_back({k, n});
    }
    std::sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
      return std::tie(a.key, a.recno) < std::tie(b.key, b.recno);
    });
    return v;
  }
  // Index into Sorted() of the entry NEXT / PREVIOUS would read, or -1.
  int NextIdx() const {
    auto v = Sorted();
    for (size_t i = 0; i < v.size(); ++i)
      if (!EntryBelow(v[i], next_lb)) return static_cast<int>(i);
    return -1;
  }
  int PrevIdx() const {
    auto v = Sorted();
    for (int i = static_cast<int>(v.size()) - 1; i >= 0; --i)
      if (!EntryAbove(v[i], prev_ub)) return i;
    return -1;
  }
  // The clamp keeps INT64_MAX, set after skipping past the end, from wrapping when cast; 0 means
  // no record, since numbers start at 1.
  uint32_t NextRec() const {
    for (auto it = records.lower_bound(static_cast<uint32_t>(
             std::clamp<int64_t>(rnext, 0, UINT32_MAX)));
         it != records.end(); ++it)
      if (it->first >= rnext) return it->first;
    return 0;
  }
  uint32_t PrevRec() const {
    uint32_t best = 0;
    // The map iterates in ascending order, so the last match is the highest qualifying number.
    for (const auto& [n, r] : records)
      if (static_cast<int64_t>(n) <= rprev) best = n;
    return best;
  }
  // Key bounds are left as they are, because every SET(key…) replaces them before key order is
  // used again.
  void Reset() {
    current = 0;
    key_order = false;
    rnext = 1;
    rprev = INT64_MAX;
  }
  // Moves to a record as reading it does (or SKIP without reading).
  void MoveKey(const Entry& e) {
    next_lb = Bound{0, e.key, static_cast<int64_t>(e.recno) + 1};
    prev_ub = Bound{0, e.key, static_cast<int64_t>(e.recno) - 1};
  }
  std::optional<uint32_t> FindKey(const R& r) const {
    bool keyed;
    KeyT k = KeyFields(r, &keyed);
    if (!keyed) return std::nullopt;
    // Returns the lowest record number among equal keys, the first in sorted order.
    for (const Entry& e : Sorted())
      if (e.key == k) return e.recno;
    return std::nullopt;
  }
  // `except` is the record being rewritten (PUT), so it does not collide with itself; ADD passes
  // 0, which matches no record.
  bool Duplicate(const R& r, uint32_t except) const {
    if (!kUnique) return false;
    bool keyed;
    KeyT k = KeyFields(r, &keyed);
    if (!keyed) return false;
    for (const Entry& e : Sorted())
      if (e.key == k && e.recno != except) return true;
    return false;
  }
};

// Logs draw only from the first six ids, clients from all eight; "a" and "A" hold the same key.
const char* kIds[] = {"", "a", "A", "b", "B", "zz", "c", "\xE9"};

// The unused pointer argument only selects the overload for R.
LogRecord RandomRecord(std::mt19937& rng, LogRecord*) {
  LogRecord r;
  const int32_t dates[] = {0, 1, 2, 3, 5, -4};
  r.date = dates[rng() % 6];
  r.id = kIds[rng() % 6];
  r.hours = Hours::FromScaled(rng() % 1000);
  r.amount = Amount::FromScaled(rng() % 100000);
  r.activity = std::to_string(rng());
  return r;
}
ClientRecord RandomRecord(std::mt19937& rng, ClientRecord*) {
  ClientRecord r;
  r.id = kIds[rng() % 8];
  r.name = std::to_string(rng());
  r.zip = static_cast<int32_t>(rng() % 99999);
  r.rate = ClientRate::FromScaled(rng() % 100000);
  return r;
}

template <class R>
class Runner {
 public:
  // Both runners share one file system, error state and generator, so their steps interleave in a
  // single reproducible sequence per seed.
  Runner(MemFileSystem& fs, ErrorState& errors, std::mt19937& rng)
      : fs_(fs), errors_(errors), rng_(rng), file_(fs, errors, "m") {}

  void Start() {
    ASSERT_TRUE(file_.Create());
    ClearRecord(model_.buffer);
  }

  std::string Where() const {
    return std::string(RecordFile<R>::FileName()) + " step " +
           std::to_string(step_) + " op " + op_ + "\nhistory:" + history_;
  }

  // One random operation, checked.
  void Step() {
    ++step_;
    // Each step starts with the file's buffer equal to the model's, so every expected change to
    // the buffer comes from the operation itself.
    file_.buffer() = model_.buffer;
    how_ = 0;
    // The ranges below give each operation its share of 100: for example NEXT 12, PREVIOUS 8, ADD
    // 13, REOPEN 3.
    const int op = static_cast<int>(rng_() % 100);
    bool ok = true, want_ok = true;
    int want_code = 0;
    if (op < 5) {
      op_ = "SET(file)";
      // Only the record-order position is reset; the current record and the key-order bounds stay
      // as they were.
      file_.SetRecordOrder();
      model_.key_order = false;
      model_.rnext = 1;
      model_.rprev = INT64_MAX;
    } else if (op < 10) {
      op_ = "SET(key)";
      file_.SetKeyOrder();
      model_.key_order = true;
      model_.next_lb = Bound{-1};
      model_.prev_ub = Bound{1};
    } else if (op < 17) {
      op_ = "SET(key,key)";
      PickKeyBuffer();
      file_.buffer() = model_.buffer;
      file_.SetKeyAt();
      model_.key_order = true;
      bool keyed;
      KeyT k = KeyFields(model_.buffer, &keyed);
      // Both bounds start at (k, 0), so NEXT reads the first entry whose key is at least k.
      model_.next_lb = Bound{0, k, 0};
      model_.prev_ub = Bound{0, k, 0};
      // If k is present, PREVIOUS must land on its lowest-numbered entry: with (k, 2) and (k, 5),
      // prev_ub becomes (k, 2), so PREVIOUS reads 2.
      for (const Entry& e : model_.Sorted())
        if (e.key == k) {
          model_.prev_ub = Bound{0, k, e.recno};
          break;
        }
      // A lowest or highest buffer puts both bounds at that infinity: with -1, NEXT reads the
      // first entry and PREVIOUS finds nothing.
      if (how_ != 0) {
        model_.next_lb = model_.prev_ub = Bound{how_};
        model_.prev_ub.inf = how_;
      }
    } else if (op < 22) {
      op_ = "SET(key,key,ptr)";
      PickKeyBuffer();
      file_.buffer() = model_.buffer;
      // The pointer may be 0 or past every record number.
      uint32_t p = rng_() % (model_.next_recno + 2);
      // One time in three, the key and pointer are those of a real record, so the position lands
      // exactly on it.
      if (rng_() % 3 == 0 && !model_.records.empty()) {
        auto it = model_.records.begin();
        std::advance(it, rng_() % model_.records.size());
        p = it->first;
        how_ = 0;
        model_.buffer = it->second;
        file_.buffer() = model_.buffer;
      }
      file_.SetKeyAt(p);
      model_.key_order = true;
      bool keyed;
      KeyT k = KeyFields(model_.buffer, &keyed);
      // Both bounds at (k, p): NEXT reads that entry or the next one after it, and PREVIOUS reads
      // it or the one before.
      model_.next_lb = model_.prev_ub = Bound{0, k, p};
      if (how_ != 0) model_.next_lb = model_.prev_ub = Bound{how_};
    } else if (op < 42) {
      const bool fwd = op < 34;
      op_ = fwd ? "NEXT" : "PREVIOUS";
      ok = fwd ? file_.Next() : file_.Previous();
      if (model_.key_order) {
        int i = fwd ? model_.NextIdx() : model_.PrevIdx();
        want_ok = i >= 0;
        if (want_ok) {
          Entry e = model_.Sorted()[static_cast<size_t>(i)];
          model_.MoveKey(e);
          model_.current = e.recno;
          model_.buffer = model_.records[e.recno];
        }
      } else {
        uint32_t n = fwd ? model_.NextRec() : model_.PrevRec();
        want_ok = n != 0;
        if (want_ok) {
          model_.rnext = n + 1;
          model_.rprev = static_cast<int64_t>(n) - 1;
          model_.current = n;
          model_.buffer = model_.records[n];
        }
      }
      // On a miss the current record and buffer keep their values; only the code (33) is set.
      if (!want_ok) want_code = 33;
    } else if (op < 50) {
      op_ = "EOF/BOF";
      const bool eof = file_.Eof(), bof = file_.Bof();
      if (model_.key_order) {
        EXPECT_EQ(eof, model_.NextIdx() < 0) << Where();
        EXPECT_EQ(bof, model_.PrevIdx() < 0) << Where();
      } else {
        EXPECT_EQ(eof, model_.NextRec() == 0) << Where();
        EXPECT_EQ(bof, model_.PrevRec() == 0) << Where();
      }
    } else if (op < 55) {
      op_ = "SKIP";
      // Counts run from -3 to 3; zero leaves the position unchanged.
      int n = static_cast<int>(rng_() % 7) - 3;
      file_.Skip(n);
      // SKIP moves the position one entry at a time without reading, so the current record and
      // buffer never change.
      for (; n != 0; n += n > 0 ? -1 : 1) {
        if (model_.key_order) {
          int i = n > 0 ? model_.NextIdx() : model_.PrevIdx();
          if (i < 0) {
            model_.next_lb = model_.prev_ub = Bound{n > 0 ? 1 : -1};
            break;
          }
          model_.MoveKey(model_.Sorted()[static_cast<size_t>(i)]);
        } else {
          uint32_t r = n > 0 ? model_.NextRec() : model_.PrevRec();
          if (r == 0) {
            // Running off either end pins both record positions there; a further NEXT or PREVIOUS
            // in that direction finds nothing.
            model_.rnext = model_.rprev = n > 0 ? INT64_MAX : 0;
            break;
          }
          model_.rnext = r + 1;
          model_.rprev = static_cast<int64_t>(r) - 1;
        }
      }
    } else if (op < 61) {
      op_ = "GET(ptr)";
      uint32_t p = rng_() % (model_.next_recno + 2);
      ok = file_.Get(p);
      // GET(0) succeeds and clears the current record, but leaves the buffer as it was.
      if (p == 0) {
        model_.current = 0;
      } else if (model_.records.count(p)) {
        model_.current = p;
        model_.buffer = model_.records[p];
      } else {
        want_ok = false;
        want_code = 35;
        model_.current = 0;
      }
    } else if (op < 67) {
      op_ = "GET(key)";
      PickKeyBuffer();
      if (how_ != 0) ClearRecord(model_.buffer);
      file_.buffer() = model_.buffer;
      ok = file_.GetByKey();
      // Only an equal key (ignoring case) is found; otherwise the code is 35, there is no current
      // record, and the buffer is unchanged.
      auto found = model_.FindKey(model_.buffer);
      if (found) {
        model_.current = *found;
        model_.buffer = model_.records[*found];
      } else {
        want_ok = false;
        want_code = 35;
        model_.current = 0;
      }
    } else if (op < 80) {
      op_ = "ADD";
      model_.buffer = RandomRecord(rng_, static_cast<R*>(nullptr));
      file_.buffer() = model_.buffer;
      ok = file_.Add();
      // A duplicate key adds nothing and keeps the previous current record.
      if (model_.Duplicate(model_.buffer, 0)) {
        want_ok = false;
        want_code = 40;
      } else {
        model_.records[model_.next_recno] = model_.buffer;
        model_.current = model_.next_recno++;
      }
    } else if (op < 87) {
      op_ = "PUT";
      model_.buffer = RandomRecord(rng_, static_cast<R*>(nullptr));
      file_.buffer() = model_.buffer;
      ok = file_.Put();
      // PUT needs a current record (33 without one) and rejects a key held by any other record
      // (40).
      if (model_.current == 0) {
        want_ok = false;
        want_code = 33;
      } else if (model_.Duplicate(model_.buffer, model_.current)) {
        want_ok = false;
        want_code = 40;
      } else {
        model_.records[model_.current] = model_.buffer;
      }
    } else if (op < 91) {
      op_ = "DELETE";
      ok = file_.Delete();
      if (model_.current == 0) {
        want_ok = false;
        want_code = 33;
      } else {
        model_.records.erase(model_.current);
        model_.current = 0;
      }
    } else if (op < 95) {
      op_ = "DUPLICATE";
      if (rng_() % 2) model_.buffer = RandomRecord(rng_, static_cast<R*>(nullptr));
      file_.buffer() = model_.buffer;
      // The check excludes the current record, as PUT would.
      EXPECT_EQ(file_.Duplicate(), model_.Duplicate(model_.buffer, model_.current))
          << Where();
    } else if (op < 97) {
      op_ = "BATCH";
      std::vector<R> batch;
      const size_t n = rng_() % 4;
      for (size_t i = 0; i < n; ++i)
        batch.push_back(RandomRecord(rng_, static_cast<R*>(nullptr)));
      ok = file_.AddBatch(batch);
      // A batch is all or nothing: if any record, even one earlier in the same batch, makes a
      // duplicate, the whole trial is thrown away. An empty batch succeeds and changes nothing.
      Model<R> trial = model_;
      for (const R& r : batch) {
        if (trial.Duplicate(r, 0)) {
          want_ok = false;
          want_code = 40;
          break;
        }
        trial.records[trial.next_recno++] = r;
      }
      if (want_ok) {
        if (!batch.empty()) trial.current = trial.next_recno - 1;
        model_ = trial;
      }
    } else {
      op_ = "REOPEN";
      Reopen();
      return;
    }
    history_ += " " + op_ + (how_ ? std::to_string(how_) : "") + "=" +
                std::to_string(file_.Pointer());
    // Only the last 600 characters are kept, enough to replay recent context in a failure message.
    if (history_.size() > 600) history_.erase(0, history_.size() - 600);
    EXPECT_EQ(ok, want_ok) << Where() << " " << errors_.text;
    EXPECT_EQ(errors_.code, want_code) << Where();
    EXPECT_EQ(file_.Pointer(), model_.current) << Where();
    // Buffers are compared as encoded payloads, so fields outside the encoding cannot cause a
    // mismatch.
    EXPECT_EQ(Bytes(file_.buffer()), Bytes(model_.buffer)) << Where();
    EXPECT_EQ(file_.RecordCount(), model_.records.size()) << Where();
  }

  // Whole-file check: both orders read as the model says.
  void CheckAll() {
    file_.SetKeyOrder();
    std::vector<uint32_t> got;
    while (!file_.Eof()) {
      ASSERT_TRUE(file_.Next()) << Where();
      got.push_back(file_.Pointer());
      ASSERT_EQ(Bytes(file_.buffer()), Bytes(model_.records[file_.Pointer()]));
    }
    std::vector<uint32_t> want;
    for (const Entry& e : model_.Sorted()) want.push_back(e.recno);
    EXPECT_EQ(got, want) << Where();
    file_.SetRecordOrder();
    got.clear();
    while (!file_.Eof()) {
      ASSERT_TRUE(file_.Next());
      got.push_back(file_.Pointer());
    }
    want.clear();
    for (const auto& [n, r] : model_.records) want.push_back(n);
    EXPECT_EQ(got, want) << Where();
    model_.Reset();
    file_.SetRecordOrder();
    // Matches model_.Reset(): no current record and record order from the start.
    ASSERT_TRUE(file_.Get(0));
  }

 private:
  // The buffer's key fields: an existing record's, a random one, or the
  // lowest/highest values (how_ = -1 / 1 tells the positioning).
  void PickKeyBuffer() {
    how_ = 0;
    const int k = static_cast<int>(rng_() % 10);
    if (k == 0) {
      ClearRecord(model_.buffer, -1);
      how_ = -1;
    } else if (k == 1) {
      ClearRecord(model_.buffer, 1);
      how_ = 1;
    } else if (k < 5 && !model_.records.empty()) {
      auto it = model_.records.begin();
      std::advance(it, rng_() % model_.records.size());
      model_.buffer = it->second;
      // Same key value in another case.
      std::string id = model_.buffer.id.str();
      for (char& c : id)
        if (rng_() % 2 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      model_.buffer.id = id;
    } else {
      model_.buffer = RandomRecord(rng_, static_cast<R*>(nullptr));
    }
  }

  void Reopen() {
    file_.Close();
    ASSERT_EQ(errors_.code, 0) << Where();
    const std::string key = std::string("m/") + RecordFile<R>::KeyFileName();
    // Cases 0 and 3 reopen cleanly; case 1 deletes the key file; case 2 XORs one byte with a
    // nonzero value, so that byte always changes.
    const int how = static_cast<int>(rng_() % 4);
    bool expect46 = false;
    if (how == 1) {
      fs_.Remove(key);
      expect46 = true;
    } else if (how == 2 && fs_.Exists(key)) {
      std::string k = fs_.Contents(key);
      k[rng_() % k.size()] ^= static_cast<char>(1 + rng_() % 255);
      fs_.SetContents(key, k);
      expect46 = true;
    }
    // A missing or altered key must make Open fail with 46, and Build must then restore a file
    // that reads exactly as the model says.
    if (!file_.Open()) {
      ASSERT_EQ(errors_.code, 46) << Where();
      ASSERT_TRUE(file_.Build()) << Where();
    } else {
      EXPECT_FALSE(expect46) << Where();
    }
    model_.Reset();
    EXPECT_EQ(file_.Pointer(), 0u);
    CheckAll();
  }

  MemFileSystem& fs_;
  ErrorState& errors_;
  std::mt19937& rng_;
  RecordFile<R> file_;
  Model<R> model_;
  int how_ = 0;
  int step_ = 0;
  std::string op_;
  std::string history_;
};

TEST(StorageModelTest, RandomSequencesOnBothFiles) {
  // Each seed runs 160 mixed steps and then checks both files whole; the first failure ends the
  // test, so the report shows only that seed's trace.
  for (uint32_t seed = 1; seed <= 2000; ++seed) {
    SCOPED_TRACE(seed);
    MemFileSystem fs;
    ErrorState errors;
    std::mt19937 rng(seed);
    Runner<LogRecord> log(fs, errors, rng);
    Runner<ClientRecord> cli(fs, errors, rng);
    log.Start();
    cli.Start();
    for (int i = 0; i < 160; ++i) {
      if (rng() % 2)
        log.Step();
      else
        cli.Step();
      if (::testing::Test::HasFailure()) return;
    }
    log.CheckAll();
    cli.CheckAll();
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace billhour
