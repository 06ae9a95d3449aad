// Memory variables: publics, and privates that belong to a frame and are seen by everything called while the
// frame is open (dynamic scope).
#include "foundation/expr/memvars.h"

#include <atomic>
#include <stdexcept>

namespace kestrel {

MemArray::MemArray(std::vector<int> dims) : dims_(std::move(dims)) {
  if (dims_.empty()) throw std::invalid_argument("an array needs a dimension");
  size_t n = 1;
  for (int d : dims_) {
    if (d < 1 || static_cast<size_t>(d) > kMaxElements)
      throw std::invalid_argument("array dimension out of range");
    n *= static_cast<size_t>(d);
    if (n > kMaxElements) throw std::invalid_argument("array has more than 4096 elements");
  }
  cells_.resize(n);
}

Value* MemArray::at(const int* subscripts, size_t count) {
  if (count == 1) {
    int i = subscripts[0];
    if (i < 1 || static_cast<size_t>(i) > cells_.size()) return nullptr;
    return &cells_[static_cast<size_t>(i - 1)];
  }
  if (count != dims_.size()) return nullptr;
  size_t flat = 0;
  for (size_t k = 0; k < count; ++k) {
    int i = subscripts[k];
    if (i < 1 || i > dims_[k]) return nullptr;
    flat = flat * static_cast<size_t>(dims_[k]) + static_cast<size_t>(i - 1);
  }
  return &cells_[flat];
}

MemVars::Frame::~Frame() {
  if (owner_) owner_->pop_frame(depth_);
}

namespace {
std::atomic<uint64_t> next_id{1};
}

MemVars::MemVars() : id_(next_id++) {}
MemVars::~MemVars() = default;

std::string MemVars::normal_name(std::string_view name) {
  size_t b = 0;
  while (b < name.size() && name[b] == ' ') ++b;
  size_t e = name.size();
  while (e > b && name[e - 1] == ' ') --e;
  std::string out;
  for (size_t i = b; i < e && out.size() < kSignificant; ++i) {
    char c = name[i];
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

MemVars::Frame MemVars::push_frame() {
  frames_.emplace_back();
  return Frame(this, frames_.size());
}

void MemVars::pop_frame(size_t depth) {
  // A frame closing out of order takes the newer ones with it, so no private outlives the frame it belongs
  // to.
  while (frames_.size() >= depth && !frames_.empty()) {
    for (Slot* s : frames_.back())
      if (!s->privates.empty() && s->privates.back().depth == frames_.size()) s->privates.pop_back();
    frames_.pop_back();
  }
}

MemVars::Slot* MemVars::existing_slot(std::string_view name) const {
  auto it = slots_.find(normal_name(name));
  return it == slots_.end() ? nullptr : it->second.get();
}

MemVars::Slot* MemVars::slot_for(std::string_view name) {
  std::string key = normal_name(name);
  auto it = slots_.find(key);
  if (it != slots_.end()) return it->second.get();
  auto slot = std::make_unique<Slot>();
  slot->name = key;
  Slot* raw = slot.get();
  slots_.emplace(std::move(key), std::move(slot));
  return raw;
}

MemVar& MemVars::bind_private(std::string_view name) {
  Slot* s = slot_for(name);
  size_t depth = frames_.size();
  if (!s->privates.empty() && s->privates.back().depth == depth) {
    s->privates.back().var = std::make_unique<MemVar>();
  } else {
    s->privates.push_back({depth, std::make_unique<MemVar>()});
    frames_.back().push_back(s);
  }
  return *s->privates.back().var;
}

MemVar& MemVars::declare_private(std::string_view name, Value initial) {
  if (frames_.empty()) return declare_public(name, std::move(initial));
  MemVar& v = bind_private(name);
  v.value = std::move(initial);
  return v;
}

MemVar& MemVars::declare_public(std::string_view name, Value initial) {
  Slot* s = slot_for(name);
  s->pub = std::make_unique<MemVar>();
  s->pub->value = std::move(initial);
  return *s->pub;
}

MemArray& MemVars::declare_private_array(std::string_view name, std::vector<int> dims) {
  auto array = std::make_unique<MemArray>(std::move(dims));
  MemVar& v = frames_.empty() ? declare_public(name) : bind_private(name);
  v.value = Value();
  v.array = std::move(array);
  return *v.array;
}

MemArray& MemVars::declare_public_array(std::string_view name, std::vector<int> dims) {
  auto array = std::make_unique<MemArray>(std::move(dims));
  MemVar& v = declare_public(name);
  v.value = Value();
  v.array = std::move(array);
  return *v.array;
}

const std::string& MemVars::handle_name(Handle h) {
  return h->name;
}

MemVars::Handle MemVars::handle(std::string_view name) {
  return slot_for(name);
}

MemVar* MemVars::find(std::string_view name) {
  return resolve(existing_slot(name));
}
const MemVar* MemVars::find(std::string_view name) const {
  return resolve(existing_slot(name));
}

const Value* MemVars::value(std::string_view name) const {
  const MemVar* v = find(name);
  return v && !v->array ? &v->value : nullptr;
}

void MemVars::set(std::string_view name, Value v) {
  MemVar* var = find(name);
  if (!var) var = frames_.empty() ? &declare_public(name) : &bind_private(name);
  var->array.reset();
  var->value = std::move(v);
}

void MemVars::release(std::string_view name) {
  Slot* s = existing_slot(name);
  if (!s) return;
  if (!s->privates.empty()) {
    // The frame's list still names the slot; pop_frame checks the depth before it pops.
    s->privates.pop_back();
  } else {
    s->pub.reset();
  }
}

void MemVars::for_each_visible(const std::function<void(const std::string&, const MemVar&)>& fn) const {
  for (const auto& [key, slot] : slots_)
    if (const MemVar* v = resolve(slot.get())) fn(key, *v);
}

}  // namespace kestrel
