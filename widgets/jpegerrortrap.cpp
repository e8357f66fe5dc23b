// A libjpeg error manager that returns control to the caller instead of ending the process.
#include "widgets/jpegerrortrap.h"

namespace kv {

namespace jpeg {

namespace {

[[noreturn]] void leaveCodec(j_common_ptr codec)
{
    // manager is the first member of the standard-layout ErrorTrap.
    auto *trap = reinterpret_cast<ErrorTrap *>(codec->err);
    std::longjmp(trap->jump, 1);
}

// Warnings mean libjpeg met damaged data and would paint grey blocks over it; a picture
// patched up like that is refused like any other fault.
void emitMessage(j_common_ptr codec, int level)
{
    if (level < 0)
        leaveCodec(codec);
}

void outputMessage(j_common_ptr) { }

} // namespace

jpeg_error_mgr *installErrorTrap(ErrorTrap &trap)
{
    jpeg_error_mgr *manager = jpeg_std_error(&trap.manager);
    manager->error_exit = leaveCodec;
    manager->emit_message = emitMessage;
    manager->output_message = outputMessage;
    return manager;
}

} // namespace jpeg

} // namespace kv
