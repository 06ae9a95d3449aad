// The validation run's employees evaluated in chunks on several threads.
//
// What the evaluation of one employee reads of the one before him is the CarriedState (the last schedule
// slot found and the last start card's time), the report's row and page, and his cards as the run left
// them. A chunk is evaluated apart from all of them:
// - the slot it starts with is the last one the employees before it found, from their schedules;
// - the start card's time is not known: an end card that reads it before the chunk's first start card
//   marks the chunk (carried_start_read), which is then evaluated again once the time is known;
// - its text goes into a SayLog with rows counted from the row it starts on, and its page checks are marks
//   that the report acts on when the log is said into it;
// - its writes are held: the stored cards it writes are written once the chunk is said into the report, by
//   the next worker that finds them waiting (no other chunk reads them: every employee is in the list once,
//   else the run goes one by one), the cards it generates are appended after the last chunk in the same
//   order, so that they get the record numbers the run one by one gives them.
// A chunk whose start does not match the state the run has reached when its turn comes, or that asked what
// the shared reads do not hold, is evaluated again on the run's thread from the true state.
#include "validation/employee_chunks.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "foundation/parallel/ordered.h"
#include "foundation/value/text.h"

namespace kestrel::validation {

namespace {

// What update_card() writes of a card.
struct CardWrite {
  int recno = 0;
  std::string adjhr, adjmin;
  bool procflg = false;

  explicit CardWrite(const Card& c) : recno(c.recno), adjhr(c.adjhr), adjmin(c.adjmin), procflg(c.procflg) {}
  // Into `card` (which keeps its other fields).
  void apply(Card& card) const {
    card.recno = recno;
    card.adjhr = adjhr;
    card.adjmin = adjmin;
    card.procflg = procflg;
  }
};

// One chunk of employees, evaluated apart.
struct Chunk {
  shell::SayLog log;
  int end_row = 0;                           // the row after its last line, counted as the log's rows
  std::vector<CardWrite> updates;            // its writes to stored cards, in order
  std::vector<Card> generated;               // the cards it appended, in order
  std::vector<CardWrite> generated_updates;  // its writes to those: recno -(k + 1) for generated[k]
  CarriedState start, end;
  bool start_card_seen = false;
  bool carried_start_read = false;
  bool susp = false;
  bool missed = false;  // it asked what the shared reads do not hold
};

// The tables as a chunk's evaluation sees them: the shared reads, the writes held in the chunk. On the run's
// thread (`direct` set) a lookup the shared reads do not hold is asked of the tables themselves.
class ChunkData : public ValidationData {
 public:
  ChunkData(const ValidationData& shared, ValidationData* direct, Chunk& chunk)
      : shared_(shared), direct_(direct), chunk_(chunk) {}

  const Workrule* workrule(std::string_view code) override {
    if (const std::optional<const Workrule*> w = shared_.shared_workrule(code)) return *w;
    return direct_ != nullptr ? direct_->workrule(code) : miss<const Workrule*>(nullptr);
  }
  bool job_class_exists(std::string_view code) override {
    // An employee's cards mostly name one job class.
    if (job_known_ && code == job_) return job_found_;
    const std::optional<bool> found = shared_.shared_job_class(code);
    if (!found) return direct_ != nullptr ? direct_->job_class_exists(code) : miss(false);
    job_.assign(code);
    job_known_ = true;
    job_found_ = *found;
    return job_found_;
  }
  bool is_holiday(Date day) override {
    if (const std::optional<bool> h = shared_.shared_holiday(day)) return *h;
    return direct_ != nullptr ? direct_->is_holiday(day) : miss(false);
  }
  const Schedule* schedule_of(std::string_view socsecnum) override {
    // The run asks for the same employee's schedule on every day of the range.
    if (!schedule_known_ || socsecnum != schedule_ssn_) {
      schedule_ssn_.assign(socsecnum);
      schedule_known_ = true;
      has_schedule_ = shared_.shared_schedule(socsecnum, schedule_);
    }
    return has_schedule_ ? &schedule_ : nullptr;
  }
  void read_cards(std::string_view socsecnum, std::vector<Card>& out) override {
    shared_.shared_cards(socsecnum, out);
  }
  void update_card(const Card& card) override {
    (card.recno > 0 ? chunk_.updates : chunk_.generated_updates).emplace_back(card);
  }
  int append_card(const Card& card) override {
    chunk_.generated.push_back(card);
    chunk_.generated.back().recno = 0;
    return -static_cast<int>(chunk_.generated.size());
  }

