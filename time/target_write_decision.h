// How a write of T.dat goes on from what each of its system calls gave.
// Pure: no windows.h; the calls are made in target_file.cpp, which turns
// each answer into a CallResult and does what the decision says.
//
// One attempt takes these steps, in this order:
//   LookAtTarget     T.dat opened for its attributes and access list only
//                    (no opening of another program refuses that)
//   CreateTemporary  T.dat.tmp created, or a leftover of a killed write
//                    emptied, and held without sharing: no second write
//                    can touch it
//   ClearLeftover    the hidden, system or read-only attribute of a
//                    leftover that refused the overwrite cleared
//   WriteTemporary   the text written and flushed
//   CopyIdentity     T.dat's attributes and access list given to it
//   Rename           the temporary file takes T.dat's name, replacing it
//   ProbeDeletion    after a refused rename, which has been undone (the
//                    temporary file deleted): T.dat opened for deletion,
//                    sharing everything, which tells another program's
//                    opening from an access list that refuses the change
//   OpenInPlace      T.dat itself opened for writing, without sharing
//   WriteInPlace     emptied and written there
// T.dat is written in place only where no temporary file can be made at
// all: the folder takes no new file, or keeps even the leftover it has.
//
// An attempt that meets another program's hold ends with TryAgain: the
// caller waits a little and starts a new attempt from LookAtTarget, until
// its bound has passed; then the write fails with the decision's report.
#pragma once

namespace target_write {

enum class Step {
  LookAtTarget,
  CreateTemporary,
  ClearLeftover,
  WriteTemporary,
  CopyIdentity,
  Rename,
  ProbeDeletion,
  OpenInPlace,
  WriteInPlace,
};

// What a call gave, as far as the decision goes.
enum class CallResult {
  Ok,
  NotFound,      // no such file
  AccessDenied,  // refused by the file, its attributes, its access list or
                 // its folder (or pending deletion)
  InUse,         // refused by another opening: a sharing or lock violation
  OtherError,    // anything else: too many open files, a full disk, ...
};

// What the attempt has found so far.
struct Facts {
  bool targetExists = false;    // LookAtTarget found T.dat
  bool targetReadOnly = false;  // with the read-only attribute
  // CreateTemporary made a new file (rather than emptying a leftover): the
  // folder takes new files, so it takes the rename too.
  bool temporaryMade = false;
  // After a refused rename was undone, the temporary file still had its
  // name: the folder let it be neither renamed nor deleted.
  bool temporaryKept = false;
  // How often ClearLeftover found no file at all, and how often it cleared
  // the attributes of one, this call included.
  int leftoverMissing = 0;
  int leftoverCleared = 0;
};

enum class Action {
  Next,      // go on with `next`
  Done,      // T.dat holds the new text
  TryAgain,  // a hold: a new attempt after a wait, or `report` once the
             // bound has passed
  Fail,      // give up now with `report`
};

// Which error a failed write reports.
enum class Report {
  CallsOwn,          // the error the call gave
  AccessDenied,      // access denied
  SharingViolation,  // in use
  DiskFull,          // the text could not be written whole
};

struct Decision {
  Action action = Action::Fail;
  Step next = Step::LookAtTarget;    // with Next
  Report report = Report::CallsOwn;  // with TryAgain and Fail

  bool operator==(const Decision& o) const {
    return action == o.action && (action != Action::Next || next == o.next) &&
           ((action != Action::TryAgain && action != Action::Fail) ||
            report == o.report);
  }
};

// What to do after `step` gave `result`, with `facts` as they stand after
// that call.
Decision Decide(Step step, CallResult result, const Facts& facts);

}  // namespace target_write
