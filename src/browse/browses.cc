#include "browse/browses.h"

#include <memory>
#include <optional>
#include <string_view>

#include "browse/table_engine.h"
#include "data/selection.h"
#include "data/values.h"
#include "shell/box_frame.h"
#include "shell/keys.h"
#include "shell/picture.h"
#include "shell/procedure_names.h"
#include "shell/screen.h"

namespace billhour {

namespace {

using colour::kBlack;
using colour::kBlue;
using colour::kGreen;
using colour::kLightCyan;
using colour::kLightGreen;
using colour::kLightGrey;
using colour::kWhite;
using colour::kYellow;
using colour::kCyan;

constexpr char kHLine = '\xC4';

// --- Shared by the three activity browses -------------------------------------

constexpr uint8_t kScreenAttr = Attr(kLightGrey, kBlue);
constexpr uint8_t kTitleAttr = Attr(kLightCyan, kBlue);
constexpr uint8_t kTotalAttr = Attr(kYellow, kBlue);
constexpr uint8_t kHelpAttr = Attr(kLightGrey, kBlack);
constexpr uint8_t kHelpKeyAttr = Attr(kWhite, kBlack);
// Range entry fields while they are being edited.
constexpr uint8_t kEditAttr = Attr(kBlue, kCyan);

LogTable::Params ActivityParams() {
  LogTable::Params p;
  p.page_size = 17;
  p.top = 5;
  p.left = 3;
  p.width = 76;
  p.row_attr = Attr(kLightGreen, kBlue);
  p.bar_attr = Attr(kBlue, kGreen);
  p.format_row = ActivityRowText;
  p.amount = [](const LogRecord& r) { return r.amount.ToDouble(); };
  p.form = procedure::kUdLog;
  return p;
}

// The whole screen in light grey on blue with the two rules, the total
// label and field, and row 25 in light grey on black. Adds the start field
// first. Returns the total field.
ElementId AddActivityFrame(ScreenDef& d, std::string_view total_label) {
  d.row = 1;
  d.col = 1;
  d.rows = kRows;
  d.cols = kCols;
  d.base_attr = kScreenAttr;
  d.absolute = true;
  d.Add(InvisibleField{3, 4});  // the start field
  const std::string rule(76, kHLine);
  d.Add(TextElement{4, 3, rule, kScreenAttr});
  d.Add(TextElement{22, 3, rule, kScreenAttr});
  d.Add(TextElement{23, 4, std::string(total_label), kTotalAttr});
  const ElementId total = d.Add(DisplayField{23, 69, 9, kTotalAttr, {}});
  d.Add(ColourArea{25, 1, 1, kCols, kHelpAttr, ColourArea::Mode::kBlank});
  return total;
}

void AddRangeHelp(ScreenDef& d) {
  d.Add(TextElement{25, 4, "F4", kHelpKeyAttr});
  d.Add(TextElement{25, 7, "Print", kHelpAttr});
  d.Add(TextElement{25, 14, "ESC", kHelpKeyAttr});
  d.Add(TextElement{25, 17, "ape to quit", kHelpAttr});
}

// The date entry fields of the range browses' title rows.
EntryField DateEntry(int col, int32_t* day) {
  return {.row = 3, .col = col, .width = 8, .binding = BindDate(day), .attr = kTitleAttr,
          .highlight = kEditAttr, .num_lock = true, .insert = true};
}

// The range views' selections, from the work variables as they stand when
// a record is tested.
EntrySelection RangeSelection(const Context& ctx) {
  return EntrySelection::DateRange(ctx.mem.from_date, ctx.mem.to_date);
}
EntrySelection ClientSelection(const Context& ctx) {
  return EntrySelection::ClientInRange(ctx.mem.from_date, ctx.mem.to_date,
                                       ctx.mem.client_id);
}

// Bounded reading for a selection made afresh at every use, from the work
// variables and the clock as they then stand.
template <class MakeSelection>
LogTable::Params::KeyGuide GuideFor(const Context& ctx, MakeSelection make,
                                    TodaysMonth* today) {
  LogTable::Params::KeyGuide g;
  if (!ctx.bounded_reading) return g;
  g.position = [make, today](LogFile& log, bool forward) {
    return PositionAtSelection(log, make(), *today, forward);
  };
  g.skip = [make, today](LogFile& log, bool forward) {
    return SkipUnselectable(log, make(), *today, forward);
  };
  g.keyed = [make] { return !make().CanTakeUnkeyed(); };
  // A date range over all clients: the entries that pass are those whose
  // key entries lie in the range, and the file keeps their amounts beside
  // the key.
  g.summed = [make](LogFile& log, double* total, uint32_t* last) {
    const EntrySelection s = make();
    if (s.month || s.has_client || !s.has_range() || s.CanTakeUnkeyed())
      return false;
    LogRecord low, high;
    ClearRecord(low, -1);
    ClearRecord(high, 1);
    low.date = s.first_day();
    high.date = s.last_day();
    return log.KeyRangeTotal(low, high, total, last);
  };
  return g;
}

// Keeps one engine per procedure for the whole run (its own variables keep
// their values from one call to the next); made afresh only when the
// context's file changes.
template <class R>
class EngineSlot {
 public:
  template <class MakeParams>
  TableEngine<R>& Get(Context& ctx, RecordFile<R>& file, MakeParams make) {
    if (!engine_ || file_ != &file || ctx_ != &ctx) {
      engine_ = std::make_unique<TableEngine<R>>(ctx, file, make());
      file_ = &file;
      ctx_ = &ctx;
    }
    return *engine_;
  }

