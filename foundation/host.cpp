// The Host: the one object that owns, for one running program, the work areas, the memory variables, the
// procedure registry, the screen and its terminal, the keyboard, the printer, the DOS layer, the clock and
// the run-time settings.
#include "foundation/host.h"

#include <ctime>

#include "foundation/db/error.h"
#include "foundation/db/paths.h"
#include "foundation/dos/error.h"
#include "foundation/term/virtual_terminal.h"

namespace kestrel {
namespace {

bool has_extension(std::string_view name) {
  size_t slash = name.find_last_of("\\/:");
  size_t dot = name.find_last_of('.');
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

std::tm local_tm(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

}  // namespace

Host::Host(HostOptions options)
    : settings_(options.settings ? std::move(options.settings) : dos::environment_settings()),
      clock_(std::move(options.clock)),
      data_dir_(std::filesystem::absolute(options.data_dir)),
      terminal_(std::move(options.terminal)) {
  if (!terminal_) {
    auto vt = std::make_unique<VirtualTerminal>();
    virtual_ = vt.get();
    terminal_ = std::move(vt);
  } else {
    virtual_ = dynamic_cast<VirtualTerminal*>(terminal_.get());
  }
  mono_ = settings_("KESTREL_MONO").has_value();
  db_settings_.today = [this] { return today(); };
  dos_ = std::make_unique<dos::Dos>(settings_, data_dir_, options.program);
  areas_ = std::make_unique<db::WorkAreas>(
      db_settings_, [this](std::string_view name, std::string_view ext) { return resolve(name, ext); });
  areas_->set_key_compiler([this](db::WorkArea&, const std::string& text) { return key_expr(text); });
  keyboard_ = std::make_unique<Keyboard>(screen_, *terminal_);
  // A user who sees the screen waiting takes everything before it as saved.
  keyboard_->set_before_wait([this] { areas_->write_pending(); });
  printer_ = std::make_unique<print::Printer>(print::PrinterOptions::from_settings(settings_, data_dir_));
  register_host_functions();
}

Host::~Host() {
  // Tables first: their last changes are written and their locks released before anything else goes.
  try {
    areas_->close_all();
  } catch (...) {
  }
}

void Host::set_data_dir(const std::filesystem::path& dir) {
  data_dir_ = std::filesystem::absolute(dir);
  dos_->set_default(dos_->to_dos(data_dir_));
}

std::filesystem::path Host::resolve(std::string_view name, std::string_view ext) const {
  std::string text(name);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (!ext.empty() && !has_extension(text)) {
    text += '.';
    text += ext;
  }
  return dos_->host_path(text);
}

bool Host::open_error(int dos_error, std::string_view file) {
  return open_error_ ? open_error_(*this, dos_error, file) : false;
}

bool Host::report_open_error(const std::exception& error) {
  const auto* open = dynamic_cast<const db::OpenError*>(&error);
  if (!open || open->sys_error() == 0 || !open_error_) return false;
  open_error(dos::error_from_errno(open->sys_error()), open->file().filename().string());
  return true;
}

bool Host::print_error(std::string_view message) {
  if (print_halted_ || !print_error_) return false;
  if (print_error_(*this, message)) return true;
  print_halted_ = true;
  return false;
}

std::chrono::system_clock::time_point Host::now() const {
  return clock_ ? clock_() : std::chrono::system_clock::now();
}

Date Host::today() const {
  std::tm tm = local_tm(now());
  return Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

double Host::seconds() const {
  auto t = now();
  std::tm tm = local_tm(t);
  auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  double hundredths = static_cast<double>((since_epoch % 1000) / 10) / 100.0;
  return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + hundredths;
}

std::string Host::time_text() const {
  std::tm tm = local_tm(now());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

void Host::set_clock(std::function<std::chrono::system_clock::time_point()> clock) {
  clock_ = std::move(clock);
}

Expr Host::compile(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return Expr::compile(text);
  return Expr::compile(expand_macros(text, memvars_));
}

Value Host::eval(std::string_view text) {
  return compile(text).eval(*this);
}

bool Host::eval_logical(std::string_view text) {
  return compile(text).eval_logical(*this);
}

db::KeyExpr Host::key_expr(std::string_view text) {
  Expr e = compile(text);
  return db::KeyExpr{[this, e] { return e.eval(*this); }, std::string(text), true};
}

db::Condition Host::condition(std::string_view text) {
  Expr e = compile(text);
  return db::Condition{[this, e] { return e.eval_logical(*this); }, std::string(text)};
}

Value Host::call(std::string_view name, std::vector<Value> args) {
  const Procedure* p = registry_.find(name);
  if (!p) throw UndefinedProcedureError("Undefined procedure", std::string(name), std::string(name));
  return (*p)(args);
}

void Host::add_procedure(std::string_view name, std::function<void(Host&)> proc) {
  registry_.add(name, [this, proc = std::move(proc)](std::vector<Value>&) {
    proc(*this);
    return Value::logical(true);
  });
}

void Host::dev_say(int row, int col, std::string_view text) {
  if (route_.device_printer) {
    printer_->say(row, col, text);
  } else {
    screen_.say(row, col, text);
  }
}

int Host::dev_row() const {
  return route_.device_printer ? printer_->prow() : screen_.row();
}

int Host::dev_col() const {
  return route_.device_printer ? printer_->pcol() : screen_.col();
}

void Host::register_host_functions() {
  registry_.add("ISCOLOR", [this](std::vector<Value>&) { return Value::logical(is_colour()); });
}

uint64_t Host::binding_epoch() const {
  return (areas_->generation() << 8) ^ static_cast<uint64_t>(areas_->current_number());
}

const db::WorkArea* Host::used_area(int n) const {
  if (n < 1 || n > db::WorkAreas::kMaxAreas) return nullptr;
  const db::WorkArea& a = areas_->area(n);
  return a.used() ? &a : nullptr;
}

int Host::area_of_alias(std::string_view alias) const {
  for (int n = 1; n <= db::WorkAreas::kMaxAreas; ++n) {
    const db::WorkArea& a = areas_->area(n);
    if (a.used() && db::iequals(a.alias(), alias)) return n;
  }
  return 0;
}

bool Host::find_field(int area, std::string_view name, FieldSlot& slot) const {
  const db::WorkArea* a = used_area(area);
  if (!a) return false;
  int i = a->field_index(name);
  if (i < 0) return false;
  slot.area = area;
  slot.index = i;
  return true;
}

FieldView Host::read_field(const FieldSlot& slot) const {
  const db::WorkArea* a = used_area(slot.area);
  FieldView v;
  if (!a || slot.index < 0 || slot.index >= a->field_count()) return v;
  const db::FieldDef& f = a->fields()[static_cast<size_t>(slot.index)];
  v.type = static_cast<Type>(f.type);
  v.width = f.len;
  v.decimals = f.dec;
  if (f.type == 'M') {
    std::vector<std::string>& area_cache = memo_cache_[slot.area];
    if (area_cache.size() <= static_cast<size_t>(slot.index))
      area_cache.resize(static_cast<size_t>(slot.index) + 1);
    std::string& cache = area_cache[static_cast<size_t>(slot.index)];
    cache = a->get(slot.index).str();
    v.data = cache;
  } else {
    v.data = a->raw(slot.index);
  }
  return v;
}

int64_t Host::recno(int area) const {
  const db::WorkArea* a = used_area(area);
  return a ? a->recno() : 0;
}

int64_t Host::reccount(int area) const {
  const db::WorkArea* a = used_area(area);
  return a ? a->lastrec() : 0;
}

bool Host::eof(int area) const {
  const db::WorkArea* a = used_area(area);
  return a ? a->eof() : true;
}

bool Host::bof(int area) const {
  const db::WorkArea* a = used_area(area);
  return a ? a->bof() : true;
}

bool Host::found(int area) const {
  const db::WorkArea* a = used_area(area);
  return a ? a->found() : false;
}

bool Host::deleted(int area) const {
  const db::WorkArea* a = used_area(area);
  return a ? a->deleted() : false;
}

std::string Host::alias(int area) const {
  const db::WorkArea* a = used_area(area);
  return a ? a->alias() : std::string();
}

int Host::field_count(int area) const {
  const db::WorkArea* a = used_area(area);
  return a ? a->field_count() : 0;
}

std::string Host::field_name(int area, int n) const {
  const db::WorkArea* a = used_area(area);
  if (!a || n < 1 || n > a->field_count()) return "";
  return a->fields()[static_cast<size_t>(n - 1)].name;
}

}  // namespace kestrel
