// Findings of one kind: the first kShownLikeIt are reported a line each, the rest counted and
// reported in one line, "and N more like it", so that a file of a million faults gives a report
// that can be read (and takes no more memory than a small one).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/check/check.h"

namespace checktool {

class OfAKind {
 public:
  static constexpr std::size_t kShownLikeIt = 10;
  OfAKind(Severity severity, std::string kind) : severity_(severity), kind_(std::move(kind)) {}
  // Whether the next finding of the kind is shown.
  bool shows() const { return shown_ < kShownLikeIt; }
  void add(std::vector<Finding>& out, Finding finding) {
    if (shows()) {
      out.push_back(std::move(finding));
      ++shown_;
    } else {
      ++more_;
    }
  }
  // Findings that were not made, only counted.
  void addUnshown(std::size_t n) { more_ += n; }
  // The line of those counted, which stands for all of them (Finding::times).
  void end(std::vector<Finding>& out, const std::string& where) const {
    if (more_ > 0)
      out.push_back({severity_, where, "and " + std::to_string(more_) + " more like it (" + kind_ + ")", more_});
  }

 private:
  Severity severity_;
  std::string kind_;
  std::size_t shown_ = 0, more_ = 0;
};

}  // namespace checktool
