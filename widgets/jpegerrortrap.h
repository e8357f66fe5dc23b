// A libjpeg error manager that returns control to the caller instead of ending the process.
#pragma once

// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace kv {

namespace jpeg {

// Plain C data: it lives inside the C-style functions that call setjmp, so nothing here may
// have a destructor.
struct ErrorTrap
{
    jpeg_error_mgr manager; // first member: libjpeg hands back a pointer to it
    std::jmp_buf jump;
};

// Fills trap.manager so that every libjpeg error and every warning (corrupt or truncated
// data) longjmps to trap.jump, and no message is ever printed. Returns &trap.manager for
// the codec's err field. The caller must setjmp(trap.jump) before any libjpeg call.
jpeg_error_mgr *installErrorTrap(ErrorTrap &trap);

} // namespace jpeg

} // namespace kv
