// How a write of T.dat goes on from what each call gave: every step and
// every answer it can get, with the facts that change the answer. T.dat is
// written in place only where no temporary file can be made at all; a hold
// of another program is waited out, then reported as the sharing violation
// it is; an access list that refuses the change is reported at once as
// access denied.
#include "time/target_write_decision.h"

#include <gtest/gtest.h>

#include <ostream>

namespace target_write {

void PrintTo(const Decision& d, std::ostream* os) {
  static const char* const kActions[] = {"Next", "Done", "TryAgain", "Fail"};
  static const char* const kSteps[] = {
      "LookAtTarget",   "CreateTemporary", "ClearLeftover",
      "WriteTemporary", "CopyIdentity",    "Rename",
      "ProbeDeletion",  "OpenInPlace",     "WriteInPlace"};
  static const char* const kReports[] = {"CallsOwn", "AccessDenied",
                                         "SharingViolation", "DiskFull"};
  *os << kActions[static_cast<int>(d.action)];
  if (d.action == Action::Next) *os << " " << kSteps[static_cast<int>(d.next)];
  if (d.action == Action::TryAgain || d.action == Action::Fail) {
    *os << " " << kReports[static_cast<int>(d.report)];
  }
}

namespace {

using R = CallResult;

Decision Next(Step step) { return {Action::Next, step, Report::CallsOwn}; }
const Decision kDone{Action::Done, Step::LookAtTarget, Report::CallsOwn};
Decision TryAgain(Report report) {
  return {Action::TryAgain, Step::LookAtTarget, report};
}
Decision Fail(Report report) {
  return {Action::Fail, Step::LookAtTarget, report};
}

// Facts as a row needs them.
Facts Target(bool exists, bool readOnly = false) {
  Facts f;
  f.targetExists = exists;
  f.targetReadOnly = readOnly;
  return f;
}
Facts Temporary(bool made, bool kept) {
  Facts f = Target(true);
  f.temporaryMade = made;
  f.temporaryKept = kept;
  return f;
}
Facts LeftoverMissing(int times) {
  Facts f;
  f.leftoverMissing = times;
  return f;
}

Facts LeftoverCleared(int times) {
  Facts f = Target(true);
  f.leftoverCleared = times;
  return f;
}

struct Row {
  const char* name;
  Step step;
  CallResult result;
  Facts facts;
  Decision expected;
};

const Row kRows[] = {
    // T.dat looked at for its attributes only.
    {"T.dat there goes on to the temporary file", Step::LookAtTarget, R::Ok,
     Target(true), Next(Step::CreateTemporary)},
    {"no T.dat goes on to the temporary file", Step::LookAtTarget, R::NotFound,
     Target(false), Next(Step::CreateTemporary)},
    {"a read-only T.dat is refused as a plain write of it would be",
     Step::LookAtTarget, R::Ok, Target(true, true), Fail(Report::AccessDenied)},
    {"a folder in T.dat's place is refused", Step::LookAtTarget,
     R::AccessDenied, Target(false), Fail(Report::CallsOwn)},
    {"a look refused by a hold waits", Step::LookAtTarget, R::InUse,
     Target(false), TryAgain(Report::SharingViolation)},
    {"any other error of the look is reported", Step::LookAtTarget,
     R::OtherError, Target(false), Fail(Report::CallsOwn)},

    // T.dat.tmp created, or a leftover emptied.
    {"the temporary file is written", Step::CreateTemporary, R::Ok,
     Target(true), Next(Step::WriteTemporary)},
    {"another write holds the temporary file", Step::CreateTemporary, R::InUse,
     Target(true), TryAgain(Report::SharingViolation)},
    {"a refused creation asks the leftover", Step::CreateTemporary,
     R::AccessDenied, Target(true), Next(Step::ClearLeftover)},
    {"refused again once the leftover's attributes are cleared: pending "
     "deletion",
     Step::CreateTemporary, R::AccessDenied, LeftoverCleared(1),
     TryAgain(Report::SharingViolation)},
    // Too many open files, for one: nothing says T.dat could be written in
    // place any better.
    {"any other creation error is reported, never written in place",
     Step::CreateTemporary, R::OtherError, Target(true),
     Fail(Report::CallsOwn)},
    {"no folder for the temporary file is reported", Step::CreateTemporary,
     R::NotFound, Target(false), Fail(Report::CallsOwn)},

    // A leftover that refused the overwrite.
    {"a leftover's attributes cleared: created again", Step::ClearLeftover,
     R::Ok, Facts{}, Next(Step::CreateTemporary)},
    // A leftover pending deletion refuses the creation, and may have gone by
    // the time it is looked at: that is no folder that takes no new file.
    {"no leftover the first time: created once more", Step::ClearLeftover,
     R::NotFound, LeftoverMissing(1), Next(Step::CreateTemporary)},
    {"no leftover again: the folder takes no new file", Step::ClearLeftover,
     R::NotFound, LeftoverMissing(2), Next(Step::OpenInPlace)},
    {"another write holds the leftover", Step::ClearLeftover, R::InUse, Facts{},
     TryAgain(Report::SharingViolation)},
    {"a leftover pending deletion waits", Step::ClearLeftover, R::AccessDenied,
     Facts{}, TryAgain(Report::SharingViolation)},
    {"any other error at the leftover is reported", Step::ClearLeftover,
     R::OtherError, Facts{}, Fail(Report::CallsOwn)},

    // The text written and flushed.
    {"written, T.dat there: its identity comes over", Step::WriteTemporary,
     R::Ok, Target(true), Next(Step::CopyIdentity)},
    {"written, no T.dat: renamed", Step::WriteTemporary, R::Ok, Target(false),
     Next(Step::Rename)},
    {"a short write is a full disk", Step::WriteTemporary, R::OtherError,
     Target(true), Fail(Report::DiskFull)},
    {"a refused write is a full disk too", Step::WriteTemporary,
     R::AccessDenied, Target(true), Fail(Report::DiskFull)},

    {"the identity came over: renamed", Step::CopyIdentity, R::Ok, Target(true),
     Next(Step::Rename)},
    {"the identity could not come over", Step::CopyIdentity, R::AccessDenied,
     Target(true), Fail(Report::CallsOwn)},

    // The rename over T.dat.
    {"renamed: done", Step::Rename, R::Ok, Target(true), kDone},
    {"a rename refused as access denied asks T.dat", Step::Rename,
     R::AccessDenied, Target(true), Next(Step::ProbeDeletion)},
    {"a rename refused as in use asks T.dat", Step::Rename, R::InUse,
     Target(true), Next(Step::ProbeDeletion)},
    {"any other rename error is reported", Step::Rename, R::OtherError,
     Target(true), Fail(Report::CallsOwn)},

    // After a refused rename, undone: who refuses T.dat's deletion.
    {"another program holds T.dat without sharing its deletion",
     Step::ProbeDeletion, R::InUse, Temporary(true, false),
     TryAgain(Report::SharingViolation)},
    {"T.dat's access list refuses deletion: access denied, no wait",
     Step::ProbeDeletion, R::AccessDenied, Temporary(true, false),
     Fail(Report::AccessDenied)},
    {"T.dat's access list refuses deletion, leftover kept", Step::ProbeDeletion,
     R::AccessDenied, Temporary(false, true), Fail(Report::AccessDenied)},
    // Held for its attributes only, which the probe does not see: the
    // folder took a new file, so it takes renames.
    {"a new temporary file, T.dat deletable: an opening came between",
     Step::ProbeDeletion, R::Ok, Temporary(true, false),
     TryAgain(Report::SharingViolation)},
    // A killed write's leftover, and a third party looking at T.dat's
    // attributes: the leftover let itself be deleted, so the folder takes
    // changes; the next attempt makes a new temporary file.
    {"a leftover that went, T.dat held for its attributes", Step::ProbeDeletion,
     R::Ok, Temporary(false, false), TryAgain(Report::SharingViolation)},
    {"a leftover the folder keeps: written in place", Step::ProbeDeletion,
     R::Ok, Temporary(false, true), Next(Step::OpenInPlace)},
    {"no T.dat, a leftover the folder keeps: written in place",
     Step::ProbeDeletion, R::NotFound, Temporary(false, true),
     Next(Step::OpenInPlace)},
    {"no T.dat, a new temporary file refused its name", Step::ProbeDeletion,
     R::NotFound, Temporary(true, false), TryAgain(Report::SharingViolation)},
    {"any other error of the probe is reported", Step::ProbeDeletion,
     R::OtherError, Temporary(true, false), Fail(Report::CallsOwn)},

    // T.dat written in place.
    {"opened in place: written", Step::OpenInPlace, R::Ok, Target(true),
     Next(Step::WriteInPlace)},
    {"in place, held by another program", Step::OpenInPlace, R::InUse,
     Target(true), TryAgain(Report::SharingViolation)},
    {"in place, refused", Step::OpenInPlace, R::AccessDenied, Target(false),
     Fail(Report::CallsOwn)},
    {"in place, any other error", Step::OpenInPlace, R::OtherError,
     Target(false), Fail(Report::CallsOwn)},
    {"written in place: done", Step::WriteInPlace, R::Ok, Target(true), kDone},
    {"a failure once open in place is a full disk", Step::WriteInPlace,
     R::OtherError, Target(true), Fail(Report::DiskFull)},
};

TEST(TargetWriteDecision, EveryStepGoesOnFromWhatItsCallGave) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Decide(row.step, row.result, row.facts), row.expected);
  }
}