  // Not part of an employee's evaluation.
  std::vector<Employee> employees(EmployeeOrder) override { throw unused(); }
  void clear_procflg() override { throw unused(); }
  std::optional<CompanyRecord> company(std::string_view) override { throw unused(); }
  void set_gohead(std::string_view, std::string_view) override { throw unused(); }
  void share_reads(Date, Date, const std::vector<Employee>&) override { throw unused(); }
  void shared_cards(std::string_view socsecnum, std::vector<Card>& out) const override {
    shared_.shared_cards(socsecnum, out);
  }
  bool shared_schedule(std::string_view socsecnum, Schedule& out) const override {
    return shared_.shared_schedule(socsecnum, out);
  }
  std::optional<const Workrule*> shared_workrule(std::string_view code) const override {
    return shared_.shared_workrule(code);
  }
  std::optional<bool> shared_job_class(std::string_view code) const override {
    return shared_.shared_job_class(code);
  }
  std::optional<bool> shared_holiday(Date day) const override { return shared_.shared_holiday(day); }

 private:
  static std::logic_error unused() { return std::logic_error("not asked of a chunk of the validation run"); }
  template <class T>
  T miss(T answer) {
    chunk_.missed = true;
    return answer;
  }

  const ValidationData& shared_;
  ValidationData* direct_;
  Chunk& chunk_;
  std::string job_;
  bool job_known_ = false, job_found_ = false;
  std::string schedule_ssn_;
  bool schedule_known_ = false, has_schedule_ = false;
  Schedule schedule_;
};

// Whether two employees of the list have one number: the second reads the cards as the first left them.
bool has_twice(const std::vector<Employee>& employees) {
  std::vector<std::string_view> numbers;
  numbers.reserve(employees.size());
  for (const Employee& e : employees) numbers.push_back(e.socsecnum);
  return any_same_padded(numbers, kSsnWidth);
}

class Chunks {
 public:
  Chunks(ValidationRun& run, const std::vector<Employee>& employees, unsigned threads)
      : run_(run),
        employees_(employees),
        threads_(threads),
        code_(run.out.text_code()),
        margin_(run.out.margin()) {
    // Small runs in small chunks, so that every thread has work; large ones in chunks of a few dozen.
    size_ = std::clamp<size_t>(employees.size() / (4 * size_t{threads}), 1, 32);
  }

