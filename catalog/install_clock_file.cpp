// The sample clock transfer file of an installation: the two clocks, the transfer layout (TAFLDS) and the text
// of a transfer file in that layout.
#include "catalog/install_parts.h"

namespace kestrel::catalog::install_detail {
namespace {

// The transfer layout and the sample file agree: RECID 1, CLOCK 3-5, BADGE 7-12, TIME 14-17 (HHMM), PUNCH 19,
// DEPT 21-24.
struct LayoutField {
  const char* name;
  int first, last;
};
constexpr LayoutField kLayout[] = {
    {"RECID", 1, 1}, {"CLOCK", 3, 5}, {"BADGE", 7, 12}, {"TIME", 14, 17}, {"PUNCH", 19, 19}, {"DEPT", 21, 24},
};

}  // namespace

std::string clock_file_text(std::string_view company, const std::vector<ClockLine>& lines) {
  auto field = [](std::string& line, const LayoutField& f, std::string_view value) {
    const size_t at = static_cast<size_t>(f.first - 1);
    if (line.size() < static_cast<size_t>(f.last)) line.resize(static_cast<size_t>(f.last), ' ');
    line.replace(at, value.size(), value);
  };
  std::string text = "H C01 KESTREL CLOCK EXPORT " + std::string(company) + "\r\n";
  for (const ClockLine& l : lines) {
    std::string line;
    field(line, kLayout[0], "A");
    field(line, kLayout[1], l.hour >= 12 && l.punch == 'O' ? "C02" : "C01");
    field(line, kLayout[2], l.badge);
    field(line, kLayout[3], two_digits(l.hour) + two_digits(l.minute));
    field(line, kLayout[4], std::string(1, l.punch));
    field(line, kLayout[5], "0100");
    text += line + "\r\n";
  }
  text += "T C01 END\r\n";
  return text;
}

void add_clocks_and_layout(TableRecords& out) {
  static constexpr const char* kClocks[][4] = {
      {"C01", "Front office", "BADGE", "COM1:9600,N,8,1"},
      {"C02", "Warehouse dock", "BADGE", "COM2:9600,N,8,1"},
  };
  for (const auto& [id, location, type, connect] : kClocks) {
    out["TACLOCK"].push_back(RecordBuilder(table("TACLOCK"))
                                 .c("CLOCKID", id)
                                 .c("LOCATION", location)
                                 .c("TYPE", type)
                                 .c("CONNECT", connect)
                                 .done());
  }
  for (const LayoutField& f : kLayout) {
    out["TAFLDS"].push_back(RecordBuilder(table("TAFLDS"))
                                .c("FIELDNAM", f.name)
                                .n("FIELDST", f.first)
                                .n("FIELDED", f.last)
                                .c("FIELDTY", "C")
                                .n("FIELDLEN", f.last - f.first + 1)
                                .done());
  }
}

}  // namespace kestrel::catalog::install_detail