 private:
  std::unique_ptr<TableEngine<R>> engine_;
  RecordFile<R>* file_ = nullptr;
  Context* ctx_ = nullptr;
};

// --- MO_LOG ---------------------------------------------------------------------

class MonthBrowse {
 public:
  void Run(Context& ctx) {
    today_ = TodaysMonth(ctx.clock);
    LogTable& engine = slot_.Get(ctx, *ctx.log, [&] {
      LogTable::Params p = ActivityParams();
      p.filter = [this](const LogRecord& r) {
        return Selects(kThisMonth, r, today_);
      };
      p.guide = GuideFor(ctx, [] { return kThisMonth; }, &today_);
      // A month of every year is a twelfth of a file spread over the
      // years: read in key order (scattered in a file that was imported in
      // random order) it costs more than the one pass in record order.
      p.guide.keyed = nullptr;
      // The file keeps each record's month and amount beside the key: the
      // month total needs no read of the records.
      if (ctx.bounded_reading)
        p.guide.summed = [this](LogFile& log, double* total, uint32_t* last) {
          return log.MonthTotal(today_.Get(), total, last);
        };
      p.function_keys = {{key::kF2, procedure::kAbout},
                         {key::kF3, procedure::kMenu},
                         {key::kF4, procedure::kPrnMonth}};
      return p;
    });

    ScreenDef d;
    const ElementId total = AddActivityFrame(d, "Month to date TOTAL");
    d.Add(TextElement{3, 4, "Activity log for this month to", kTitleAttr});
    const ElementId date = d.Add(DisplayField{3, 35, 8, kTitleAttr, {}});
    d.Add(TextElement{3, 57, "B i l l H o u r  v2.0", Attr(kWhite, kBlue)});
    AddKeyHelp(d);

    engine.set_total_field(total);
    LogTable::Hooks hooks;
    hooks.refresh = [&] {
      ctx.screen->SetDisplay(date, FormatDate(ctx.clock->Today()));
    };
    hooks.start_work = [&] { engine.TotalPass(); };
    engine.Run(std::move(d), hooks);
  }

 private:
  inline static const EntrySelection kThisMonth = EntrySelection::ThisMonth();

  static void AddKeyHelp(ScreenDef& d) {
    struct Item {
      int col;
      const char* text;
      bool key;
    };
    static constexpr Item kItems[] = {
        {3, "F2", true},         {6, "About", false},
        {12, "F3", true},        {15, "Menu", false},
        {20, "F4", true},        {23, "Print", false},
        {29, "\x18\x19", true},  {32, "to highlight", false},
        {45, "\x11\xD9", true},  {48, "to edit", false},
        {56, "INS", true},       {60, "to add", false},
        {67, "DEL", true},       {71, "to delete", false},
    };
    for (const Item& it : kItems)
      d.Add(TextElement{25, it.col, it.text,
                        it.key ? kHelpKeyAttr : kHelpAttr});
  }