  void run() {
    run_.data.share_reads(run_.ws_start_d, run_.ws_end_dat, employees_);
    const CarriedState initial = run_;
    CarriedState state = initial;  // what the run holds when the next chunk's turn comes
    const size_t chunks = (employees_.size() + size_ - 1) / size_;
    const std::vector<ScheduleSlot> slots = slots_at_chunks(initial);
    parallel::ordered<Chunk>(
        chunks, threads_, 4 * size_t{threads_},
        [&](size_t i) {
          CarriedState start = initial;
          static_cast<ScheduleSlot&>(start) = slots[i];
          Chunk chunk = evaluate(i, start, nullptr);
          write_waiting(false);
          return chunk;
        },
        [&](size_t i, Chunk& chunk) {
          const bool fits =
              static_cast<const ScheduleSlot&>(chunk.start) == static_cast<ScheduleSlot&>(state) &&
              (!chunk.carried_start_read ||
               (chunk.start.ws_beg_hr == state.ws_beg_hr && chunk.start.ws_beg_mi == state.ws_beg_mi));
          if (!fits || chunk.missed) chunk = evaluate(i, state, &run_.data);
          if (!chunk.start_card_seen) {
            chunk.end.ws_beg_hr = state.ws_beg_hr;
            chunk.end.ws_beg_mi = state.ws_beg_mi;
          }
          state = chunk.end;
          take(i, chunk);
        });
    write_waiting(true);
    static_cast<CarriedState&>(run_) = state;
    // The generated cards in the order the run one by one appends them, then what it wrote on them.
    std::vector<int> recnos;
    recnos.reserve(generated_count_);
    for (const std::vector<Card>& cards : generated_)
      for (const Card& c : cards) recnos.push_back(run_.data.append_card(c));
    Card card;
    for (CardWrite& w : generated_updates_) {
      w.recno = recnos.at(static_cast<size_t>(-w.recno - 1));
      w.apply(card);
      run_.data.update_card(card);
    }
  }

 private:
  // The schedule slot the run holds when it comes to each chunk's first employee: the last one found by the
  // employees before him (an employee with a schedule looks for a slot on every day of the range, and what
  // he finds does not depend on the slot he starts from). Each chunk's is sought back from its first
  // employee through the chunk before it only, the one before that having given its own start: mostly the
  // employee just before it finds one, so that few schedules are read.
  std::vector<ScheduleSlot> slots_at_chunks(const ScheduleSlot& initial) const {
    const size_t chunks = (employees_.size() + size_ - 1) / size_;
    std::vector<ScheduleSlot> slots{initial};
    slots.reserve(chunks);
    Schedule s;
    std::string number;
    for (size_t i = 1; i < chunks; ++i) {
      std::optional<ScheduleSlot> found;
      for (size_t e = i * size_; e-- > (i - 1) * size_ && !found;) {
        assign_padded(number, employees_[e].socsecnum, kSsnWidth);
        if (!run_.data.shared_schedule(number, s)) continue;
        ScheduleSlot last = initial;
        bool any = false;
        for (Date day = run_.ws_start_d; day <= run_.ws_end_dat; day = day + 1)
          any = find_slot(s, day, last).has_value() || any;
        if (any) found = std::move(last);
      }
      slots.push_back(found ? std::move(*found) : slots.back());
    }
    return slots;
  }

  // Writes the stored cards of the chunks said into the report. One thread at a time writes (another one
  // finding the writing under way goes on); with `all`, waits for its turn and writes all that wait.
  void write_waiting(bool all) {
    std::unique_lock writing(writing_mutex_, std::defer_lock);
    if (all)
      writing.lock();
    else if (!writing.try_lock())
      return;
    Card card;
    for (;;) {
      std::vector<std::vector<CardWrite>> writes;
      {
        const std::lock_guard lock(waiting_mutex_);
        writes.swap(waiting_);
      }
      if (writes.empty()) return;
      for (const std::vector<CardWrite>& chunk : writes) {
        for (const CardWrite& w : chunk) {
          w.apply(card);
          run_.data.update_card(card);
        }
      }
    }
  }

