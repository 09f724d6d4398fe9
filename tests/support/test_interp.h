// The Tcl interpreter of an in-process test: made for the test, optionally
// the shared interpreter for a while, and deleted with the shared one put
// back as it was.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <tcl.h>

#include "misc/shared_interp.h"

class TestInterp {
 public:
  enum Library { kBare, kWithLibrary };

  // Creates the interpreter; kWithLibrary also runs Tcl_Init, and a failure
  // of it fails the test. Notes zelInterp and zelInterpNoTk, which the
  // destructor puts back.
  explicit TestInterp(Library library = kBare)
      : interp_(Tcl_CreateInterp()), savedInterp_(zelInterp), savedNoTk_(zelInterpNoTk) {
    if (library == kWithLibrary && Tcl_Init(interp_) != TCL_OK) {
      ADD_FAILURE() << "Tcl_Init: " << Tcl_GetStringResult(interp_);
    }
  }
  ~TestInterp() {
    zelInterp = savedInterp_;
    zelInterpNoTk = savedNoTk_;
    Tcl_DeleteInterp(interp_);
  }
  TestInterp(const TestInterp&) = delete;
  TestInterp& operator=(const TestInterp&) = delete;

  Tcl_Interp* get() const { return interp_; }

  // Makes this the shared interpreter (zelInterp) with the given
  // zelInterpNoTk until the object goes.
  void Share(int noTk = 0) const {
    zelInterp = interp_;
    zelInterpNoTk = noTk;
  }

  // Evaluates the script at global level and returns its result; an error
  // fails the test (and its message is returned).
  std::string Eval(const std::string& script) const {
    bool ok = Run(script);
    std::string result = Tcl_GetStringResult(interp_);
    if (!ok) ADD_FAILURE() << "error in {" << script << "}: " << result;
    return result;
  }

  // Evaluates a script that is expected to fail and returns the error
  // message; success fails the test.
  std::string EvalError(const std::string& script) const {
    bool ok = Run(script);
    std::string result = Tcl_GetStringResult(interp_);
    if (ok) ADD_FAILURE() << "no error in {" << script << "}, result: " << result;
    return result;
  }

 private:
  bool Run(const std::string& script) const {
    return Tcl_EvalEx(interp_, script.c_str(), -1, TCL_EVAL_GLOBAL) == TCL_OK;
  }

  Tcl_Interp* interp_;
  Tcl_Interp* savedInterp_;
  int savedNoTk_;
};

// The fixture of tests that need a bare interpreter as the shared one.
class SharedInterp : public ::testing::Test {
 protected:
  SharedInterp() { interp.Share(); }
  TestInterp interp;
};

// Makes `info patchlevel` in the interpreter report the given text (a word
// of a Tcl command: a braced text or a bare one).
inline void FakePatchLevel(const TestInterp& interp, const std::string& level) {
  interp.Eval(
      "rename ::tcl::info::patchlevel ::real_patchlevel; proc "
      "::tcl::info::patchlevel {} {return " +
      level + "}");
}
