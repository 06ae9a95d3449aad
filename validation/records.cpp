// The key of a time card in the order of index TASSN, as the run computes it.
#include "validation/records.h"

namespace kestrel::validation {

std::string tassn_key(const Card& card) {
  return pad(card.socsecnum, kSsnWidth) + card.date.dtos() + pad(card.acthr, kTimePartWidth) +
         pad(card.actmin, kTimePartWidth) + pad(card.punch, 1);
}

}  // namespace kestrel::validation
