// The pictures of the time sheet report's numbers and numbers-as-text.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::timesheet {

// Numeric pictures of the reports: "999.99", "9,999.99" and the like: digits right-aligned, rounded half away
// from zero to the picture's decimals, a comma shown only between digits; a value that does not fit shows
// asterisks in the digit places.
std::string picture_number(double value, std::string_view picture);

// A numeric picture read once, for a report that shows many numbers in it.
class NumberPicture {
 public:
  explicit NumberPicture(std::string_view picture);
  // The length of the text.
  size_t size() const { return picture_.size(); }
  // `value` in the picture, as picture_number() shows it, into out[0, size()).
  void format(double value, char* out) const;

 private:
  std::string picture_;
  int width_ = 0;  // of the number: its digit places and the point
  int decimals_ = 0;
  bool plain_ = false;  // only digit places and a point: the picture shows the number's text as it is
};
// A character picture such as "999-99-9999" over a text: each place of the picture shows the text's character
// at that place, except the picture's own punctuation, which shows as itself.
std::string picture_text(std::string_view text, std::string_view picture);

}  // namespace kestrel::timesheet
