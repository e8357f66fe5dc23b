// A report listener whose reports and warnings the test can wait for.
#pragma once

#include "kv330/reportserver.h"
#include "tests/common/reportrecorder.h"

namespace kv::test {

struct ServerHarness final
{
    ReportRecorder recorder;
    kv::ReportServer server { recorder.reportSink(), recorder.logSink() }; // stops first
};

} // namespace kv::test
