// HLPDOC, the documentation reader: the text files of the documentation directory picked from a list and
// shown in a memo view.
#include <string>

#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/ui/memo.h"
#include "shell/dialogs.h"
#include "shell/help/help.h"
#include "shell/session.h"

namespace kestrel::help {

void hlpdoc(Host& host) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  shell::scrhead(host, " Help and Documentation ");
  scr.set_colour(shell::colour(host, "YELRED"));
  scr.say(4, 31, "Week end " + shell::asdte(host).dtoc());
  scr.set_colour(shell::colour(host, "WHTBLU") + "," + shell::colour(host, "YELRED"));
  scr.box(10, 10, 15, 70, frame::kSingle);
  scr.say(11, 12, "Refer to your manual for instructions on how to enter");
  scr.say(12, 12, "your own help text and/or training information. Use  ");
  scr.say(13, 12, "the NOTEPAD function to create your files but be sure");
  scr.say(14, 12, "to name them with a TXT extension (eg.HELPME.TXT)    ");
  kb.inkey();
  getfle(host, "*.TXT");
  const Value* count = host.memvars().value("DBFCNT");
  const Value* file = host.memvars().value("CURFILE");
  if (kb.last_key() == key::kEsc || !count || count->num() < 1 || !file || !file->is_text()) return;

  std::string name = file->str();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::string text;
  try {
    text = host.dos().read_file(name);
  } catch (const std::exception&) {
    shell::err_msg(host, "Cannot read " + name);
    return;
  }
  // DOS editors end a text file with Ctrl+Z.
  if (size_t eof = text.find('\x1A'); eof != std::string::npos) text.resize(eof);

  host.db().close_all();
  newcurs(scr, 32, 0);
  scr.clear();
  std::string upper_name = name;
  for (char& c : upper_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  scr.say(0, 0, upper_name);
  scr.say(1, 0, std::string(kScreenCols, '\xC4'));
  scr.say(23, 0, std::string(kScreenCols, '\xC4'));
  scr.say(24, 0,
          std::string(7, ' ') + "\x18" + std::string(14, ' ') + "\x19" + std::string(14, ' ') +
              "PgUp          PgDn          Esc");
  MemoOptions options;
  options.editable = false;
  while (memo_edit(kb, 2, 0, 22, 79, text, options).last_key != key::kEsc) {
  }
  newcurs(scr, 6, 7);
}

}  // namespace kestrel::help
