#pragma once
// The recording platform window tests install: it holds each test to its
// script.
#include <gtest/gtest.h>

#include "platform/RecordingPlatform.h"

namespace test_support {

// A recording platform, installed for the lifetime of the object, that fails
// the running test when a question was asked without a scripted answer or a
// scripted answer was left unused. A test that means either sets the opt-out
// and says why.
class ScriptedPlatform : public platform::ScopedRecordingPlatform {
 public:
  ~ScriptedPlatform() {
    QStringList problems = platform.ScriptProblems();
    if (allowUnscripted) problems.removeIf([](const QString& p) { return p.startsWith(QLatin1String("unscripted ")); });
    if (allowUnusedAnswers) problems.removeIf([](const QString& p) { return p.endsWith(QLatin1String("unused")); });
    if (!problems.isEmpty())
      ADD_FAILURE() << "The platform's script and the calls differ:\n" << problems.join('\n').toStdString();
  }

  bool allowUnscripted = false;     // questions answered No / Rejected by default are part of the test
  bool allowUnusedAnswers = false;  // answers the test scripts without needing them all
};

}  // namespace test_support
