// The F10 pick window (SRWIND): the list that belongs to the input field being edited (codes, workrules with
// their hours, employees), and the part of the chosen line that goes into the field.
#include <algorithm>
#include <cctype>

#include "catalog/tables.h"
#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/ui/pick_list.h"
#include "foundation/value/text.h"
#include "shell/session.h"
#include "shell/shell.h"

namespace kestrel::shell {

namespace {

constexpr char kSeparator = '\xB3';
constexpr uint8_t kShade = 176;
constexpr uint8_t kThumb = 219;
// Not a key the user is meant to press: apick stuffs it so that the list calls apick_func once at
// the start and the arrows and thumb get painted.
constexpr int kPaintKey = 255;

uint8_t standard_of(std::string_view colour) {
  return ColourSet::parse(colour).standard();
}

// What F10 lists for an input field, and which part of the chosen line goes into the field.
struct WindowKind {
  int area = 0;
  bool open_workrules = false;
  bool times = false;  // list lines with the workrule's hours
  // Offset from 0 and length of the part cut out of the text that list_line builds, so a change to
  // that layout must be matched in kind_of.
  size_t take_from = 0;
  size_t take = 0;
};

// The offsets count on a two-character code. With code 01 and a start of 08 and 30, the separator
// is at offset 2, the hour at 3 and the minutes at 5. A field not named here gives nullopt, and
// F10 then opens no window.
std::optional<WindowKind> kind_of(const std::string& field) {
  if (field == "MWORKR") return WindowKind{7, true, false, 0, 2};
  if (field == "MACTHR") return WindowKind{7, true, true, 3, 2};
  if (field == "MACTMIN") return WindowKind{7, true, true, 5, 2};
  if (field == "MJOB" || (field.size() == 3 && field.starts_with("MJ") && field[2] >= '1' && field[2] <= '7'))
    return WindowKind{5, false, false, 0, 6};
  if (field == "MCDE") return WindowKind{4, false, false, 0, 3};
  return std::nullopt;
}

std::string list_line(const db::WorkArea& a, bool times) {
  std::string line = a.get("CODE").str();
  line += kSeparator;
  if (!times) return line + a.get("DESCR").str().substr(0, 15);
  auto num2 = [&](std::string_view name) { return str_number(a.get(name).num(), 2, 0); };
  line += a.get("WR_STRT_HR").str() + a.get("WR_STRT_MI").str() + kSeparator;
  line += a.get("WR_END_HR").str() + a.get("WR_END_MI").str() + kSeparator;
  line += num2("WR_WK_DAL") + kSeparator + num2("WR_TIM_ACT") + kSeparator + num2("WR_DAYRD");
  return line;
}

}  // namespace

// Returns what pick_list returns; srwind takes 1 up to the number of items as a choice and any
// other value as none. An empty colour option falls back to a default, and a negative count means
// all items.
int apick(Host& host, int top, int left, int bottom, int right, const std::vector<std::string>& items,
          const ApickOptions& options) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  const bool colour = host.is_colour();
  const std::string box = options.box_clr.empty() ? (colour ? "W/B" : "W/N") : options.box_clr;
  const std::string bar = options.bar_clr.empty() ? "W/N, I" : options.bar_clr;
  const std::string stat = options.stat_clr.empty() ? (colour ? "+GR/N" : "I") : options.stat_clr;
  const std::string unsel = options.unsel_clr.empty() ? box : options.unsel_clr;
  const std::string hilite = options.hilite_clr.empty() ? "I" : options.hilite_clr;
  const int count = std::clamp(options.count < 0 ? static_cast<int>(items.size()) : options.count, 0,
                               static_cast<int>(items.size()));
  const std::vector<std::string> shown(items.begin(), items.begin() + count);
  // The list has the rows between the borders: with top 7 and bottom 16 that is 8, so a ninth item
  // brings the scroll bar.
  const bool scroll_bar = count > bottom - top - 1;

  // One row and two columns larger than the box, to cover the strips that zxattr changes below and
  // to the right of it.
  const SavedRegion under = scr.save(top, left, bottom + 1, right + 2);
  const std::string old_colour = scr.set_colour(box);
  scr.box(top, left, bottom, right, frame::kDoubleFill);
  zxattr(scr, top + 1, right + 1, bottom + 1, right + 2, 8);
  zxattr(scr, std::min(bottom + 1, 23), left + 2, bottom + 1, right + 2, 8);
  const uint8_t bar_attr = standard_of(bar);
  const uint8_t thumb_attr = standard_of(stat);
  if (scroll_bar) scr.fill(top + 1, right, bottom - 1, right, kShade, bar_attr);
  scr.set_colour(box + "," + hilite + ",,," + unsel);
  kb.stuff(kPaintKey);