  // Chunk i evaluated apart, from `start`. Reads only what the run does not change while the chunks run.
  Chunk evaluate(size_t i, const CarriedState& start, ValidationData* direct) const {
    Chunk chunk;
    {
      // A log said into the report before, with the room it grew to.
      const std::lock_guard lock(spare_mutex_);
      if (!spare_logs_.empty()) {
        chunk.log = std::move(spare_logs_.back());
        spare_logs_.pop_back();
      }
    }
    ChunkData data(run_.data, direct, chunk);
    ValidationRun part(data, run_.out, run_.session);
    part.ws_start_d = run_.ws_start_d;
    part.ws_end_dat = run_.ws_end_dat;
    part.ws_comp = run_.ws_comp;
    part.ws_wrk_cod = run_.ws_wrk_cod;
    part.ws_alp_soc = run_.ws_alp_soc;
    part.ws_prt_seq = run_.ws_prt_seq;
    part.title = run_.title;
    part.log = &chunk.log;
    static_cast<CarriedState&>(part) = start;
    chunk.start = start;
    const size_t first = i * size_, last = std::min(first + size_, employees_.size());
    for (size_t e = first; e < last; ++e) {
      chunk.log.mark(kEmployeeMark, static_cast<int>(e - first));
      validate_employee(part, employees_[e]);
    }
    chunk.end = part;
    chunk.end_row = part.ws_row;
    chunk.start_card_seen = part.start_card_seen;
    chunk.carried_start_read = part.carried_start_read;
    chunk.susp = part.ws_susp;
    chunk.log.compose(code_, margin_);
    return chunk;
  }

  // Says chunk i into the report, acting on its page checks as the run does, and writes its cards.
  void take(size_t i, Chunk& chunk) {
    ValidationRun& run = run_;
    // The report's row of the log's row 0 is where the run stands; a new page moves the rows after it. The
    // employee is set only for a page check that starts a page (the new page names him) and at the end.
    const size_t first = i * size_;
    size_t employee = first, employee_set = employees_.size();
    const int last_shift = run.out.say_log(chunk.log, run.ws_row, [&](int kind, int row, int& shift) {
      if (kind == kEmployeeMark) {
        employee = first + static_cast<size_t>(row);
        return;
      }
      if (row + shift <= kPageLimit) return;  // a page check that starts no page
      if (employee_set != employee) run.employee = employees_[employee_set = employee];
      run.ws_row = row + shift;
      run.page_check(static_cast<ReportMark>(kind));
      shift = run.ws_row - row;
    });
    if (employee_set != employee && employee < employees_.size()) run.employee = employees_[employee];
    run.ws_row = chunk.end_row + last_shift;
    chunk.log.clear();
    {
      const std::lock_guard lock(spare_mutex_);
      spare_logs_.push_back(std::move(chunk.log));
    }
    run.ws_susp = run.ws_susp || chunk.susp;
    {
      const std::lock_guard lock(waiting_mutex_);
      waiting_.push_back(std::move(chunk.updates));
    }
    const int before = static_cast<int>(generated_count_);
    generated_count_ += chunk.generated.size();
    generated_.push_back(std::move(chunk.generated));
    for (CardWrite& w : chunk.generated_updates) {
      w.recno -= before;
      generated_updates_.push_back(std::move(w));
    }
  }

  ValidationRun& run_;
  const std::vector<Employee>& employees_;
  unsigned threads_;
  std::optional<print::TextCode> code_;  // how the report's printer takes the lines coded on the workers
  int margin_;                           // and its margin, for the moves between them
  size_t size_;
  std::vector<std::vector<Card>> generated_;  // the cards the chunks appended, chunk by chunk
  size_t generated_count_ = 0;
  std::vector<CardWrite> generated_updates_;
  std::mutex waiting_mutex_;                       // guards waiting_
  std::vector<std::vector<CardWrite>> waiting_;    // the chunks' stored card writes not yet made
  std::mutex writing_mutex_;                       // held by the thread that writes them
  mutable std::mutex spare_mutex_;                 // guards spare_logs_
  mutable std::vector<shell::SayLog> spare_logs_;  // emptied logs of chunks said, for the next chunks
};

}  // namespace

void validate_employees(ValidationRun& run, const std::vector<Employee>& employees, unsigned threads) {
  threads = std::min(threads, parallel::kRunThreadsAtMost);
  if (threads <= 1 || has_twice(employees)) {
    for (const Employee& e : employees) validate_employee(run, e);
    return;
  }
  Chunks(run, employees, threads).run();
}

}  // namespace kestrel::validation