// Whatever the calls give, an attempt ends: the steps run forward, and the
// two ways back to the creation of the temporary file are taken a bounded
// number of times (a leftover's attributes are cleared once; a missing
// leftover is asked about twice). Every answer of every call is tried, in
// every order, with the facts the calls would note.
int LongestAttempt(Step step, Facts facts, int depth) {
  if (depth > 30) return depth;
  int longest = depth;
  for (const R result :
       {R::Ok, R::NotFound, R::AccessDenied, R::InUse, R::OtherError}) {
    Facts noted = facts;
    if (step == Step::ClearLeftover && result == R::NotFound) {
      ++noted.leftoverMissing;
    }
    if (step == Step::ClearLeftover && result == R::Ok) ++noted.leftoverCleared;
    const Decision d = Decide(step, result, noted);
    if (d.action == Action::Next) {
      const int length = LongestAttempt(d.next, noted, depth + 1);
      if (length > longest) longest = length;
    }
  }
  return longest;
}

TEST(TargetWriteDecision, EveryAttemptEnds) {
  for (const bool exists : {false, true}) {
    for (const bool made : {false, true}) {
      for (const bool kept : {false, true}) {
        Facts facts;
        facts.targetExists = exists;
        facts.temporaryMade = made;
        facts.temporaryKept = kept;
        EXPECT_LE(LongestAttempt(Step::LookAtTarget, facts, 0), 12)
            << exists << made << kept;
      }
    }
  }
}

}  // namespace
}  // namespace target_write
