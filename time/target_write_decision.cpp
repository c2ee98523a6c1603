#include "time/target_write_decision.h"

namespace target_write {

namespace {

Decision Next(Step step) { return {Action::Next, step, Report::CallsOwn}; }
Decision Done() { return {Action::Done, Step::LookAtTarget, Report::CallsOwn}; }
Decision TryAgain(Report report) {
  return {Action::TryAgain, Step::LookAtTarget, report};
}
Decision Fail(Report report) {
  return {Action::Fail, Step::LookAtTarget, report};
}

Decision AfterLook(CallResult result, const Facts& facts) {
  switch (result) {
    case CallResult::Ok:
      // Replacing it would undo the user's protection: refused as a plain
      // write of it would be.
      if (facts.targetReadOnly) return Fail(Report::AccessDenied);
      return Next(Step::CreateTemporary);
    case CallResult::NotFound:
      return Next(Step::CreateTemporary);
    case CallResult::InUse:
      return TryAgain(Report::SharingViolation);
    default:
      // A folder in T.dat's place, for one.
      return Fail(Report::CallsOwn);
  }
}

Decision AfterCreate(CallResult result, const Facts& facts) {
  switch (result) {
    case CallResult::Ok:
      return Next(Step::WriteTemporary);
    case CallResult::InUse:
      // Another write holds the temporary file.
      return TryAgain(Report::SharingViolation);
    case CallResult::AccessDenied:
      // A leftover whose attributes refuse the overwrite, one pending
      // deletion, or a folder that takes no new file: the leftover tells.
      // Refused again once its attributes are cleared, it is pending
      // deletion until another program lets it go.
      if (facts.leftoverCleared > 0) return TryAgain(Report::SharingViolation);
      return Next(Step::ClearLeftover);
    default:
      // Too many open files, a full disk: nothing says that T.dat itself
      // could be written any better.
      return Fail(Report::CallsOwn);
  }
}

Decision AfterClearLeftover(CallResult result, const Facts& facts) {
  switch (result) {
    case CallResult::Ok:
      return Next(Step::CreateTemporary);
    case CallResult::NotFound:
      // No leftover: the folder refused a new file. Once more, since a
      // leftover pending deletion refuses the creation and may have gone
      // just since; a second refusal with no file there is the folder's.
      return facts.leftoverMissing >= 2 ? Next(Step::OpenInPlace)
                                        : Next(Step::CreateTemporary);
    case CallResult::InUse:
      // Another write holds the leftover.
      return TryAgain(Report::SharingViolation);
    case CallResult::AccessDenied:
      // A leftover with none of those attributes that still refuses the
      // overwrite: pending deletion until another program lets it go.
      return TryAgain(Report::SharingViolation);
    default:
      return Fail(Report::CallsOwn);
  }
}

Decision AfterRename(CallResult result) {
  switch (result) {
    case CallResult::Ok:
      return Done();
    case CallResult::AccessDenied:
    case CallResult::InUse:
      return Next(Step::ProbeDeletion);
    default:
      return Fail(Report::CallsOwn);
  }
}

Decision AfterProbeDeletion(CallResult result, const Facts& facts) {
  switch (result) {
    case CallResult::InUse:
      // Another program has T.dat open without sharing its deletion.
      return TryAgain(Report::SharingViolation);
    case CallResult::AccessDenied:
      // T.dat's access list refuses the change: no wait will mend that.
      return Fail(Report::AccessDenied);
    case CallResult::Ok:
    case CallResult::NotFound:
      // Nothing refuses T.dat's deletion now. A folder that took the new
      // temporary file, or let the leftover go, takes the rename too: an
      // opening of T.dat came between, held for its attributes only (which
      // the probe does not see) or gone already. A folder that kept even
      // the leftover takes no change of names at all.
      if (facts.temporaryMade || !facts.temporaryKept) {
        return TryAgain(Report::SharingViolation);
      }
      return Next(Step::OpenInPlace);
    default:
      return Fail(Report::CallsOwn);
  }
}

Decision AfterOpenInPlace(CallResult result) {
  switch (result) {
    case CallResult::Ok:
      return Next(Step::WriteInPlace);
    case CallResult::InUse:
      return TryAgain(Report::SharingViolation);
    default:
      return Fail(Report::CallsOwn);
  }
}

}  // namespace

Decision Decide(Step step, CallResult result, const Facts& facts) {
  switch (step) {
    case Step::LookAtTarget:
      return AfterLook(result, facts);
    case Step::CreateTemporary:
      return AfterCreate(result, facts);
    case Step::ClearLeftover:
      return AfterClearLeftover(result, facts);
    case Step::WriteTemporary:
      if (result != CallResult::Ok) return Fail(Report::DiskFull);
      return Next(facts.targetExists ? Step::CopyIdentity : Step::Rename);
    case Step::CopyIdentity:
      if (result != CallResult::Ok) return Fail(Report::CallsOwn);
      return Next(Step::Rename);
    case Step::Rename:
      return AfterRename(result);
    case Step::ProbeDeletion:
      return AfterProbeDeletion(result, facts);
    case Step::OpenInPlace:
      return AfterOpenInPlace(result);
    case Step::WriteInPlace:
      if (result != CallResult::Ok) return Fail(Report::DiskFull);
      return Done();
  }
  return Fail(Report::CallsOwn);
}

}  // namespace target_write
