// What every recorder shares: the states of a recording (recording, failed, finished), the one
// report of its failure, whether there is a new picture (the machine's answer, Observer::retrace),
// and the clock that turns retraces and key waits into the time a recording shows them at.
//
// A recorder is a folder NAME/ under pc/record/ whose library pc_recorder_NAME has a header
// NAME/NAME.h declaring, in namespace pc::NAME, its option (kOption, kValue, kHelp) and
// make(value, onError); one line pc_recorder(NAME) in pc/record/CMakeLists.txt puts it in the
// build's table (app/recording.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "hardware/machine.h"
#include "record/screenshot.h"

namespace pc {

// Hears of a recording's failure during the run, once, in one line.
using RecordErrorSink = std::function<void(const std::string&)>;

// The time of a recording: retraces since its first frame, and key waits held so far. A key wait
// is held for a fixed time however long it lasted, and retraces that passed while the program was
// busy count as time shown.
class RecordingClock {
 public:
  struct Time {
    std::uint64_t retraces = 0;
    std::uint64_t holds = 0;
    // In hundredths of a second at the VGA's rate, each hold `holdCs` long; each part rounded on
    // its own, so that rounding never adds up.
    std::uint64_t centiseconds(std::uint64_t holdCs) const;
  };

  // Whether the first retrace has come.
  bool started() const { return started_; }
  // A retrace began, number `number` of the machine's (Machine::retraceNumber); returns when it
  // shows. The first retrace is time 0; after a key wait the next retrace comes one retrace after
  // the hold, whatever the machine's number says.
  Time retrace(std::uint64_t number);
  // The key wait began: returns when the screen as the wait finds it shows (from the refresh
  // after the last retrace) and counts the hold. Only once started().
  Time keyWait();
  // When the picture shown last stops showing, at the end of the run.
  Time end() const { return {retraces_ + 1, holds_}; }

 private:
  bool started_ = false;
  bool keyWaitSinceRetrace_ = false;
  std::uint64_t retraces_ = 0;
  std::uint64_t lastNumber_ = 0;
  std::uint64_t holds_ = 0;
};

// An observer that records the run. It records until the run ends (finish) or until it fails:
// a failure is reported once to its sink, what is not yet written is dropped (abandon), and
// nothing more is recorded.
class Recorder : public Observer {
 public:
  explicit Recorder(RecordErrorSink onError) : onError_(std::move(onError)) {}

  void retrace(const Machine& machine, bool newScreen) final;
  void keyWait(const Machine& machine, bool newScreen) final;
  void finish(const Machine& machine) final;

 protected:
  // What the recorder does at each retrace, at a key wait and at the end; an exception from any of
  // them is the recording's failure. `newScreen`: whether the screen differs from the one at the
  // last retrace or key wait, true at the recorder's first retrace.
  virtual void record(const Machine& machine, bool newScreen) = 0;
  virtual void recordKeyWait(const Machine& /*machine*/, bool /*newScreen*/) {}
  virtual void complete(const Machine& /*machine*/) {}
  // Drops what is not yet written, after a failure.
  virtual void abandon() noexcept {}

  bool failed() const { return failed_; }

 private:
  void fail(const std::string& why);
  template <typename Step>
  void attempt(Step step);

  RecordErrorSink onError_;
  bool failed_ = false;
  bool finished_ = false;
  bool firstRetrace_ = true;
};

}  // namespace pc
