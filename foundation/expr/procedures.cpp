// The procedure registry: the system's own procedures that stored texts call by name ("corpac(comp)",
// "lookupt(mworkr,'F')").
#include "foundation/expr/procedures.h"

#include "foundation/expr/memvars.h"

#include <atomic>

namespace kestrel {
namespace {
// Generations are drawn from one counter so that no two registries (nor two states of one) share a number.
std::atomic<uint64_t> next_generation{1};
}  // namespace

ProcedureRegistry::ProcedureRegistry() : generation_(next_generation++) {}

std::string ProcedureRegistry::normal_name(std::string_view name) {
  return MemVars::normal_name(name);
}

void ProcedureRegistry::add(std::string_view name, Procedure proc) {
  procs_[normal_name(name)] = std::move(proc);
  generation_ = next_generation++;
}

bool ProcedureRegistry::remove(std::string_view name) {
  bool removed = procs_.erase(normal_name(name)) > 0;
  if (removed) generation_ = next_generation++;
  return removed;
}

const Procedure* ProcedureRegistry::find(std::string_view name) const {
  auto it = procs_.find(normal_name(name));
  return it == procs_.end() ? nullptr : &it->second;
}

}  // namespace kestrel
