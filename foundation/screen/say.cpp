// Showing a value at a position through a picture (the SAY of a form).
#include "foundation/screen/say.h"

#include "foundation/value/picture.h"

namespace kestrel {

void say_value(Screen& screen, int row, int col, const Value& value, std::string_view picture) {
  say_value(screen, row, col, value, picture, screen.standard());
}

void say_value(Screen& screen, int row, int col, const Value& value, std::string_view picture, uint8_t attr) {
  screen.say(row, col, transform(value, picture), attr);
}

}  // namespace kestrel