  EngineSlot<LogRecord> slot_;
  // Read from the clock for every record the month test reaches.
  TodaysMonth today_{nullptr};
};

// --- SHOW_DATES -----------------------------------------------------------------

class DateRangeBrowse {
 public:
  void Run(Context& ctx) {
    LogTable& engine = slot_.Get(ctx, *ctx.log, [&] {
      LogTable::Params p = ActivityParams();
      p.filter = [&ctx, this](const LogRecord& r) {
        return Selects(RangeSelection(ctx), r, no_month_);
      };
      p.guide = GuideFor(ctx, [&ctx] { return RangeSelection(ctx); },
                         &no_month_);
      p.function_keys = {{key::kF4, procedure::kPrnDates}};
      return p;
    });

    ScreenDef d;
    const ElementId total =
        AddActivityFrame(d, "All clients within date range TOTAL");
    d.Add(TextElement{3, 4, "Activity log for all clients from", kTitleAttr});
    d.Add(DateEntry(38, &ctx.mem.from_date));  // field 2
    d.Add(TextElement{3, 47, "to", kTitleAttr});
    d.Add(DateEntry(50, &ctx.mem.to_date));  // field 3
    AddRangeHelp(d);

    engine.set_total_field(total);
    LogTable::Hooks hooks;
    hooks.opened = [&] { ctx.screen->ShowFields(); };
    hooks.entry_field = [&](int field) {
      if (field == kToDateField) engine.TotalPass();
    };
    engine.Run(std::move(d), hooks);
  }

 private:
  static constexpr int kToDateField = 3;
  EngineSlot<LogRecord> slot_;
  TodaysMonth no_month_{nullptr};  // the range has no month test
};

// --- SHOW_CLIENT ----------------------------------------------------------------

class ClientRangeBrowse {
 public:
  void Run(Context& ctx) {
    LogTable& engine = slot_.Get(ctx, *ctx.log, [&] {
      LogTable::Params p = ActivityParams();
      // Ids compare as stored, as the client report compares them, so the
      // view lists what F4 prints.
      p.filter = [&ctx, this](const LogRecord& r) {
        return Selects(ClientSelection(ctx), r, no_month_);
      };
      p.guide = GuideFor(ctx, [&ctx] { return ClientSelection(ctx); },
                         &no_month_);
      p.function_keys = {{key::kF4, procedure::kPrnClient}, {key::kF1, procedure::kLuId}};
      return p;
    });

    ClientRecord& cli = ctx.client->buffer();
    ScreenDef d;
    const ElementId total =
        AddActivityFrame(d, "All clients within date range TOTAL");
    d.Add(TextElement{3, 4, "Activity from", kTitleAttr});
    d.Add(DateEntry(18, &ctx.mem.from_date));  // field 2
    d.Add(TextElement{3, 27, "to", kTitleAttr});
    d.Add(DateEntry(30, &ctx.mem.to_date));  // field 3
    d.Add(TextElement{3, 39, "for", kTitleAttr});
    d.Add(EntryField{.row = 3, .col = 43, .width = 4, .binding = BindText(&cli.id),
                     .attr = kTitleAttr, .highlight = kEditAttr, .upper_case = true});  // field 4
    const ElementId name = d.Add(DisplayField{3, 48, 30, kTitleAttr, {}});
    AddRangeHelp(d);

    engine.set_total_field(total);
    LogTable::Hooks hooks;
    hooks.refresh = [&] {
      ctx.screen->SetDisplay(name, cli.name.view().substr(0, 30));
    };
    hooks.opened = [&] { ctx.screen->ShowFields(); };
    hooks.entry_field = [&](int field) {
      if (field == kClientIdField) ClientIdCompleted(ctx, engine);
    };
    engine.Run(std::move(d), hooks);
  }

 private:
  static constexpr int kClientIdField = 4;
  TodaysMonth no_month_{nullptr};  // the range has no month test

