// The validation functions that stored validation texts call all over the system ("lookupt(mworkr,'F')",
// "corpac(comp)", ...). The shell registers them (register_shell), so every module's forms can name them
// whichever modules are present.
#pragma once

#include <string_view>

#include "foundation/host.h"
#include "foundation/value/value.h"

namespace kestrel::shell {

// THERE: true when `code` is blank or not yet in the table of the area named by its letter or alias
// (exact seek); else "<code> already exists!". Soft seek is on afterwards.
bool there(Host& host, const Value& code, std::string_view area_letter);
// LOOKUPT: true when `code` is in the table of the area named by its letter or alias (exact seek); else a
// bell and "<code> does not exist!". Soft seek is on afterwards.
bool lookupt(Host& host, const Value& code, std::string_view area_letter);
// CORPAC: true when the company may be selected by the signed-on company: it is the company already
// selected (WS_COMP, unless "ALL"), or its company record grants corporate access; else
// "Corporate access denied for this company " + COMP.
bool corpac(Host& host, const Value& company);
// A report selection's company: "ALL" or a company of the company table; else
// "Company <code> does not exist!".
bool company_on_file(Host& host, std::string_view company);
// CKDATE: true for a date within the current week (the seven days ending on ASDTE); else
// "Date outside of current range".
bool ckdate(Host& host, const Value& date);
// ISSTATE: true for a two-letter state code (either case); else "Invalid State Entered".
bool isstate(Host& host, const Value& state);

// Registers THERE, LOOKUPT, CORPAC, CKDATE and ISSTATE.
void register_shell(Host& host);

}  // namespace kestrel::shell