  // Kept between calls of apick_func so that the old thumb can be painted over; -1 means none has
  // been painted yet.
  int thumb_row = -1;
  // APICK_FUNC: paints the arrows and the thumb, and maps the keys the list hands over.
  auto apick_func = [&](int status, int item, int rel_row) {
    const int cursor_row = scr.row();
    const int cursor_col = scr.col();
    int action = pick::kContinue;
    const int k = kb.last_key();
    if (status == pick::kIdle || (status == pick::kException && k == kPaintKey)) {
      if (scroll_bar) {
        const int row = top + 1 + rel_row;
        // An arrow shows that items are hidden in that direction. With 20 items in rows 8 to 15,
        // item 1 on row 8 has 19 >= 8 and gets the lower arrow; item 20 on row 15 has 0 >= 1,
        // which is false, and gets the plain corner.
        scr.put(bottom, right, count - item >= bottom - row ? 25 : 188, scr.standard());
        scr.put(top, right, row - item < top ? 24 : 187, scr.standard());
        // Dividing as double matters, since integer division would give 0 for all items but the
        // last. With rows 8 to 15 and 20 items, item 1 gives row 8 and item 20 gives 8 + 7 = 15,
        // so the thumb stays between the borders.
        const int new_thumb =
            top + 1 + static_cast<int>(static_cast<double>(item) / count * (bottom - top - 2));
        if (new_thumb != thumb_row) {
          if (thumb_row >= 0) scr.put(thumb_row, right, kShade, bar_attr);
          scr.put(new_thumb, right, kThumb, thumb_attr);
          thumb_row = new_thumb;
        }
      }
    } else if (status == pick::kTop || status == pick::kBottom) {
      kb.tone(35, 1);
    } else if (k == key::kEsc) {
      action = pick::kAbort;
    } else if (k == key::kEnter) {
      action = pick::kSelect;
    } else if (k == key::kHome) {
      // Home and End are swapped for the keys that the list reads next, and this call just lets it
      // continue.
      kb.stuff(key::kCtrlPgUp);
    } else if (k == key::kEnd) {
      kb.stuff(key::kCtrlPgDn);
    } else if ((k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z')) {
      action = pick::kGoto;
    }
    // The list gets the cursor back where it was before the painting.
    scr.move(cursor_row, cursor_col);
    return action;
  };

  PickOptions po;
  po.selectable = options.choices;
  po.start = options.minit <= 0 ? 1 : options.minit;
  po.user = apick_func;
  po.var = kb.reading();
  const int choice = pick_list(kb, top + 1, left + 1, bottom - 1, right - 1, shown, po);
  scr.restore(under);
  scr.set_colour(old_colour);
  return choice;
}

void srwind(Host& host) {
  Keyboard& kb = host.keyboard();
  const std::string field = upper(kb.reading());
  const std::optional<WindowKind> kind = kind_of(field);
  if (!kind) return;
  const int old_area = host.db().current_number();
  // The keys are taken away while the window is open and given back as they were: a screen that had
  // switched help off keeps it off.
  struct Restore {
    // Its destructor undoes the changes on each way out of the block, including the early return
    // when there is no table to list.
    Host& host;
    int area;
    HotKeyProc f6, f10, f1;
    db::WorkArea* lent = nullptr;  // a table the window borrowed from its screen, put back where it was
    uint32_t lent_recno = 0;
    int lent_order = 0;
    ~Restore() {
      // Acts on the borrowed table itself, whichever area is current; the screen's own area is
      // selected after that.
      if (lent) {
        lent->set_order(lent_order);
        lent->go_to(lent_recno);
      }
      host.db().select(area);
      newcurs(host.screen(), 6, 7);
      Keyboard& k = host.keyboard();
      k.rebind(key::f(6), f6);
      k.rebind(key::f(10), f10);
      k.rebind(key::kF1, f1);
    }
  };
  std::vector<std::string> lines;
  {
    // The bindings are read here, before the unbind calls below remove them.
    Restore restore{host, old_area, kb.binding(key::f(6)), kb.binding(key::f(10)), kb.binding(key::kF1)};
    kb.unbind(key::f(6));
    kb.unbind(key::f(10));
    kb.unbind(key::kF1);

    db::WorkArea* a = nullptr;
    if (kind->open_workrules) {
      // The employee screens keep the workrule table open for their own checks; list it from there.
      if (db::WorkArea* open = catalog::find_open(host, "TAWORK")) {
        restore.lent = open;
        restore.lent_recno = open->recno();
        restore.lent_order = open->order();
        open->set_order(open->index_count() > 0 ? 1 : 0);
        a = &host.db().select(open->number());
      } else {
        a = &catalog::use(host, kind->area, "TAWORK",
                          {.exclusive = false, .alias = {}, .with_indexes = true});
      }
    } else if (host.area(kind->area).used()) {
      // These tables are not opened here: if the screen has none in this area, a stays null and no
      // window appears.
      a = &host.db().select(kind->area);
    }
    if (!a) return;
    for (a->go_top(); !a->eof(); a->skip(1)) lines.push_back(list_line(*a, kind->times));
    // The code leads each line, so this sorts by code. After it a line's position no longer tells
    // its record, which is why the field is filled from the text of the line.
    std::sort(lines.begin(), lines.end());
    ApickOptions o;
    o.box_clr = colour(host, "WHTRED");
    o.bar_clr = "+gr";
    o.stat_clr = "+gr";
    o.hilite_clr = colour(host, "YELBLU");
    const int choice = apick(host, 7, 42, 16, 74, lines, o);
    if (choice >= 1 && choice <= static_cast<int>(lines.size())) {
      const std::string& line = lines[static_cast<size_t>(choice - 1)];
      // From a line starting with code 01, a separator and 0830, MACTHR gets 08 and MACTMIN gets
      // 30. A line that ends before the offset gives an empty text, where substr could throw.
      host.memvars().set(field,
                         Value::chr(line.size() > kind->take_from ? line.substr(kind->take_from, kind->take)
                                                                  : std::string()));
    }
  }
}

}  // namespace kestrel::shell
