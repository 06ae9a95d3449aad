// SU: the transfer layout in the cells-only table editor, then the fillers and the transfer work table.
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/rows.h"
#include "catalog/table_run.h"
#include "catalog/tables.h"
#include "clocks/clocks.h"
#include "clocks/layout.h"
#include "shell/dialogs.h"
#include "shell/table_editor.h"

namespace kestrel::clocks {

namespace {

constexpr int kLinks = 6;

std::vector<LayoutField> read_layout(db::WorkArea& a) {
  std::vector<LayoutField> links;
  a.set_order(0);
  for (const catalog::rows::LayoutField& f : catalog::rows::TableRows<catalog::rows::LayoutField>(a).all()) {
    links.push_back({f.fieldnam, static_cast<int>(f.fieldst), static_cast<int>(f.fielded), f.fieldty,
                     static_cast<int>(f.fieldlen)});
  }
  return links;
}

void append_fillers(db::WorkArea& a, const std::vector<LayoutField>& columns,
                    const std::vector<LayoutField>& links) {
  catalog::rows::TableRows<catalog::rows::LayoutField> rows(a);
  for (const LayoutField& f : columns) {
    bool link = false;
    for (const LayoutField& l : links) link = link || (l.first == f.first && l.first != 0);
    if (link) continue;
    rows.append({f.name, static_cast<double>(f.first), static_cast<double>(f.last), "C",
                 static_cast<double>(f.width)});
  }
}

void build_work_table(Host& host, const std::vector<LayoutField>& columns) {
  const catalog::TableSpec& tempt = catalog::table("TEMPT");
  host.db().create(tempt.name, catalog::field_defs(tempt));
  db::WorkArea& s = host.db().select(0);
  s.open(tempt.name, db::OpenOptions::exclusive_use(true));
  for (const WorkField& f : work_fields(columns)) {
    s.append_blank();
    s.put("FIELD_NAME", Value::chr(f.name));
    s.put("FIELD_TYPE", Value::chr(std::string(1, f.type)));
    s.put("FIELD_LEN", Value::num(f.width));
    s.put("FIELD_DEC", Value::num(0));
  }
  s.close();
  host.db().create_from("TAXREF", tempt.name);
  std::error_code ec;
  std::filesystem::remove(host.resolve(tempt.name, "DBF"), ec);
}

}  // namespace

void setup_transfer(Host& host) {
  const bool deleted_before = host.db_settings().deleted;
  host.db_settings().deleted = true;
  {
    // The fillers of the last setup go.
    catalog::TableRun run(host, "transfer setup");
    db::WorkArea& a = catalog::use(host, 0, "TAFLDS", {.exclusive = true, .with_indexes = false});
    for (uint32_t r = kLinks + 1; r <= a.lastrec(); ++r) {
      a.go_to(r);
      a.delete_record();
    }
    a.pack();
    a.create_index("TTEMP", host.key_expr("fieldst"));
    run.commit();
  }
  db::WorkArea& a = catalog::use(host, 0, "TAFLDS", {.exclusive = true, .with_indexes = false});
  a.open_index("TTEMP", host.key_expr("fieldst"));
  a.go_top();
  shell::EditorOptions options;
  options.headings = {"Field Link", "Starting Row", "Ending Row"};
  options.cells_only = true;
  shell::memed(host, shell::kTransferSetupTitle, options);

  const std::vector<LayoutField> links = read_layout(a);
  const std::string fault = layout_fault(links);
  if (!fault.empty()) {
    a.close();
    host.db_settings().deleted = deleted_before;
    shell::err_msg(host, fault);
    shell::err_msg(host, "The transfer table TAXREF is not rebuilt");
    return;
  }
  const std::vector<LayoutField> columns = with_fillers(links);
  catalog::TableRun run(host, "transfer setup");
  append_fillers(a, columns, links);
  a.close();
  build_work_table(host, columns);
  run.commit();
  host.db_settings().deleted = deleted_before;
}

}  // namespace kestrel::clocks
