// The workrule fields that stored texts may name, read by name.
#include "timesheet/records.h"

namespace kestrel::timesheet {

std::optional<double> Workrule::number_field(std::string_view name) const {
  const std::string n = upper(trim(name));
  struct Field {
    const char* name;
    double Workrule::*member;
  };
  static constexpr Field kFields[] = {
      {"WR_WK_HR", &Workrule::wr_wk_hr},     {"WR_WK_DAL", &Workrule::wr_wk_dal},
      {"WR_BRK_DUR", &Workrule::wr_brk_dur}, {"WR_SUN_DIF", &Workrule::wr_sun_dif},
      {"WR_MON_DIF", &Workrule::wr_mon_dif}, {"WR_TUE_DIF", &Workrule::wr_tue_dif},
      {"WR_WED_DIF", &Workrule::wr_wed_dif}, {"WR_THU_DIF", &Workrule::wr_thu_dif},
      {"WR_FRI_DIF", &Workrule::wr_fri_dif}, {"WR_SAT_DIF", &Workrule::wr_sat_dif},
  };
  for (const Field& f : kFields) {
    if (n == f.name) return this->*f.member;
  }
  for (size_t k = 0; k < bands.size(); ++k) {
    const std::string digit = std::to_string(k + 1);
    if (n == "WR_OT_OVR" + digit) return bands[k].over;
    if (n == "WR_OT_UNR" + digit) return bands[k].under;
  }
  return std::nullopt;
}

}  // namespace kestrel::timesheet
