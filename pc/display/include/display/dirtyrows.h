// The dirty rows of a frame as one band, from the first row redrawn to the last, which is what
// a backend then puts on its screen (the rows between included).
#pragma once

namespace pc {

struct RowBand {
  int top = 0, rows = 0;  // no rows: nothing was redrawn
  bool operator==(const RowBand&) const = default;
};

class DirtyRows {
 public:
  // Row `y` was redrawn; rows are told top to bottom.
  void add(int y) {
    if (bottom_ == 0) top_ = y;
    bottom_ = y + 1;
  }
  RowBand band() const { return {top_, bottom_ - top_}; }

 private:
  int top_ = 0, bottom_ = 0;
};

}  // namespace pc
