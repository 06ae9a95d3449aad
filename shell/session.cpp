// The session: the program-wide variables set at sign-on and reloaded from the company record after every module,
// the colour variables, the screen heading and the menu pattern.
#include "shell/session.h"

#include <algorithm>

#include "foundation/ui/menu.h"
#include "foundation/value/text.h"
#include "shell/dialogs.h"

namespace kestrel::shell {

namespace {

struct ColourPair {
  const char* name;
  const char* colour;
  const char* mono;
};
constexpr ColourPair kColours[] = {
    {"REDWHT", "+r/w", "w/n"},  {"WHTRED", "+w/r", "i"},       {"WHTBLU", "+w/b", "w/n"},
    {"WHTCYN", "+w/bg", "w/n"}, {"YELCYN", "+gr+/Bg", "+w/n"}, {"YELBLU", "+gr/b", "w/n"},
    {"YELRED", "+gr/r", "i"},
};

}  // namespace

void set_var(Host& host, std::string_view name, Value v) {
  if (MemVar* var = host.memvars().find(name)) {
    var->array.reset();
    var->value = std::move(v);
  } else {
    host.memvars().declare_public(name, std::move(v));
  }
}

void declare_session(Host& host) {
  MemVars& mv = host.memvars();
  mv.declare_public("COMP", Value::chr("   "));
  mv.declare_public("WS_COMP", Value::chr("   "));
  for (const char* name : {"PHD", "SHD", "PRD1", "BDE"}) mv.declare_public(name, Value::chr(""));
  mv.declare_public("ASDTE", Value::date(Date()));
  mv.declare_public("PCHR", Value::num(0));
  mv.declare_public("ORGCOL", Value::chr(host.screen().colour()));
  mv.declare_public("PASTE_NO");
  mv.declare_public("THEPALETTE");
  mv.declare_public("SLE");
  const bool colour = host.is_colour();
  for (const ColourPair& c : kColours) mv.declare_public(c.name, Value::chr(colour ? c.colour : c.mono));
  // What an input refuses by itself (a date that is no day) is said in the system's notice box.
  host.keyboard().set_refusal([&host](std::string_view message) { error_box(host, message); });
}

void load_session(Host& host) {
  db::WorkArea& a = host.area();
  auto field = [&](std::string_view name) { return a.used() ? a.get(name) : Value(); };
  set_var(host, "WS_COMP", Value::chr(comp(host)));
  set_var(host, "PHD", Value::chr(trim(field("PRTHEAD").str())));
  set_var(host, "ASDTE", Value::date(field("ASOFDT").date()));
  set_var(host, "SHD", Value::chr(field("SCRHEAD").str()));
  set_var(host, "PRD1", Value::chr(trim(str_number(field("CURPERD").num(), 9, 0))));
  set_var(host, "BDE", Value::chr(field("BARCODE").str()));
  set_var(host, "PCHR", Value::num(field("PRTCHR").num()));
}

std::string session_text(Host& host, std::string_view name) {
  const Value* v = host.memvars().value(name);
  return v && v->is_text() ? v->str() : std::string();
}

void set_session_text(Host& host, std::string_view name, std::string value) {
  set_var(host, name, Value::chr(std::move(value)));
}

Date asdte(Host& host) {
  const Value* v = host.memvars().value("ASDTE");
  return v ? v->date() : Date();
}

void tick_heading_clock(Host& host) {
  Screen& scr = host.screen();
  // Only the heading's own clock: the double line under it, and "hh:mm:ss" in its place (a box drawn over
  // the heading hides it and is left alone).
  if (scr.at(3, 2).ch != 0xCD || scr.at(3, 78).ch != 0xCD) return;
  for (int c = 2; c < 10; ++c) {
    const uint8_t ch = scr.at(1, c).ch;
    const bool colon = c == 4 || c == 7;
    if (colon ? ch != ':' : (ch < '0' || ch > '9')) return;
  }
  const std::string now = host.time_text();
  if (now.size() != 8) return;
  const int row = scr.row(), col = scr.col();
  scr.say(1, 2, now, scr.at(1, 2).attr);
  scr.move(row, col);
}

void scrhead(Host& host, std::string_view title) {
  Screen& scr = host.screen();
  const std::string yelblu = colour(host, "YELBLU");
  const std::string yelred = colour(host, "YELRED");
  scr.set_colour(yelblu);
  scr.clear();
  scr.say(1, 2, host.time_text());
  scr.set_colour(yelred);
  const std::string heading = trim(session_text(host, "SHD"));
  const std::string name = trim(title);
  scr.say(1, (80 - static_cast<int>(heading.size())) / 2, heading);
  scr.say(2, (80 - static_cast<int>(name.size())) / 2, name);
  scr.say(4, 2, "F1");
  scr.say(4, 15, "ESC");
  scr.say(4, 51, "F6");
  scr.say(4, 69, "F10");
  scr.set_colour(yelblu);
  scr.say(1, 70, host.today().dtoc());
  const std::string company = comp(host);
  if (company != "   ") scr.say(2, 2, "Company-> " + company);
  scr.say(2, 70, "Period:" + session_text(host, "PRD1"));
  scr.say(3, 2, std::string(77, '\xCD'));
  scr.say(4, 5, "Help");
  scr.say(4, 19, "Exit");
  scr.say(4, 54, "Calculator");
  scr.say(4, 73, "Window");
}

int menu_pass(Host& host, std::string_view title, int frame_top, int frame_bottom,
              const std::vector<MenuItem>& items) {
  Screen& scr = host.screen();
  scr.clear();
  scrhead(host, title);
  scr.set_colour(colour(host, "YELRED"));
  scr.say(4, 31, "Week end " + asdte(host).dtoc());
  scr.set_colour(colour(host, "WHTBLU") + "," + colour(host, "YELRED"));
  scr.box(frame_top, 24, frame_bottom, 56, frame::kSingle);
  std::vector<::kestrel::MenuItem> prompts;
  int row = frame_top + 1;
  for (size_t i = 0; i < items.size(); ++i) {
    prompts.push_back({row, 26, items[i].prompt, items[i].message});
    row += i == 0 ? 2 : 1;
  }
  const int count = static_cast<int>(items.size());
  const Value* sle = host.memvars().value("SLE");
  int start = sle && sle->is_num() ? static_cast<int>(sle->num()) : 0;
  start = start <= 0 ? 1 : std::min(start, count);
  MenuOptions options;
  options.wrap = host.run().menu_wrap;
  options.var = "SLE";
  const int choice = menu_to(host.keyboard(), prompts, start, options);
  set_var(host, "SLE", Value::num(choice));
  return choice;
}

}  // namespace kestrel::shell