  static void ClientIdCompleted(Context& ctx, LogTable& engine) {
    ClientFile& file = *ctx.client;
    ClientRecord& cli = file.buffer();
    if (cli.id.IsBlank()) {
      // No check and no recount: the page and the total stay.
      ctx.mem.client_id = Text<4>();
      return;
    }
    if (!file.GetByKey()) {
      const Text<4> typed = cli.id;
      ctx.mem.request = request::kSelect;
      ctx.Call(procedure::kLuId);
      if (ctx.mem.request != request::kDone) {
        ctx.mem.request = engine.saved_request();
        // The typed id stays in the field for the user to change.
        cli.id = typed;
        ctx.screen->GotoField(kClientIdField);
        return;
      }
      ctx.screen->ShowFields(kClientIdField, kClientIdField);
      ctx.mem.request = engine.saved_request();
    }
    ctx.mem.client_id = cli.id;
    engine.TotalPass();
  }

  EngineSlot<LogRecord> slot_;
};

// --- LU_ID ----------------------------------------------------------------------

class ClientLookup {
 public:
  void Run(Context& ctx) {
    ClientTable& engine = slot_.Get(ctx, *ctx.client, [] {
      ClientTable::Params p;
      p.page_size = 10;
      p.top = 9;
      p.left = 24;
      p.width = 34;
      p.row_attr = kBoxAttr;
      p.bar_attr = Attr(kLightGrey, kBlue);
      p.format_row = [](const ClientRecord& r) {
        return " " + r.name.str() + " ";
      };
      p.form = procedure::kAddClient;
      return p;
    });
    ClientTable::Hooks hooks;
    hooks.opened = [&] { engine.FirstFill(); };
    engine.Run(Screen(), hooks);
  }

 private:
  static constexpr uint8_t kBoxAttr = Attr(kBlue, kLightGrey);
  static constexpr uint8_t kLitAttr = Attr(kWhite, kLightGrey);

  // A 17 x 46 window at rows 5 to 21, columns 18 to 63, drawn over the
  // caller's screen so that the shadow's corner cells keep it.
  static ScreenDef Screen() {
    ScreenDef d;
    d.row = 5;
    d.col = 18;
    d.rows = 17;
    d.cols = 46;
    d.base_attr = kBoxAttr;
    d.drawn_over = true;
    d.absolute = true;
    d.Add(InvisibleField{7, 35});  // the start field
    d.Add(ColourArea{5, 18, 16, 45, kBoxAttr, ColourArea::Mode::kBlank});
    const uint8_t shadow = Attr(kCyan, kBlack);
    d.Add(ColourArea{6, 63, 15, 1, shadow, ColourArea::Mode::kBlank});
    d.Add(ColourArea{21, 20, 1, 44, shadow, ColourArea::Mode::kBlank});
    // Outer frame, lit on its top and left edges.
    AddBoxFrame(d, 5, 19, 20, 62, kLitAttr, kBoxAttr);
    // Inner frame, lit on its bottom and right edges.
    AddBoxFrame(d, 6, 21, 19, 60, kBoxAttr, kLitAttr);
    d.Add(TextElement{7, 35, "Client Lookup", kBoxAttr});
    d.Add(TextElement{8, 24, std::string(34, kHLine), kBoxAttr});
    return d;
  }

  EngineSlot<ClientRecord> slot_;
};

}  // namespace

std::string ActivityRowText(const LogRecord& r) {
  std::string s(76, ' ');
  auto put = [&s](int col, std::string_view text) {
    s.replace(static_cast<size_t>(col - 3), text.size(), text);
  };
  put(4, FormatDate(r.date));
  put(13, r.id.view());
  put(18, FormatScaled(PictureKind::kHours, r.hours.scaled(), Hours::kPlaces));
  put(23, r.activity.view().substr(0, 45));
  put(70,
      FormatScaled(PictureKind::kAmount, r.amount.scaled(), Amount::kPlaces));
  return s;
}

void RegisterBrowses(Context& ctx) {
  auto month = std::make_shared<MonthBrowse>();
  auto dates = std::make_shared<DateRangeBrowse>();
  auto client = std::make_shared<ClientRangeBrowse>();
  auto lookup = std::make_shared<ClientLookup>();
  ctx.Register(procedure::kMoLog, [month](Context& c) { month->Run(c); });
  ctx.Register(procedure::kShowDates, [dates](Context& c) { dates->Run(c); });
  ctx.Register(procedure::kShowClient, [client](Context& c) { client->Run(c); });
  ctx.Register(procedure::kLuId, [lookup](Context& c) { lookup->Run(c); });
}

}  // namespace billhour
